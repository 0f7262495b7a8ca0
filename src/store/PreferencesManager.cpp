/*
 * Gives typed access to preferences kept in a shared UserDefaults store, replacing missing or
 * unusable values when they are read instead of trusting what was stored. The two hold-leader
 * delays are resolved from their current key and then from older keys, and the migration writes
 * the resolved values back under the current keys. Store changes travel from the listener through
 * a call queued on the application object to one handler, which has to be installed before
 * observing starts. A shared alive flag stops listener and queued calls from reaching a destroyed
 * manager.
 */
#include "store/PreferencesManager.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <algorithm>
#include <cmath>

#include "common/JSONDecoder.h"
#include "common/JSONWriter.h"
#include "common/Paths.h"
#include "model/Assertion.h"
#include "model/KeyCodes.h"
#include "platform/FileUserDefaults.h"
#include "store/DefaultPreferencesResource.h"

namespace {

const QString kFileID = QStringLiteral("PreferencesManager");

// NaN passes through both comparisons unchanged, so callers check for a finite value first.
double clamp(double value, double low, double high) { return std::min(std::max(value, low), high); }

}  // namespace

namespace DelayPreferenceResolution {

// The first value present decides, even when it is unusable: a current value of NaN with a legacy
// hold value of 0.2 gives the default delay, not 0.2. A current or legacy hold value of 0 is
// accepted as no delay.
double tapPreservingHoldLeaderSuppressionAfterTypingDelay(std::optional<double> currentValue,
                                                          std::optional<double> legacyHoldValue,
                                                          std::optional<double> legacySpaceValue) {
  const double fallback = PreferencesManager::defaultHoldLeaderDelay;
  if (currentValue) return std::isfinite(*currentValue) && *currentValue >= 0 ? *currentValue : fallback;
  if (legacyHoldValue) return std::isfinite(*legacyHoldValue) && *legacyHoldValue >= 0 ? *legacyHoldValue : fallback;
  // Earlier versions stored 0 for "unset" under this key, so 0 is not taken.
  if (legacySpaceValue) return std::isfinite(*legacySpaceValue) && *legacySpaceValue > 0 ? *legacySpaceValue : fallback;
  return fallback;
}

}  // namespace DelayPreferenceResolution

PreferencesManager::PreferencesManager(std::shared_ptr<platform::UserDefaults> userDefaults)
    : m_userDefaults(std::move(userDefaults)) {}

// Clearing the flag turns change calls still waiting in the event queue into no-ops; removing the
// listener stops new ones from being made.
PreferencesManager::~PreferencesManager() {
  *m_alive = false;
  if (m_isObservingUserDefaultsChanges) m_userDefaults->removeChangeListener(m_listenerId);
}

// With a persistent domain only a value found there counts as stored. Without one, whatever the
// ordinary lookup returns counts. The delay lookups and the migration depend on this answer to
// choose between keys.
bool PreferencesManager::persistedUserDefaultValueExists(const QString& key) const {
  if (m_userDefaults->hasPersistentDomain()) return m_userDefaults->persistentValue(key).has_value();
  return m_userDefaults->value(key).has_value();
}

std::optional<QDateTime> PreferencesManager::applicationLaunchTime() const {
  return m_userDefaults->dateValue(PreferenceKeys::ApplicationLaunchTime);
}

// Passing nothing, or an invalid date, removes the stored time.
void PreferencesManager::setApplicationLaunchTime(const std::optional<QDateTime>& date) {
  if (date && date->isValid()) {
    m_userDefaults->setDate(PreferenceKeys::ApplicationLaunchTime, *date);
  } else {
    m_userDefaults->removeValue(PreferenceKeys::ApplicationLaunchTime);
  }
}

bool PreferencesManager::showIconInMenuBar() const {
  return m_userDefaults->optionalBoolValue(PreferenceKeys::ShowIconInMenuBar).value_or(true);
}

