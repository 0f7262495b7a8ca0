#pragma once
// The general pane: the app's switches (menu-bar icon, opening at login, the
// applications Orvane stands still in), the leader key of new bindings, when
// hints appear and the Search Trigger, the hint window's layout and consent
// to crash reports. Every control writes its preference at once.
#include <QWidget>

#include "settings/GeneralSettings.h"

class QCheckBox;

namespace settings {

class HintWindowDelayControl;
class DefaultLeaderKeySettingView;
class DisabledApplicationsSettingView;
class SearchTriggerSettingView;
class SettingsContent;

class GeneralPaneView : public QWidget {
  Q_OBJECT
 public:
  explicit GeneralPaneView(SettingsContent& content, QWidget* parent = nullptr);

  QCheckBox* menuBarIconToggle() const { return m_menuBarIcon; }
  QCheckBox* launchAtLoginToggle() const { return m_launchAtLogin; }
  QCheckBox* classicLayoutToggle() const { return m_classicLayout; }
  QCheckBox* sendDiagnosticsToggle() const { return m_sendDiagnostics; }
  HintWindowDelayControl* hintWindowDelayControl() const { return m_hintDelay; }
  SearchTriggerSettingView* searchTrigger() const { return m_searchTrigger; }
  DefaultLeaderKeySettingView* defaultLeaderKey() const { return m_defaultLeaderKey; }
  DisabledApplicationsSettingView* disabledApplications() const { return m_disabledApplications; }

  // Shows the stored values again (after a refused change, on appearance).
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  SettingsContent& m_content;
  GeneralSettings m_settings;
  QCheckBox* m_menuBarIcon;
  QCheckBox* m_launchAtLogin;
  QCheckBox* m_classicLayout;
  QCheckBox* m_sendDiagnostics;
  HintWindowDelayControl* m_hintDelay;
  SearchTriggerSettingView* m_searchTrigger;
  DefaultLeaderKeySettingView* m_defaultLeaderKey;
  DisabledApplicationsSettingView* m_disabledApplications;
};

}  // namespace settings
