/*
 * Builds the support report in two stages: the snapshot gathers and reduces the facts, then the
 * formatter writes them as indented YAML lines. supportDiagnosticsReport runs the whole path,
 * starting with the installation identifier and ending with the finished text. Binding rows enter
 * only as counts, a longest trigger length and one item per distinct leader key. Missing app facts
 * become "unknown", while optional leader key facts are left out of the text.
 */
#include "feedback/SupportDiagnostics.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <algorithm>
#include <map>

#include "common/Paths.h"
#include "common/Version.h"
#include "store/CrashReporterAttributes.h"
#include "store/PreferencesManager.h"

namespace feedback {

namespace {

const QString& kStrictNormalTypingReplayOrdering = PreferenceKeys::DefersNormalTypingReplayUntilAllKeysRelease.key;

QString orUnknown(const std::optional<QString>& text) {
  return text ? *text : QStringLiteral("unknown");
}

// Fills in the descriptive fields only; both binding counts stay at zero for leaderKeyDiagnostics
// to raise. Which optionals are set depends on the kind: keyCode and keepsTapFunction for a hold,
// hotKey for a tap. A leader key that is not a hold must be a tap, since tapInfo is then used
// without a check.
SupportDiagnosticsSnapshot::LeaderKeyItem itemFor(const LeaderKey& leaderKey) {
  SupportDiagnosticsSnapshot::LeaderKeyItem item;
  item.displayName = leaderKey.keyDisplayName();
  if (const auto* hold = leaderKey.holdInfo()) {
    item.kind = QStringLiteral("hold");
    item.keyCodeText = QStringLiteral("%1(0)").arg(hold->keyCode);
    item.keepsOriginalFunction = hold->keepsTapFunction;
    item.keyCode = hold->keyCode;
    item.keepsTapFunction = hold->keepsTapFunction;
  } else {
    item.kind = QStringLiteral("tap");
    item.keyCodeText = leaderKey.tapInfo()->hotKey.keyCodeText();
    // A tap leader is reported as keeping its original function in every case, while for a hold
    // leader the answer follows keepsTapFunction.
    item.keepsOriginalFunction = true;
    // The hot key as the desktop writes it: "Ctrl+Alt+K", or "Ctrl" for a tapped modifier.
    item.hotKey = leaderKey.keyDisplayName();
  }
  return item;
}

std::vector<SupportDiagnosticsSnapshot::LeaderKeyItem> leaderKeyDiagnostics(
    const std::vector<FlatKeysAndActionRow>& bindings) {
  // Groups the rows by leader key. The map's order also decides the order of items whose display
  // names are equal.
  std::map<LeaderKey, SupportDiagnosticsSnapshot::LeaderKeyItem> groups;
  for (const FlatKeysAndActionRow& row : bindings) {
    // try_emplace leaves an existing group alone and reports whether it made a new one, so itemFor
    // runs once per leader key. Three rows with the same leader, one of them disabled, give a
    // bindingCount of 3 and an enabledBindingCount of 2.
    auto [it, added] = groups.try_emplace(row.leaderKey);
    if (added) it->second = itemFor(row.leaderKey);
    ++it->second.bindingCount;
    if (row.enabled) ++it->second.enabledBindingCount;
  }
  std::vector<SupportDiagnosticsSnapshot::LeaderKeyItem> items;
  items.reserve(groups.size());
  // The items are moved out in key order. The stable sort below keeps that order for equal names,
  // so the order of the bindings does not change the order of the list.
  for (auto& [key, item] : groups) items.push_back(std::move(item));
  // Character by character, case-sensitive, not by the locale.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    return QString::compare(a.displayName, b.displayName, Qt::CaseSensitive) < 0;
  });
  return items;
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
// Writes three decimals, so 0.25 becomes "0.250". QString::number ignores the user's locale, which
// keeps the decimal separator a point.
QString numberText(double value) { return QString::number(value, 'f', 3); }

}  // namespace

