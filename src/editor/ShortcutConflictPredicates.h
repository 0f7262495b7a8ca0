#pragma once
// The predicates the conflict analysis of key-binding shortcuts shares, and
// the one-line summaries of a row it shows.
#include <QString>
#include <optional>
#include <vector>

#include "model/ApplicationScope.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

namespace editor {

// ---- Common predicates

// Whether `row` is the row to leave out (compared by identifier only).
bool isExcludedRow(const FlatKeysAndActionRow& row, const FlatKeysAndActionRow* excludeThisRow);
// Hold leaders on the same key (whatever their quick tap), or equal tap hot keys.
bool isSameLeader(const LeaderKey& a, const LeaderKey& b);
// Whether two scopes can be active in at least one common application.
bool scopesOverlap(const ApplicationScope& a, const ApplicationScope& b);
// The stored continuation index as a depth: absent 0, negative v -> v + K + 1.
int continuationDepth(std::optional<int> storedIndex, int keyCount);
// A hold-leader binding that keeps listening at its own node after its action.
bool isBranchAction(const LeaderKey& leaderKey, std::optional<int> storedIndex, int keyCount);
bool isBranchAction(const FlatKeysAndActionRow& row);
// Whether `prefix` is a leading part of `keys` (equal counts too).
bool keysStartWith(const std::vector<int>& keys, const std::vector<int>& prefix);

// "<shortcut> -> <kind>[: <target>]" with the row's readable shortcut.
QString conflictingKeyBindingSummaryText(const FlatKeysAndActionRow& row);

// Whether `prefix` runs as a branch action on the way to `longer`.
bool runsBefore(const FlatKeysAndActionRow& prefix, const FlatKeysAndActionRow& longer);

// "<trigger table text> -> <kind>[: <target>]".
QString keyBindingSummaryText(const FlatKeysAndActionRow& row);

}  // namespace editor