double PreferencesManager::tapPreservingHoldLeaderSuppressionAfterTypingDelay() const {
  // NaN keeps a present but non-numeric value distinct from an absent one, so it ends in the
  // default and does not let an older key take over.
  auto storedNumber = [this](const QString& key) -> std::optional<double> {
    if (!persistedUserDefaultValueExists(key)) return std::nullopt;
    // A stored value of another type is present but unusable.
    return m_userDefaults->numberValue(key).value_or(std::nan(""));
  };
  return DelayPreferenceResolution::tapPreservingHoldLeaderSuppressionAfterTypingDelay(
      storedNumber(PreferenceKeys::TapPreservingHoldLeaderSuppressionAfterTypingDelay),
      storedNumber(PreferenceKeys::HoldLeaderSuppressionAfterTypingDelay),
      storedNumber(PreferenceKeys::SpaceRecognitionDelayAfterLastKey));
}

// The first of the two newer keys that is stored decides alone, limited to 0.05 to 0.5 seconds:
// 0.8 becomes 0.5, and a non-number becomes the default. Only when both are absent are the older
// space-key settings consulted.
double PreferencesManager::tapPreservingHoldLeaderActivationDelay() const {
  constexpr double low = 0.05;
  constexpr double high = 0.5;
  for (const QString& key :
       {PreferenceKeys::TapPreservingHoldLeaderActivationDelay, PreferenceKeys::HoldLeaderActivationDelay}) {
    if (!persistedUserDefaultValueExists(key)) continue;
    const double value = m_userDefaults->numberValue(key).value_or(std::nan(""));
    return std::isfinite(value) ? clamp(value, low, high) : defaultHoldLeaderDelay;
  }
  // Three states matter here: unset, true and false. An empty optional equals neither true nor
  // false in the comparisons below, so an unset flag leaves the decision to the stored delay.
  std::optional<bool> withoutDelay;
  if (persistedUserDefaultValueExists(PreferenceKeys::RecognitionWithoutDelayAfterSpaceKeyDown)) {
    withoutDelay = m_userDefaults->boolValue(PreferenceKeys::RecognitionWithoutDelayAfterSpaceKeyDown);
  }
  // Recognition without delay maps to the shortest delay allowed, 0.05, and wins over a stored
  // delay.
  if (withoutDelay == true) return low;
  const bool delayStored = persistedUserDefaultValueExists(PreferenceKeys::RecognitionDelayAfterSpaceKeyDown);
  if (withoutDelay == false && !delayStored) return defaultHoldLeaderDelay;
  if (delayStored) {
    const auto value = m_userDefaults->numberValue(PreferenceKeys::RecognitionDelayAfterSpaceKeyDown);
    if (value && std::isfinite(*value)) return clamp(*value, low, high);
  }
  return defaultHoldLeaderDelay;
}

double PreferencesManager::tapLeaderIdleTimeout() const {
  const auto value = m_userDefaults->numberValue(PreferenceKeys::TapLeaderIdleTimeout);
  if (!value || !std::isfinite(*value)) return defaultTapLeaderIdleTimeout;
  // A finite value out of range is moved to the nearest limit, so 0 gives 1 and 45 gives 30; only
  // a missing or non-finite one gives the default.
  return clamp(*value, 1.0, 30.0);
}

double PreferencesManager::singleModifierTapMaximumDuration() const {
  const auto value = m_userDefaults->numberValue(PreferenceKeys::SingleModifierTapMaximumDuration);
  if (!value || !std::isfinite(*value)) return PreferenceKeys::SingleModifierTapMaximumDuration.defaultValue;
  return clamp(*value, 0.1, 1.0);
}

