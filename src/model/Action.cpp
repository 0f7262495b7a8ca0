/*
 * Translates the enums inside an action to their stored names and back, lists their cases and
 * hashes actions. Names are found by position: an enumerator's integer value is the index into a
 * name table, so enumerators, tables and the case counts written below have to agree. The lookups
 * answer an unknown value with an empty string or nullopt instead of failing. Hashing goes through
 * the JSON form of the kind, so a payload needs no hash function of its own.
 */
#include "model/Action.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <iterator>

#include "common/ConfigurationRules.h"
#include "common/JSONWriter.h"
#include "model/ModelTranslation.h"

namespace {

// Indexed by the Case value, and a position found here is cast back to a Case. "openURL" stands at
// index 2 and therefore is Case 2; a name inserted or moved without the same change in the enum
// renames every case after it.
const QStringList kCaseNames = {
    QStringLiteral("notification"),
    QStringLiteral("notificationWithClick"),
    QStringLiteral("openURL"),
    QStringLiteral("openApp"),
    QStringLiteral("openFinder"),
    QStringLiteral("openFile"),
    QStringLiteral("openFolder"),
    QStringLiteral("runAppleScript"),
    QStringLiteral("toggleConfigurationWindow"),
    QStringLiteral("menu"),
    QStringLiteral("menuCommand"),
    QStringLiteral("switchWindow"),
    QStringLiteral("executeFile"),
    QStringLiteral("runShellCommand"),
    QStringLiteral("sleep"),
    QStringLiteral("simulateKeystroke"),
    QStringLiteral("switchInputMethod"),
    QStringLiteral("focusBrowserTab"),
    QStringLiteral("moveResizeWindow"),
    QStringLiteral("continueFromInterruption"),
    QStringLiteral("stopKeySequenceAfterDelay"),
    QStringLiteral("reWaitTriggerKeys"),
    QStringLiteral("internalMethod"),
    QStringLiteral("getFrontmostApp"),
    QStringLiteral("getLeaderKey"),
    QStringLiteral("insertText"),
    QStringLiteral("toggleInputActivityLogWindow"),
};

// Stops the build when a payload alternative is added or removed. It counts only the variant, so
// the name list above and the 27 in allCaseValues() have to be changed along with it.
static_assert(std::variant_size_v<Action::Kind::Value> == 27);

// Casts 0 to count - 1, so a count of 3 gives the values 0, 1 and 2. This holds only for enums
// numbered from 0 without gaps.
template <class E>
std::vector<E> enumerate(int count) {
  std::vector<E> out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<E>(i));
  return out;
}

// The range check comes before the array access, since a cast can produce an enum value that has
// no name: with a count of 2, the value 2 gives a null string.
template <class E>
QString nameAt(const char* const* names, int count, E value) {
  const int index = static_cast<int>(value);
  if (index < 0 || index >= count) return {};
  return QString::fromLatin1(names[index]);
}

// The stored names are shared with the command-line tool's checks.
namespace rules = common::configurationRules;
// References keep the array type, which lets std::size below count the entries; a plain pointer
// would lose the length.
const auto& kWindowLayoutNames = rules::kWindowLayoutIds;
const auto& kFrontmostAppNames = rules::kFrontmostAppKinds;
const auto& kLeaderKeyKindNames = rules::kLeaderKeyInfoKinds;
const auto& kClickKindNames = rules::kNotificationClickKinds;
const auto& kBrowserNames = rules::kBrowsers;
const auto& kMatchKindNames = rules::kTabMatchKinds;
const auto& kModeNames = rules::kInsertTextModes;
const auto& kBrimbleBehaviorNames = rules::kBrimbleBehaviors;

}  // namespace

// Defined with the JSON form; unlike toJSON() it never throws.
QJsonObject hashableKindJSON(const Action::Kind& kind);

QString rawValue(Action::Kind::OpenURLBrimbleBehavior value) { return nameAt(kBrimbleBehaviorNames, int(std::size(kBrimbleBehaviorNames)), value); }
QString rawValue(Action::Kind::WindowLayoutKind value) { return nameAt(kWindowLayoutNames, int(std::size(kWindowLayoutNames)), value); }
QString rawValue(Action::Kind::GetFrontmostAppKind value) { return nameAt(kFrontmostAppNames, int(std::size(kFrontmostAppNames)), value); }
QString rawValue(Action::Kind::GetLeaderKeyKind value) { return nameAt(kLeaderKeyKindNames, int(std::size(kLeaderKeyKindNames)), value); }
QString rawValue(Action::Kind::NotificationClickAction::Kind value) { return nameAt(kClickKindNames, int(std::size(kClickKindNames)), value); }
QString rawValue(Action::Kind::BrowserTabInfo::Browser value) { return nameAt(kBrowserNames, int(std::size(kBrowserNames)), value); }
QString rawValue(Action::Kind::BrowserTabInfo::MatchKind value) { return nameAt(kMatchKindNames, int(std::size(kMatchKindNames)), value); }
QString rawValue(Action::Kind::InsertTextInfo::Mode value) { return nameAt(kModeNames, int(std::size(kModeNames)), value); }

