#pragma once
// The single-binding layout's Shortcut Issues block: the conflicts of the
// binding's shortcut, except the two branch kinds the shortcut section shows
// itself, and the hold leader's tap conflicts. The window's inspector shows
// it; the new-binding panel does not.
#include <QString>
#include <vector>

#include "editor/KeyBindingConflicts.h"
#include "editor/inspector/KeyBindingInspectorHost.h"
#include "editor/inspector/KeyBindingInspectorInputs.h"
#include "model/FlatKeysAndActionRow.h"

namespace editor {

class KeyBindingInspectorIssues {
 public:
  // The host and the inputs outlive the part.
  KeyBindingInspectorIssues(KeyBindingInspectorHost& host, const KeyBindingInspectorInputs& inputs)
      : m_host(host), m_inputs(inputs) {}

  // The conflicts without the two branch kinds, in input order.
  std::vector<ShortcutConflict> displayedShortcutIssues() const;
  // Displayed shortcut conflicts plus hold-leader tap conflicts.
  int shortcutIssueCount() const;
  bool showsShortcutIssuesSection() const;
  // "%d Shortcut Issues" with the count.
  QString shortcutIssuesSectionTitle() const;
  // An issue row's button: reveal the other binding.
  void showConflictingRow(ShortcutConflictAction action, const FlatKeysAndActionRow& row);

 private:
  KeyBindingInspectorHost& m_host;
  const KeyBindingInspectorInputs& m_inputs;
};

}  // namespace editor