std::optional<int> PreferencesManager::hintSearchTriggerKeyCode() const {
  const auto value = m_userDefaults->numberValue(PreferenceKeys::HintSearchTriggerKeyCode);
  // The size limit keeps the cast to int below in range, since converting a double that does not
  // fit is undefined behaviour. The cast drops any fraction before the code is checked.
  if (!value || !std::isfinite(*value) || std::abs(*value) > 1e9) return defaultHintSearchTriggerKeyCode;
  const int code = static_cast<int>(*value);
  // -1 is the stored form of "no trigger key", distinct from a missing value, which gives the
  // default key.
  if (code == -1) return std::nullopt;
  const auto available = availableHintSearchTriggerKeyCodes();
  if (std::find(available.begin(), available.end(), code) == available.end()) return defaultHintSearchTriggerKeyCode;
  return code;
}

// Mirrors the getter: no key is stored as -1, and a code outside the available list is stored as
// the default.
void PreferencesManager::setHintSearchTriggerKeyCode(std::optional<int> keyCode) {
  int stored = -1;
  if (keyCode) {
    const auto available = availableHintSearchTriggerKeyCodes();
    stored = std::find(available.begin(), available.end(), *keyCode) != available.end()
                 ? *keyCode
                 : defaultHintSearchTriggerKeyCode;
  }
  m_userDefaults->setNumber(PreferenceKeys::HintSearchTriggerKeyCode, stored);
}

bool PreferencesManager::debugDisabledAppOverlayDetectionEnabled() const {
  return m_userDefaults->optionalBoolValue(PreferenceKeys::DebugDisabledAppOverlayDetectionEnabled).value_or(true);
}

bool PreferencesManager::showsHintWindowDebugCurrentApp() const {
  return m_userDefaults->optionalBoolValue(PreferenceKeys::ShowHintWindowDebugCurrentApp).value_or(true);
}

bool PreferencesManager::showsHintWindowDebugOverlayWindows() const {
  return m_userDefaults->optionalBoolValue(PreferenceKeys::ShowHintWindowDebugOverlayWindows).value_or(true);
}

double PreferencesManager::hintWindowDelayAfterSpaceKeyDown() const {
  const auto value = m_userDefaults->numberValue(PreferenceKeys::HintWindowDelayAfterSpaceKeyDown);
  if (!value || !std::isfinite(*value)) return 0;
  // Exactly -1 is handed on as a special value, while other negatives become 0: -0.5 gives 0.
  // There is no upper limit.
  if (*value == -1) return -1;
  return *value < 0 ? 0 : *value;
}

LeaderKey PreferencesManager::defaultLeaderKeyForNewBindings() const {
  const auto data = m_userDefaults->dataValue(PreferenceKeys::DefaultLeaderKeyForNewBindings);
  if (!data) return LeaderKey();
  const auto decoded = common::decodeJSON<LeaderKey>(
      *data, [](const common::JSONDecoder& decoder) { return LeaderKey::fromJSON(decoder); });
  // Missing data and data that does not decode both end in a default-constructed LeaderKey,
  // without a report.
  return decoded.value.value_or(LeaderKey());
}

void PreferencesManager::setDefaultLeaderKeyForNewBindings(const LeaderKey& leaderKey) {
  const QByteArray data = common::writeCompactJSON(leaderKey.toJSON());
  // Empty output is taken as an encoding failure, and returning here keeps the previously stored
  // key.
  if (data.isEmpty()) {
    reportSoftAssertion(QStringLiteral("failed to encode default leader key for new bindings"), kFileID, __LINE__);
    return;
  }
  m_userDefaults->setData(PreferenceKeys::DefaultLeaderKeyForNewBindings, data);
}

// The suppression delay is written only while its current key is absent, but the activation delay
// is written on each call. A stored activation of 0.12345 is rewritten as 0.123, whereas one
// resolved from older keys or the default is first stored unrounded.
void PreferencesManager::migrateHoldLeaderDelayPreferencesIfNeeded() {
  if (!persistedUserDefaultValueExists(PreferenceKeys::TapPreservingHoldLeaderSuppressionAfterTypingDelay)) {
    m_userDefaults->setNumber(PreferenceKeys::TapPreservingHoldLeaderSuppressionAfterTypingDelay,
                              tapPreservingHoldLeaderSuppressionAfterTypingDelay());
  }
  const double activation = tapPreservingHoldLeaderActivationDelay();
  if (persistedUserDefaultValueExists(PreferenceKeys::TapPreservingHoldLeaderActivationDelay)) {
    // Whole milliseconds, half away from zero.
    m_userDefaults->setNumber(PreferenceKeys::TapPreservingHoldLeaderActivationDelay,
                              std::round(activation * 1000.0) / 1000.0);
  } else {
    m_userDefaults->setNumber(PreferenceKeys::TapPreservingHoldLeaderActivationDelay, activation);
  }
}