SupportAppInfo SupportAppInfo::current() {
  SupportAppInfo info;
  // An empty version or build stays unset here, and the snapshot then shows it as "unknown".
  if (const QString version = QStringLiteral(ORVANE_VERSION); !version.isEmpty()) info.version = version;
  if (const QString build = QStringLiteral(ORVANE_BUILD); !build.isEmpty()) info.build = build;
  info.bundleID = QString::fromLatin1(common::paths::kBundleIdentifier);
  // Qt needs an existing QCoreApplication to answer this, so the report can only be made after the
  // application object is created.
  info.path = QCoreApplication::applicationFilePath();
  return info;
}

SupportDiagnosticsSnapshot::SupportDiagnosticsSnapshot(const std::vector<FlatKeysAndActionRow>& bindings,
                                                       const SupportAppInfo& info, bool accessibilityTrusted,
                                                       const QString& installID, const RuntimeSettings& settings,
                                                       const QString& homePath) {
  app = {orUnknown(info.version), orUnknown(info.build), orUnknown(info.bundleID)};
  installation = {installID, displayPath(info.path, homePath)};
  permissions.accessibilityTrusted = accessibilityTrusted;
  runtimeSettings = settings;
  // Counts rows, disabled ones included, whereas leaderKeys.count below is the number of distinct
  // leader keys.
  keyBindings.count = static_cast<int>(bindings.size());
  // The maximum starts at zero and stays there without bindings. Rows with 1, 3 and 2 keys give 3.
  for (const FlatKeysAndActionRow& row : bindings) {
    keyBindings.maxTriggerKeyCount = std::max(keyBindings.maxTriggerKeyCount, static_cast<int>(row.keys.size()));
  }
  leaderKeys.items = leaderKeyDiagnostics(bindings);
  leaderKeys.count = static_cast<int>(leaderKeys.items.size());
}

SupportDiagnosticsSnapshot::RuntimeSettings SupportDiagnosticsSnapshot::runtimeSettingsFrom(
    const PreferencesManager& preferences) {
  // The values are matched to the fields of RuntimeSettings by position. The first three are all
  // doubles, so swapping two would still compile and put them under the wrong names. A switch that
  // was never set reads as false.
  return {preferences.tapPreservingHoldLeaderSuppressionAfterTypingDelay(),
          preferences.tapPreservingHoldLeaderActivationDelay(), preferences.tapLeaderIdleTimeout(),
          preferences.userDefaults().optionalBoolValue(kStrictNormalTypingReplayOrdering).value_or(false)};
}

QString SupportDiagnosticsSnapshot::displayPath(const QString& path, const QString& homePath) {
  // With an empty home path the prefix test below would look for a bare slash, and "/usr/bin/app"
  // would turn into "~/usr/bin/app".
  if (homePath.isEmpty()) return path;
  if (path == homePath) return QStringLiteral("~");
  // The slash belongs to the test so that only whole folder names match. With the home path
  // "/home/user", "/home/user/app" becomes "~/app", but "/home/user2/app" stays as it is.
  if (path.startsWith(homePath + QLatin1Char('/'))) return QLatin1Char('~') + path.mid(homePath.size());
  return path;
}

