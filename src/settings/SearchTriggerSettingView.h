#pragma once
// The "Search Trigger" row: its title, then the key picker and "Never", the
// line that explains the current state, and the bindings that use the
// trigger, each with its "Show Binding" button.
#include <QWidget>

#include "settings/SearchTriggerSetting.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;

namespace settings {

class SearchTriggerSettingView : public QWidget {
  Q_OBJECT
 public:
  explicit SearchTriggerSettingView(SettingsContent& content, QWidget* parent = nullptr);

  QComboBox* picker() const { return m_picker; }
  QCheckBox* neverToggle() const { return m_never; }
  QLabel* explanation() const { return m_explanationText; }
  // Null without conflicts.
  QWidget* conflictBlock() const { return m_conflicts; }

  // Draws the row again from the page's state and the stored trigger.
  void refresh();

 private:
  SearchTriggerSetting m_setting;
  QComboBox* m_picker;
  QCheckBox* m_never;
  QLabel* m_explanationIcon;
  QLabel* m_explanationText;
  QVBoxLayout* m_layout;
  QWidget* m_conflicts = nullptr;
};

}  // namespace settings
