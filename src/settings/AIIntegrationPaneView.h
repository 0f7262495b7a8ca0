#pragma once
// The AI-integration pane: the integration guide, the skill and MCP connector
// exports (saved where the desktop's file dialog says) and the path of the
// command-line tool.
#include <QWidget>

#include "settings/AIIntegrationSupport.h"

class QPushButton;

namespace settings {

class SettingsContent;

class AIIntegrationPaneView : public QWidget {
  Q_OBJECT
 public:
  explicit AIIntegrationPaneView(SettingsContent& content, QWidget* parent = nullptr);

  QPushButton* guideButton() const { return m_guide; }
  QPushButton* exportSkillButton() const { return m_exportSkill; }
  QPushButton* exportConnectorButton() const { return m_exportConnector; }
  QPushButton* copyPathButton() const { return m_copyPath; }
  void refresh();

  // The desktop's save dialog and warning alert, over `parent`.
  static AIIntegrationSupport::ExportPresenter presenter(QWidget* parent);
  // Opens the guide with the default browser, or says that it is missing.
  void openInstallGuide();

 private:
  SettingsContent& m_content;
  QPushButton* m_guide;
  QPushButton* m_exportSkill;
  QPushButton* m_exportConnector;
  QPushButton* m_copyPath;
};

}  // namespace settings
