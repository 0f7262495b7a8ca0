#pragma once
// Typed access to the app's user-defaults preferences: each getter reads its
// key, applies the default and the allowed range, and the hold-leader delays
// fall back to the keys of earlier versions. Also: the launch-time migration
// of those delays, the hand-over of user-defaults changes to a handler on the
// main thread, the legacy disabled-applications suite and the registration of
// the default preferences shipped with the app. All times are seconds.
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "model/KeyCodes.h"
#include "model/LeaderKey.h"
#include "model/PreferenceKeys.h"
#include "platform/UserDefaults.h"

namespace DelayPreferenceResolution {
// The first present input decides: the current and the legacy hold value when
// finite and >= 0, the legacy space value when finite and > 0; otherwise 0.2.
double tapPreservingHoldLeaderSuppressionAfterTypingDelay(std::optional<double> currentValue,
                                                          std::optional<double> legacyHoldValue,
                                                          std::optional<double> legacySpaceValue);
}  // namespace DelayPreferenceResolution

class PreferencesManager {
 public:
  static constexpr double defaultHoldLeaderDelay = 0.2;
  static constexpr double defaultTapLeaderIdleTimeout = 5.0;
  static constexpr int defaultHintSearchTriggerKeyCode = KeyCodes::slash;

  // `userDefaults` is its standard suite (the app passes the standard user defaults).
  explicit PreferencesManager(std::shared_ptr<platform::UserDefaults> userDefaults);
  ~PreferencesManager();
  PreferencesManager(const PreferencesManager&) = delete;
  PreferencesManager& operator=(const PreferencesManager&) = delete;

  platform::UserDefaults& userDefaults() const { return *m_userDefaults; }
  const std::shared_ptr<platform::UserDefaults>& userDefaultsPointer() const { return m_userDefaults; }

  std::optional<QDateTime> applicationLaunchTime() const;
  void setApplicationLaunchTime(const std::optional<QDateTime>& date);  // nullopt removes the key
  bool showIconInMenuBar() const;
  double tapPreservingHoldLeaderSuppressionAfterTypingDelay() const;
  double tapPreservingHoldLeaderActivationDelay() const;
  double tapLeaderIdleTimeout() const;
  double singleModifierTapMaximumDuration() const;
  // nullopt: the search trigger is off.
  std::optional<int> hintSearchTriggerKeyCode() const;
  void setHintSearchTriggerKeyCode(std::optional<int> keyCode);
  bool debugDisabledAppOverlayDetectionEnabled() const;
  bool showsHintWindowDebugCurrentApp() const;
  bool showsHintWindowDebugOverlayWindows() const;
  // -1: the hint window does not open by itself after the leader key.
  double hintWindowDelayAfterSpaceKeyDown() const;
  LeaderKey defaultLeaderKeyForNewBindings() const;
  void setDefaultLeaderKeyForNewBindings(const LeaderKey& leaderKey);

  // Run at every launch before the engine starts.
  void migrateHoldLeaderDelayPreferencesIfNeeded();

  // Whether the key has a stored value (registered defaults do not count).
  bool persistedUserDefaultValueExists(const QString& key) const;

  // The suite "<bundle id>.disabled_apps" of the legacy disabled-applications
  // list; a new object on each access. Falls back to the standard suite (with a
  // soft assertion) when the suite cannot be opened.
  std::shared_ptr<platform::UserDefaults> disabledApplicationsDefaults() const;

  // User-defaults change hand-over. The shell installs the handler and then
  // starts observing; each change calls userDefaultsDidChange (any thread),
  // which queues handleUserDefaultsChangeFromNotification on the main thread.
  void setUserDefaultsChangeHandler(std::function<void()> handler);
  bool isObservingUserDefaultsChanges() const { return m_isObservingUserDefaultsChanges; }
  void startObservingUserDefaultsChanges();  // does nothing when already observing
  void userDefaultsDidChange();
  void handleUserDefaultsChangeFromNotification();

  // Registers the defaults shipped with the app (resources/defaults.json) as
  // the registered defaults of `userDefaults`.
  static void registerDefaultPreferences(platform::UserDefaults& userDefaults);
  // Parses the shipped defaults; nullopt when they are not a JSON object.
  static std::optional<QVariantMap> defaultPreferencesFromResource(const QByteArray& json);

 private:
  std::shared_ptr<platform::UserDefaults> m_userDefaults;
  bool m_isObservingUserDefaultsChanges = false;
  bool m_isHandlingUserDefaultsChange = false;
  std::function<void()> m_userDefaultsChangeHandler;
  platform::UserDefaults::ListenerId m_listenerId = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