std::shared_ptr<platform::UserDefaults> PreferencesManager::disabledApplicationsDefaults() const {
  const QString name = QString::fromLatin1(common::paths::kBundleIdentifier) + PreferenceKeys::DisabledApplicationsSuiteSuffix;
  // If the suite cannot be opened, the main store is returned in its place, so callers still get a
  // store but share it with the other preferences.
  if (auto suite = m_userDefaults->suite(name)) return suite;
  reportSoftAssertion(QStringLiteral("failed to create disabled applications defaults"), kFileID, __LINE__);
  return m_userDefaults;
}

void PreferencesManager::setUserDefaultsChangeHandler(std::function<void()> handler) {
  m_userDefaultsChangeHandler = std::move(handler);
}

void PreferencesManager::startObservingUserDefaultsChanges() {
  // A second registration would overwrite m_listenerId, and the destructor could then remove only
  // the later listener.
  if (m_isObservingUserDefaultsChanges) return;
  std::weak_ptr<bool> alive = m_alive;
  m_listenerId = m_userDefaults->addChangeListener([this, alive] {
    if (auto flag = alive.lock(); flag && *flag) userDefaultsDidChange();
  });
  m_isObservingUserDefaultsChanges = true;
}

void PreferencesManager::userDefaultsDidChange() {
  // Without an application object there is no event loop to queue on, so the handler runs at once
  // on the calling thread. Otherwise it runs later, on the application object's thread.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    handleUserDefaultsChangeFromNotification();
    return;
  }
  std::weak_ptr<bool> alive = m_alive;
  // One queued call per change; nothing is coalesced here.
  QMetaObject::invokeMethod(
      app,
      [this, alive] {
        if (auto flag = alive.lock(); flag && *flag) handleUserDefaultsChangeFromNotification();
      },
      Qt::QueuedConnection);
}

void PreferencesManager::handleUserDefaultsChangeFromNotification() {
  if (!m_userDefaultsChangeHandler) {
    reportSoftAssertion(QStringLiteral("user defaults change notification received before installing a handler"),
                        kFileID, __LINE__);
    return;
  }
  // The handler may itself change defaults; those changes must not re-enter it.
  if (m_isHandlingUserDefaultsChange) return;
  m_isHandlingUserDefaultsChange = true;
  // Calling a copy keeps the running function alive if the handler installs another one through
  // setUserDefaultsChangeHandler.
  const auto handler = m_userDefaultsChangeHandler;
  handler();
  m_isHandlingUserDefaultsChange = false;
}

std::optional<QVariantMap> PreferencesManager::defaultPreferencesFromResource(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  // A parse failure yields a null document, which is not an object either, so this one check also
  // covers malformed JSON.
  if (!document.isObject()) return std::nullopt;
  QVariantMap map;
  const QJsonObject object = document.object();
  for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
    const QVariant value = platform::FileUserDefaults::decodeValue(it.value());
    // An entry that does not decode is left out by itself; the rest of the map is still returned.
    if (value.isValid()) map.insert(it.key(), value);
  }
  return map;
}

void PreferencesManager::registerDefaultPreferences(platform::UserDefaults& userDefaults) {
  const auto defaults = defaultPreferencesFromResource(QByteArray(kDefaultPreferencesJSON));
  if (!defaults) {
    reportSoftAssertion(QStringLiteral("failed to load default preferences"), kFileID, __LINE__);
    return;
  }
  userDefaults.registerDefaults(*defaults);
}
