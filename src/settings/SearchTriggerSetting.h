#pragma once
// The Search Trigger row's state: the key the picker shows, the "Never"
// switch that turns the trigger off while remembering the key, and the
// bindings that use the stored trigger. The stored preference is the
// authority; the page's copy is read back after every write.
#include <QString>
#include <vector>

#include "editor/KeyBindingConflicts.h"

namespace settings {

class SettingsContent;

class SearchTriggerSetting {
 public:
  static constexpr int maximumShownConflicts = 5;

  explicit SearchTriggerSetting(SettingsContent& content) : m_content(content) {}

  // The key the picker shows: the remembered one while the trigger is off.
  int activeSelectionValue() const;
  bool isNever() const;
  void select(int keyCode);
  void setNever(bool never);

  // The bindings that use the stored trigger (none while it is off).
  std::vector<editor::ReservedTriggerConflict> conflicts() const;
  QString conflictSummary() const;
  // "%d more conflicts not shown." past the shown five; empty otherwise.
  QString hiddenConflictsText() const;

  // Hands `row`'s identity to the app's showBinding; without one, brings up
  // the key-bindings window, then, on a later turn of the event loop, asks it
  // to reveal `row` ("OrvaneShowKeyBindingRow" with its id).
  void showKeyBindingRow(const FlatKeysAndActionRow& row) const;

 private:
  void readBack();
  SettingsContent& m_content;
};

}  // namespace settings