// The counts in these specializations are literals, separate from the name tables' sizes, so a new
// enumerator needs both a name and a higher count. Each list is built on the first call and lives
// until the program ends, so callers may keep the reference.
template <>
const std::vector<Action::Kind::OpenURLBrimbleBehavior>& allCases<Action::Kind::OpenURLBrimbleBehavior>() {
  static const auto cases = enumerate<Action::Kind::OpenURLBrimbleBehavior>(2);
  return cases;
}
template <>
const std::vector<Action::Kind::WindowLayoutKind>& allCases<Action::Kind::WindowLayoutKind>() {
  static const auto cases = enumerate<Action::Kind::WindowLayoutKind>(11);
  return cases;
}
template <>
const std::vector<Action::Kind::GetFrontmostAppKind>& allCases<Action::Kind::GetFrontmostAppKind>() {
  static const auto cases = enumerate<Action::Kind::GetFrontmostAppKind>(3);
  return cases;
}
template <>
const std::vector<Action::Kind::GetLeaderKeyKind>& allCases<Action::Kind::GetLeaderKeyKind>() {
  static const auto cases = enumerate<Action::Kind::GetLeaderKeyKind>(2);
  return cases;
}
template <>
const std::vector<Action::Kind::NotificationClickAction::Kind>&
allCases<Action::Kind::NotificationClickAction::Kind>() {
  static const auto cases = enumerate<Action::Kind::NotificationClickAction::Kind>(3);
  return cases;
}
template <>
const std::vector<Action::Kind::BrowserTabInfo::Browser>& allCases<Action::Kind::BrowserTabInfo::Browser>() {
  static const auto cases = enumerate<Action::Kind::BrowserTabInfo::Browser>(4);
  return cases;
}
template <>
const std::vector<Action::Kind::BrowserTabInfo::MatchKind>& allCases<Action::Kind::BrowserTabInfo::MatchKind>() {
  static const auto cases = enumerate<Action::Kind::BrowserTabInfo::MatchKind>(3);
  return cases;
}
template <>
const std::vector<Action::Kind::InsertTextInfo::Mode>& allCases<Action::Kind::InsertTextInfo::Mode>() {
  static const auto cases = enumerate<Action::Kind::InsertTextInfo::Mode>(2);
  return cases;
}

QString Action::Kind::caseName(Case c) {
  const int index = static_cast<int>(c);
  if (index < 0 || index >= kCaseNames.size()) return {};
  return kCaseNames.at(index);
}

// The match is exact and case-sensitive: "openURL" gives Case 2, "openurl" gives nullopt.
std::optional<Action::Kind::Case> Action::Kind::caseFromName(const QString& name) {
  const int index = kCaseNames.indexOf(name);
  if (index < 0) return std::nullopt;
  return static_cast<Case>(index);
}

const std::vector<Action::Kind::Case>& Action::Kind::allCaseValues() {
  static const auto cases = enumerate<Case>(27);
  return cases;
}

// Display text in the user's language, unlike rawValue(), whose result is the stored name. The
// switch has no default, so compilers can warn about an unhandled enumerator; the return after it
// serves values outside the enum.
QString Action::Kind::NotificationClickAction::description(Kind kind) {
  switch (kind) {
    case Kind::none: return ModelTranslation::tr("Open Orvane Only");
    case Kind::openURL: return ModelTranslation::tr("Open URL");
    case Kind::showKeyBindingsWindow: return ModelTranslation::tr("Show Key Bindings Window");
  }
  return {};
}

// Missing, empty and whitespace-only URLs all come out as nullopt, so a caller that gets a value
// has at least one visible character. The stored field keeps its spaces.
std::optional<QString> Action::Kind::BrowserTabInfo::normalizedFallbackURL() const {
  if (!fallbackURL) return std::nullopt;
  const QString trimmed = fallbackURL->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// Each call writes out the whole payload, so the cost grows with its size. Anything equality
// ignores must stay out of that JSON, or equal kinds would hash differently.
size_t qHash(const Action::Kind& kind, size_t seed) {
  // The kind's JSON text names the case first and holds every payload value,
  // so equal kinds give equal texts.
  return qHashMulti(seed, static_cast<int>(kind.kindCase()), common::writeCompactJSON(hashableKindJSON(kind)));
}

// An absent description and an empty one both become an empty string in the last argument; hashing
// has_value() as well keeps the two apart.
size_t qHash(const Action& action, size_t seed) {
  return qHashMulti(seed, action.id, qHash(action.kind), action.actionDescription.has_value(),
                    action.actionDescription.value_or(QString()));
}
