/*
 * Builds leader keys, application scopes and complete rows, so that a test names just the parts it
 * cares about. makeRow fills in the rest from holdSpace and allApps, and rowWith goes through
 * makeRow for tests about actions.
 */
#pragma once
// Small builders for key-binding rows used by the editor logic tests.
#include <QSet>
#include <QString>
#include <initializer_list>
#include <optional>
#include <vector>

#include "model/FlatKeysAndActionRow.h"

namespace editor_test {

// Key codes of the default layout.
inline constexpr int kA = 0, kS = 1, kD = 2, kF = 3, kB = 11, kK = 40, kSpace = 49, kSlash = 44, kSemicolon = 41;

inline LeaderKey holdSpace(bool keepsTap = true) { return LeaderKey::hold(kSpace, keepsTap); }
inline LeaderKey tapCommand() { return LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command)); }
inline LeaderKey tapCommandSpace() { return LeaderKey::tap(HotKey::combo(kSpace, 0x100)); }

// An exclusion list with nothing in it, so the scope covers every application.
inline ApplicationScope allApps() { return ApplicationScope::allBut(); }
inline ApplicationScope only(std::initializer_list<const char*> paths) {
  QSet<QString> set;
  for (const char* p : paths) set.insert(QString::fromUtf8(p));
  return ApplicationScope::only(set);
}
inline ApplicationScope allBut(std::initializer_list<const char*> paths) {
  QSet<QString> set;
  for (const char* p : paths) set.insert(QString::fromUtf8(p));
  return ApplicationScope::allBut(set);
}

// With keys alone this gives an enabled hold Space row for all applications, with no continuation
// index and a Sleep action. The id stays as the row's own construction made it; a test that wants
// two rows with one id copies it over.
inline FlatKeysAndActionRow makeRow(std::vector<int> keys, LeaderKey leader = holdSpace(),
                                    ApplicationScope scope = allApps(), bool enabled = true,
                                    std::optional<int> continuation = std::nullopt,
                                    Action::Kind kind = Action::Kind::Sleep{}) {
  FlatKeysAndActionRow row;
  row.keys = std::move(keys);
  row.leaderKey = leader;
  row.applicationScope = std::move(scope);
  row.enabled = enabled;
  row.holdContinuationIndexAfterAction = continuation;
  row.action = Action(std::move(kind));
  return row;
}

inline FlatKeysAndActionRow rowWith(Action::Kind kind, std::optional<QString> description = std::nullopt) {
  FlatKeysAndActionRow row = makeRow({kA});
  row.action = Action(std::move(kind), std::move(description));
  return row;
}

}  // namespace editor_test
