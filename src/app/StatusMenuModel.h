#pragma once
// The tray menu without a screen: its items in order, what each shows and
// whether it is enabled, the tray icon for the engine's state, and the
// reactions to the engine's notifications. The tray widget only binds it.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace platform {
class UserDefaults;
}

enum class StatusMenuCommand {
  none,
  toggleGlobalEnabled,
  showKeyBindingsWindow,
  showSettingsWindow,
  showCreateBackupWindow,
  showRestoreBackupWindow,
  restoreAutomaticBackup,  // the submenu
  checkForUpdates,
  toggleAllowBetaUpdates,
  openSupport,
  showAbout,
  quit,
};

struct StatusMenuItem {
  bool isSeparator = false;
  QString title;
  QString shortcut;  // in QKeySequence's portable text, e.g. "Ctrl+,"
  StatusMenuCommand command = StatusMenuCommand::none;
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
  bool hasSubmenu = false;
};

// The three tray images.
enum class StatusIcon { rocketWindow, rocketFlame, rocketWindowNoFlame };
QString statusIconName(StatusIcon icon);  // "MenuIconRocketWindow", ...

class StatusMenuModel {
 public:
  struct Dependencies {
    std::shared_ptr<platform::UserDefaults> userDefaults;
    // Whether a debug key-bindings file is in use (automatic restores are off then).
    std::function<bool()> isDebugKeyBindingsFileActive;
  };
  explicit StatusMenuModel(Dependencies dependencies);

  // The items in order, validated against the current preferences.
  std::vector<StatusMenuItem> items() const;
  QString statusLineTitle() const;  // "Status: Enabled" / "Status: Disabled"
  bool globalEnabled() const;
  bool automaticBackupItemsEnabled() const;

  // The icon for the current state; the ready-to-key notification asks for the
  // no-flame image, which shows only while the engine is on.
  StatusIcon normalIcon() const;
  // The reaction to one of the engine's or the settings window's notifications.
  // Returns the icon to show, or none when the notification removes or adds
  // the tray icon (see trayIconVisibilityChange) or is unknown (soft assertion).
  std::optional<StatusIcon> iconForNotification(const QString& name) const;
  // "OrvaneDisabledMenuIcon" -> false, "OrvaneEnabledMenuIcon" -> true.
  static std::optional<bool> trayIconVisibilityChange(const QString& name);

  // Flips "GlobalEnabled"; returns the new value.
  bool toggleGlobalEnabled();
  void toggleAllowBetaUpdates();

 private:
  Dependencies d;
};

namespace UpdateFeed {
// The pre-release feed when "AllowBetaUpdates" is on, else none (the default feed).
std::optional<QString> feedURLString(const platform::UserDefaults& userDefaults);
inline const QString kUpdateHost = QStringLiteral("https://orvane.tirl.name");
}  // namespace UpdateFeed
