#pragma once
// The switches of the general pane. Each writes its preference at once; the
// menu-bar icon switch also tells the tray, and opening at login is stored
// only once the autostart entry was updated.
#include <QString>
#include <optional>

namespace settings {

class SettingsContent;

class GeneralSettings {
 public:
  explicit GeneralSettings(SettingsContent& content) : m_content(content) {}

  bool showIconInMenuBar() const;
  // Stores the value, then posts "OrvaneEnabledMenuIcon" or "OrvaneDisabledMenuIcon".
  void setShowIconInMenuBar(bool show);

  bool launchAtLogin() const;
  // Updates the login item first; on failure logs "Failed to update login
  // item: <why>", stores nothing and returns why (a sentence).
  std::optional<QString> setLaunchAtLogin(bool launch);

  bool usesClassicHintWindowLayout() const;
  void setUsesClassicHintWindowLayout(bool classic);

  // The page's mirror of "AutomaticallySendDiagnostics"; the setter stores
  // the value first, so every later report reads it.
  bool automaticallySendDiagnostics() const;
  void setAutomaticallySendDiagnostics(bool send);

 private:
  SettingsContent& m_content;
};

}  // namespace settings
