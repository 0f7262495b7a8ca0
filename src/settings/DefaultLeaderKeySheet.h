#pragma once
// The sheet that edits the leader key of new bindings with the leader-key
// editor. Every valid edit is stored at once; "Done" (Return) only closes it.
#include <QDialog>
#include <memory>

#include "settings/DefaultLeaderKeySetting.h"

class QLabel;
class QPushButton;
namespace editor {
class LeaderKeyView;
class NamedShortcutStore;
}  // namespace editor

namespace settings {

class DefaultLeaderKeySheet : public QDialog {
  Q_OBJECT
 public:
  // `changed` runs after every stored leader key (the row behind redraws).
  DefaultLeaderKeySheet(SettingsContent& content, std::function<void()> changed, QWidget* parent = nullptr);
  ~DefaultLeaderKeySheet() override;

  editor::LeaderKeyView* editor() const { return m_editor; }
  QLabel* errorLabel() const { return m_error; }
  QPushButton* doneButton() const { return m_done; }

 private:
  void refreshError();
  DefaultLeaderKeySetting m_setting;
  std::function<void()> m_changed;
  std::unique_ptr<editor::NamedShortcutStore> m_shortcuts;
  editor::LeaderKeyView* m_editor;
  QWidget* m_errorRow;
  QLabel* m_errorIcon;
  QLabel* m_error;
  QPushButton* m_done;
};

}  // namespace settings
