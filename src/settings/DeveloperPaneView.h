#pragma once
// The developer pane: switches for experimental and debugging behaviour, the
// input activity recording and its log, test toasts, the configuration folder,
// the command lines for the command-line tool, and hiding the pane again.
#include <QWidget>
#include <map>

#include "settings/DebugSettingsSupport.h"

class QCheckBox;
class QPushButton;

namespace settings {

class SettingsContent;

class DeveloperPaneView : public QWidget {
  Q_OBJECT
 public:
  explicit DeveloperPaneView(SettingsContent& content, QWidget* parent = nullptr);

  // The switch of a setting (by its user-defaults key).
  QCheckBox* toggle(const QString& key) const;
  QPushButton* testToastButton() const { return m_testToast; }
  QPushButton* copyCommandsButton() const { return m_copyCommands; }
  QPushButton* openConfigFolderButton() const { return m_openConfig; }
  QPushButton* activityLogButton() const { return m_activityLog; }
  QPushButton* hideButton() const { return m_hide; }
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QCheckBox* makeToggle(const char* title, const char* help, const StoredBoolSetting& setting);

  SettingsContent& m_content;
  DebugSettingsModel m_model;
  std::map<QString, std::pair<QCheckBox*, const StoredBoolSetting*>> m_toggles;
  QPushButton* m_testToast;
  QPushButton* m_copyCommands;
  QPushButton* m_openConfig;
  QPushButton* m_activityLog;
  QPushButton* m_hide;
};

}  // namespace settings
