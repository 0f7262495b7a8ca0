/*
 * Holds the state shared by the settings pages and reaches the app through the supplied services.
 * The constructor fills in missing parts, such as its own PreferencesManager, and then copies the
 * stored values into fields that the controls read. Those fields are not updated by themselves:
 * whoever writes a preference must also update its copy, or call refreshAboutState() for the
 * update and diagnostics values. Optional services may be absent, in which case the matching
 * action does nothing or uses a fallback.
 */
#include "settings/SettingsContent.h"

#include <QCoreApplication>

#include "common/Clock.h"
#include "platform/Pasteboard.h"
#include "platform/UserDefaults.h"
#include "store/ConfigurationStore.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

namespace settings {

bool StoredBoolSetting::value(const platform::UserDefaults& defaults) const {
  // The default applies only when nothing is stored; a stored false stays false even if the
  // default is true.
  return defaults.optionalBoolValue(key).value_or(defaultValue);
}

void StoredBoolSetting::set(platform::UserDefaults& defaults, bool value) const { defaults.setBool(key, value); }

namespace StoredSettings {

namespace {
// Takes both key and default from the preference's own declaration, so the two cannot drift apart
// here.
StoredBoolSetting stored(const Preference<bool>& preference) { return {preference.key, preference.defaultValue}; }
}  // namespace

const StoredBoolSetting launchAtLogin = stored(PreferenceKeys::LaunchAtLogin);
const StoredBoolSetting showIconInMenuBar = stored(PreferenceKeys::ShowIconInMenuBar);
const StoredBoolSetting showsDeveloperDebugSettings = stored(PreferenceKeys::ShowsDeveloperDebugSettings);
const StoredBoolSetting suppressKeyBindingsWindowOnLaunch = stored(PreferenceKeys::SuppressKeyBindingsWindowOnLaunch);
const StoredBoolSetting showsDebugAppScopeEditingMode = stored(PreferenceKeys::ShowDebugAppScopeEditingMode);
const StoredBoolSetting showsDebugAIIntegrationOptions = stored(PreferenceKeys::ShowDebugAIIntegrationOptions);
const StoredBoolSetting showsDebugInsertTextAction = stored(PreferenceKeys::ShowDebugInsertTextAction);
const StoredBoolSetting showsDebugWindowLayoutAction = stored(PreferenceKeys::ShowDebugWindowLayoutAction);
const StoredBoolSetting showsHintWindowDebugInfo = stored(PreferenceKeys::ShowHintWindowDebugInfo);
const StoredBoolSetting showsHintWindowDebugCurrentApp = stored(PreferenceKeys::ShowHintWindowDebugCurrentApp);
const StoredBoolSetting showsHintWindowDebugOverlayWindows = stored(PreferenceKeys::ShowHintWindowDebugOverlayWindows);
const StoredBoolSetting usesClassicHintWindowLayout = stored(PreferenceKeys::UseClassicHintWindowLayout);
const StoredBoolSetting isDebugDisabledAppOverlayDetectionEnabled = stored(PreferenceKeys::DebugDisabledAppOverlayDetectionEnabled);
const StoredBoolSetting isDebugInputActivityRecordingEnabled = stored(PreferenceKeys::DebugInputActivityRecordingEnabled);
const StoredBoolSetting strictNormalTypingReplayOrdering = stored(PreferenceKeys::DefersNormalTypingReplayUntilAllKeysRelease);
}  // namespace StoredSettings

SettingsContent::SettingsContent(SettingsServices services, SettingsPane pane,
                                 std::optional<std::vector<FlatKeysAndActionRow>> bindings)
    : m_services(std::move(services)), m_pane(pane), m_bindings(std::move(bindings)) {
  // Bindings given by the caller win, even an empty list; the store is asked only when none were
  // given.
  if (!m_bindings && m_services.store) m_bindings = m_services.store->bindings();
  // Must come before the first preferences() call, which dereferences this object when the
  // services supply none.
  if (!m_services.preferences) m_ownPreferences = std::make_unique<PreferencesManager>(m_services.userDefaults);
  const std::optional<int> trigger = preferences().hintSearchTriggerKeyCode();
  hintSearchTriggerSelectionValue = trigger.value_or(-1);
  // With no stored trigger the selection is -1 but the remembered key is the default one, so
  // turning "Never" off has a key to restore.
  hintSearchTriggerKeyBeforeNever = trigger.value_or(PreferencesManager::defaultHintSearchTriggerKeyCode);
  defaultLeaderKey = preferences().defaultLeaderKeyForNewBindings();
  defaultLeaderKeyResult = defaultLeaderKey;
  automaticallyChecksForUpdates =
      m_services.automaticallyChecksForUpdates ? m_services.automaticallyChecksForUpdates() : false;
  refreshAboutState();
}

// Defaulted here, where PreferencesManager is a complete type, as destroying an owned one
// requires.
SettingsContent::~SettingsContent() = default;

PreferencesManager& SettingsContent::preferences() const {
  return m_services.preferences ? *m_services.preferences : *m_ownPreferences;
}

void SettingsContent::refreshAboutState() {
  // Without the callback the earlier value stays, which is the false set by the constructor.
  if (m_services.automaticallyChecksForUpdates) automaticallyChecksForUpdates = m_services.automaticallyChecksForUpdates();
  allowBetaUpdates = userDefaults().boolValue(PreferenceKeys::AllowBetaUpdates);
  automaticallySendDiagnostics = userDefaults().boolValue(PreferenceKeys::AutomaticallySendDiagnostics);
}

void SettingsContent::flashCopied(bool& flag, std::function<void()> changed) {
  // The fallback scheduler is made on first use and kept for later calls.
  if (!m_services.scheduler && !m_ownScheduler) m_ownScheduler = std::make_shared<common::QtScheduler>();
  common::Scheduler& scheduler = m_services.scheduler ? *m_services.scheduler : *m_ownScheduler;
  flag = true;
  if (changed) changed();
  // `flag` is held by reference, so it must live as long as this object, as one of its fields
  // does. The weak pointer expires with the object, and the check then stops the late callback
  // before it touches the flag or calls `changed`. Whatever `changed` captures must likewise stay
  // valid until then.
  scheduler.schedule(kCopiedSeconds, [alive = std::weak_ptr<bool>(m_alive), &flag, changed] {
    if (!alive.lock()) return;
    flag = false;
    if (changed) changed();
  });
}

void SettingsContent::copyText(const QString& text) const {
  if (!m_services.pasteboard) return;
  m_services.pasteboard->clearContents();
  m_services.pasteboard->setString(text);
}

void SettingsContent::postAfterCurrentEvent(const QString& name, const QVariant& object) const {
  NotificationCenter* center = m_services.notificationCenter;
  if (!center) return;
  // A queued call waits for the event loop even on the same thread, so the current handler
  // finishes before observers run. Name and object are copied and `this` is not captured, so the
  // page may close meanwhile, but the center must remain.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [center, name, object] { center->post(name, object); }, Qt::QueuedConnection);
}

}  // namespace settings
