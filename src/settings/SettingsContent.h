#pragma once
// What every settings pane shares: the settings stored in the user defaults
// (read and written through there, so every pane and every other reader sees
// a change at once), the values read once from other services when a pane is
// made, and the mirrors refreshed each time a pane comes on screen.
#include <QString>
#include <QVariant>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/FlatKeysAndActionRow.h"
#include "editor/recording/KeyEngineSwitch.h"
#include "editor/recording/LeaderKeyEditorState.h"
#include "model/LeaderKey.h"
#include "model/PreferenceKeys.h"
#include "settings/SettingsPane.h"

class ConfigurationStore;
class PreferencesManager;
class NotificationCenter;
namespace platform {
class Opener;
class Pasteboard;
class UserDefaults;
}  // namespace platform
namespace common {
class Scheduler;
}

namespace settings {

// The services the settings window and its panes use, handed in by the app.
struct SettingsServices {
  std::shared_ptr<platform::UserDefaults> userDefaults;
  ConfigurationStore* store = nullptr;
  PreferencesManager* preferences = nullptr;
  NotificationCenter* notificationCenter = nullptr;
  // The updater's automatic-check setting; empty when the app has no updater.
  std::function<bool()> automaticallyChecksForUpdates;
  // Turns opening at login on or off; nothing when done, otherwise why it
  // failed. Empty: the autostart entry of the running program (LoginItem).
  std::function<std::optional<QString>(bool)> updateLoginItem;
  // Brings up the key-bindings window (before it is asked to reveal a binding).
  std::function<void()> showKeyBindingsWindow;
  // The clipboard (Copy in the contact-support sheet and the panes' copy
  // buttons) and the desktop's opener (web links, files and folders).
  std::shared_ptr<platform::Pasteboard> pasteboard;
  std::shared_ptr<platform::Opener> opener;
  // The Accessibility trust check, without asking the user. Empty: trusted.
  std::function<bool()> isAccessibilityTrusted;
  // Runs the resets of the "Copied" titles; empty: a timer of the pane's own.
  std::shared_ptr<common::Scheduler> scheduler;
  // Shows a toast: message, seconds, symbol name.
  std::function<void(const QString&, double, const std::optional<QString>&)> showToast;
  // Shows the input activity log window.
  std::function<void()> showInputActivityLog;
  // Shows the binding with this identity in the key-bindings window. Empty:
  // showKeyBindingsWindow, then "OrvaneShowKeyBindingRow" on a later turn.
  std::function<void(const QUuid&)> showBinding;
  // Switches the running key engine off while a key is being recorded.
  editor::KeyEngineSwitch keyEngine;
};

// A Bool preference under a key, with the value read when the key is absent.
struct StoredBoolSetting {
  QString key;
  bool defaultValue = false;

  bool value(const platform::UserDefaults& defaults) const;
  void set(platform::UserDefaults& defaults, bool value) const;
};

namespace StoredSettings {
extern const StoredBoolSetting launchAtLogin;
extern const StoredBoolSetting showIconInMenuBar;
extern const StoredBoolSetting showsDeveloperDebugSettings;
extern const StoredBoolSetting suppressKeyBindingsWindowOnLaunch;
extern const StoredBoolSetting showsDebugAppScopeEditingMode;
extern const StoredBoolSetting showsDebugAIIntegrationOptions;
extern const StoredBoolSetting showsDebugInsertTextAction;
extern const StoredBoolSetting showsDebugWindowLayoutAction;
extern const StoredBoolSetting showsHintWindowDebugInfo;
extern const StoredBoolSetting showsHintWindowDebugCurrentApp;
extern const StoredBoolSetting showsHintWindowDebugOverlayWindows;
extern const StoredBoolSetting usesClassicHintWindowLayout;
extern const StoredBoolSetting isDebugDisabledAppOverlayDetectionEnabled;
extern const StoredBoolSetting isDebugInputActivityRecordingEnabled;
extern const StoredBoolSetting strictNormalTypingReplayOrdering;
}  // namespace StoredSettings

// One pane's state; a rebuilt window makes new ones.
class SettingsContent {
 public:
  // Without `bindings` the rows are loaded from the configuration store.
  SettingsContent(SettingsServices services, SettingsPane pane,
                  std::optional<std::vector<FlatKeysAndActionRow>> bindings = std::nullopt);
  ~SettingsContent();
  SettingsContent(const SettingsContent&) = delete;
  SettingsContent& operator=(const SettingsContent&) = delete;

  const SettingsServices& services() const { return m_services; }
  platform::UserDefaults& userDefaults() const { return *m_services.userDefaults; }
  // The app's typed preferences, or ones over the same user defaults.
  PreferencesManager& preferences() const;
  SettingsPane pane() const { return m_pane; }
  const std::optional<std::vector<FlatKeysAndActionRow>>& bindings() const { return m_bindings; }

  bool value(const StoredBoolSetting& setting) const { return setting.value(userDefaults()); }
  void set(const StoredBoolSetting& setting, bool value) const { setting.set(userDefaults(), value); }

  // The Search Trigger picker: the key code, or -1 for never; and the code
  // offered again when the trigger is switched back on.
  int hintSearchTriggerSelectionValue = -1;
  int hintSearchTriggerKeyBeforeNever = 44;
  LeaderKey defaultLeaderKey;
  // The leader-key editor's last report in the default leader key's sheet.
  editor::LeaderKeyEditorState::Result defaultLeaderKeyResult;

  // Mirrors of settings that live elsewhere, refreshed on every appearance.
  bool automaticallyChecksForUpdates = false;
  bool allowBetaUpdates = false;
  bool automaticallySendDiagnostics = false;
  void refreshAboutState();

  // Transient state of the panes' buttons and sheets.
  bool didCopyCLIPath = false;
  bool didCopyVersion = false;
  bool didCopyCLICommands = false;
  bool isDefaultLeaderKeySheetPresented = false;
  bool isSupportFeedbackPresented = false;
  bool isAcknowledgementsPresented = false;
  int toastTestIndex = 0;
  // Sets `flag` (one of the didCopy… fields) and clears it again 1.5 s later;
  // `changed` runs after each change, never once this state is gone.
  void flashCopied(bool& flag, std::function<void()> changed);
  static constexpr double kCopiedSeconds = 1.5;
  // Clears the clipboard and puts `text` on it as plain text.
  void copyText(const QString& text) const;
  // Posts a notification once the current event has been handled: the ones
  // that rebuild the settings window would otherwise delete the control that
  // is still handling its click.
  void postAfterCurrentEvent(const QString& name, const QVariant& object = {}) const;

 private:
  SettingsServices m_services;
  SettingsPane m_pane;
  std::optional<std::vector<FlatKeysAndActionRow>> m_bindings;
  std::unique_ptr<PreferencesManager> m_ownPreferences;
  std::shared_ptr<common::Scheduler> m_ownScheduler;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace settings
