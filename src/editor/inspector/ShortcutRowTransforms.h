#pragma once
// What a new shortcut does to a binding's stored fields. Both shortcut editors
// write through these, and the live editor's unsaved check compares with them.
#include <optional>
#include <vector>

#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

namespace editor {

// The continuation a binding keeps under a new leader and keys: none for a
// tap leader; for a hold leader the stored index counted against the new
// keys (from the end when negative), none when it no longer fits.
std::optional<int> carriedContinuationIndex(const LeaderKey& leaderKey, std::optional<int> storedIndex,
                                            const std::vector<int>& keys);
// The binding's own index in that normal form.
std::optional<int> normalizedContinuationIndex(const FlatKeysAndActionRow& row);
// A recorded or edited shortcut onto a binding: keys and leader replaced,
// the continuation carried over; id, enabled flag, scope and action kept.
FlatKeysAndActionRow replacingShortcut(const FlatKeysAndActionRow& row, const LeaderKey& leaderKey,
                                       const std::vector<int>& triggerKeys);

}  // namespace editor