// "Ctrl+Alt+K" uses only listed characters and stays bare, while "Left Shift" is quoted because of
// its space. Reserved words are compared in lower case, so "True" is quoted too and is read back
// as text, not as a boolean.
QString SupportDiagnosticsYAMLFormatter::scalar(const QString& text) {
  static const QString safe =
      QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._/@+-");
  static const QStringList reserved{QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("null"),
                                    QStringLiteral("~")};
  // all_of is true for an empty range, so empty text needs its own check; it comes out as a pair
  // of quotes.
  const bool bare = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return safe.contains(c); }) &&
                    !reserved.contains(text.toLower());
  if (bare) return text;
  QString escaped = text;
  // Backslashes must be doubled first. In the other order, the backslash added before each quote
  // would itself be doubled and the quote would end the scalar early.
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString SupportDiagnosticsYAMLFormatter::string(const SupportDiagnosticsSnapshot& s) {
  QStringList lines;
  const auto section = [&](int indent, const QString& key) { lines << QString(indent, ' ') + key + ':'; };
  // The value is written as given, so callers pass text through scalar first, and numbers and
  // booleans through their own converters.
  const auto line = [&](int indent, const QString& key, const QString& value) {
    lines << QString(indent, ' ') + key + QStringLiteral(": ") + value;
  };
  section(0, QStringLiteral("diagnostics"));
  line(2, QStringLiteral("product"), scalar(QStringLiteral("Orvane")));
  section(2, QStringLiteral("app"));
  line(4, QStringLiteral("version"), scalar(s.app.version));
  line(4, QStringLiteral("build"), scalar(s.app.build));
  line(4, QStringLiteral("bundle_id"), scalar(s.app.bundleID));
  section(2, QStringLiteral("installation"));
  line(4, QStringLiteral("install_id"), scalar(s.installation.installID));
  line(4, QStringLiteral("path"), scalar(s.installation.path));
  section(2, QStringLiteral("permissions"));
  line(4, QStringLiteral("accessibility_trusted"), boolText(s.permissions.accessibilityTrusted));
  section(2, QStringLiteral("runtime_settings"));
  const auto& settings = s.runtimeSettings;
  line(4, QStringLiteral("tap_preserving_hold_leader_suppression_after_typing_delay"),
       numberText(settings.tapPreservingHoldLeaderSuppressionAfterTypingDelay));
  line(4, QStringLiteral("tap_preserving_hold_leader_activation_delay"),
       numberText(settings.tapPreservingHoldLeaderActivationDelay));
  line(4, QStringLiteral("tap_leader_idle_timeout"), numberText(settings.tapLeaderIdleTimeout));
  line(4, QStringLiteral("strict_normal_typing_replay_ordering"), boolText(settings.strictNormalTypingReplayOrdering));
  section(2, QStringLiteral("key_bindings"));
  line(4, QStringLiteral("count"), QString::number(s.keyBindings.count));
  line(4, QStringLiteral("max_trigger_key_count"), QString::number(s.keyBindings.maxTriggerKeyCount));
  section(2, QStringLiteral("leader_keys"));
  line(4, QStringLiteral("count"), QString::number(s.leaderKeys.count));
  // A key with nothing beneath it would be read as null in YAML, so an empty list is written out
  // as "[]".
  if (s.leaderKeys.items.empty()) {
    line(4, QStringLiteral("items"), QStringLiteral("[]"));
  } else {
    section(4, QStringLiteral("items"));
  }
  for (const auto& item : s.leaderKeys.items) {
    // Six spaces and the dash with its space put display_name in column 8. The lines below use an
    // indent of 8 to belong to the same list item.
    lines << QStringLiteral("      - display_name: ") + scalar(item.displayName);
    line(8, QStringLiteral("kind"), scalar(item.kind));
    line(8, QStringLiteral("key_code_text"), scalar(item.keyCodeText));
    line(8, QStringLiteral("binding_count"), QString::number(item.bindingCount));
    line(8, QStringLiteral("enabled_binding_count"), QString::number(item.enabledBindingCount));
    line(8, QStringLiteral("keeps_original_function"), boolText(item.keepsOriginalFunction));
    // An unset optional leaves its line out altogether, so hold and tap leaders show different
    // keys.
    if (item.keyCode) line(8, QStringLiteral("key_code"), QString::number(*item.keyCode));
    if (item.keepsTapFunction) line(8, QStringLiteral("keeps_tap_function"), boolText(*item.keepsTapFunction));
    if (item.hotKey) line(8, QStringLiteral("hot_key"), scalar(*item.hotKey));
  }
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString supportDiagnosticsReport(const std::vector<FlatKeysAndActionRow>& bindings, bool accessibilityTrusted,
                                 PreferencesManager& preferences) {
  const QString installID = InstallationIdentity::installID(preferences.userDefaults());
  const SupportDiagnosticsSnapshot snapshot(bindings, SupportAppInfo::current(), accessibilityTrusted, installID,
                                            SupportDiagnosticsSnapshot::runtimeSettingsFrom(preferences),
                                            QDir::homePath());
  return SupportDiagnosticsYAMLFormatter::string(snapshot);
}

}  // namespace feedback
