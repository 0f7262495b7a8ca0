/*
 * Collects key and value pairs about the installation, the preferences and the configuration, and
 * hands each one to a sink function. The public refresh copies the installed sink under a mutex
 * and passes it to the overload that does the work, which ends with the values derived from the
 * configuration. That overload takes its sink as an argument and does not touch the shared one.
 */
#include "store/CrashReporterAttributes.h"

#include <QStringList>
#include <QUuid>
#include <QVariantMap>
#include <map>
#include <mutex>
#include <set>

#include "model/ActionTexts.h"
#include "store/ConfigurationStore.h"
#include "store/PreferencesManager.h"

namespace {

const QString kInstallation = QStringLiteral("Installation");
const QString kUserPreferences = QStringLiteral("User Preferences");

// Guards g_sink, which is empty until a sink is installed.
std::mutex g_sinkMutex;
CrashReporterAttributes::AddMetadata g_sink;

}  // namespace

QString InstallationIdentity::installID(platform::UserDefaults& userDefaults) {
  const std::optional<QString> stored = userDefaults.stringValue(userDefaultsKey);
  // An empty stored text counts as none, so it is replaced below and later calls return the new
  // identifier.
  if (stored && !stored->isEmpty()) return *stored;
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  userDefaults.setString(userDefaultsKey, id);
  return id;
}

// Replaces any earlier sink. Installing an empty function turns the refresh off.
void CrashReporterAttributes::installMetadataSink(AddMetadata addMetadata) {
  std::lock_guard lock(g_sinkMutex);
  g_sink = std::move(addMetadata);
}

void CrashReporterAttributes::setCrashReporterAttributes(PreferencesManager& preferences, ConfigurationStore& store) {
  AddMetadata sink;
  {
    // The lock covers only the copy. The sink is called after it is released, so a sink that
    // itself installs another one does not deadlock on this non-recursive mutex.
    std::lock_guard lock(g_sinkMutex);
    sink = g_sink;
  }
  // Without a sink nothing is read, and no installation identifier is created as a side effect.
  if (!sink) return;
  setCrashReporterAttributes(sink, preferences, store);
}

void CrashReporterAttributes::setCrashReporterAttributes(const AddMetadata& add, PreferencesManager& preferences,
                                                         ConfigurationStore& store) {
  platform::UserDefaults& defaults = preferences.userDefaults();
  add(InstallationIdentity::installID(defaults), QStringLiteral("installId"), kInstallation);

  // Switches are read straight from the user defaults by key, while the delays and timeouts below
  // come from the getters of PreferencesManager.
  const auto addBool = [&](const QString& key) { add(defaults.boolValue(key), key, kUserPreferences); };
  addBool(PreferenceKeys::AutomaticallySendDiagnostics);
  addBool(PreferenceKeys::GlobalEnabled);
  add(preferences.tapPreservingHoldLeaderSuppressionAfterTypingDelay(),
      PreferenceKeys::TapPreservingHoldLeaderSuppressionAfterTypingDelay, kUserPreferences);
  add(preferences.tapPreservingHoldLeaderActivationDelay(), PreferenceKeys::TapPreservingHoldLeaderActivationDelay,
      kUserPreferences);
  add(preferences.tapLeaderIdleTimeout(), PreferenceKeys::TapLeaderIdleTimeout, kUserPreferences);
  add(preferences.singleModifierTapMaximumDuration(), PreferenceKeys::SingleModifierTapMaximumDuration,
      kUserPreferences);
  addBool(PreferenceKeys::DefersNormalTypingReplayUntilAllKeysRelease);
  add(preferences.hintWindowDelayAfterSpaceKeyDown(), PreferenceKeys::HintWindowDelayAfterSpaceKeyDown,
      kUserPreferences);

  addConfigurationAttributes(add, store.configuration());
}

void CrashReporterAttributes::addConfigurationAttributes(const AddMetadata& add, const AppConfiguration& configuration) {
  add(!configuration.disabledApplications.isEmpty(), QStringLiteral("disabledApplicationsConfigured"), kUserPreferences);
  // The cast gives QVariant one fixed integer type, whatever the platform uses for sizes.
  add(static_cast<qint64>(configuration.disabledApplications.size()), QStringLiteral("disabledApplicationsCount"),
      kUserPreferences);

  const std::vector<FlatKeysAndActionRow> rows = CommandTree::bindings(configuration.commandTrees);
  add(static_cast<qint64>(rows.size()), QStringLiteral("keyBindingCount"), kUserPreferences);

  // A set holds each kind once and in sorted order, so the list does not depend on the order of
  // the rows: tap, hold, tap gives hold, tap.
  std::set<QString> leaderKinds;
  std::map<QString, qint64> actionKindCounts;
  for (const FlatKeysAndActionRow& row : rows) {
    leaderKinds.insert(row.leaderKey.isTap() ? QStringLiteral("tap") : QStringLiteral("hold"));
    // A kind seen for the first time starts at zero and becomes 1. Kinds that no row uses are
    // absent from the map, not listed as 0.
    ++actionKindCounts[diagnosticsKindName(row.action.kind)];
  }
  QStringList kinds;
  for (const QString& kind : leaderKinds) kinds << kind;
  // With no rows, the empty list and the empty map below are still added.
  add(kinds, QStringLiteral("leaderKinds"), kUserPreferences);
  QVariantMap counts;
  for (const auto& [kind, count] : actionKindCounts) counts.insert(kind, count);
  add(counts, QStringLiteral("actionKindCounts"), kUserPreferences);
}
