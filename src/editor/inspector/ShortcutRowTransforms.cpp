/*
 * Pure functions that work out a binding's fields under a new shortcut; both the write path and
 * the unsaved check rest on the same continuation rule, so they agree on what counts as a change.
 */
#include "editor/inspector/ShortcutRowTransforms.h"

#include "editor/HoldContinuationOption.h"

namespace editor {

std::optional<int> carriedContinuationIndex(const LeaderKey& leaderKey, std::optional<int> storedIndex,
                                            const std::vector<int>& keys) {
  if (!leaderKey.isHold()) return std::nullopt;
  const auto option = HoldContinuationOption::selectedOption(storedIndex, keys);
  return option ? option->storageIndex : std::nullopt;
}

std::optional<int> normalizedContinuationIndex(const FlatKeysAndActionRow& row) {
  return carriedContinuationIndex(row.leaderKey, row.holdContinuationIndexAfterAction, row.keys);
}

FlatKeysAndActionRow replacingShortcut(const FlatKeysAndActionRow& row, const LeaderKey& leaderKey,
                                       const std::vector<int>& triggerKeys) {
  FlatKeysAndActionRow updated = row;
  updated.keys = triggerKeys;
  updated.leaderKey = leaderKey;
  // Starts from the row's stored index, not a normalized one, so it is counted afresh against the
  // new keys. Writing a tap leader drops the index for good.
  updated.holdContinuationIndexAfterAction =
      carriedContinuationIndex(leaderKey, row.holdContinuationIndexAfterAction, triggerKeys);
  return updated;
}

}  // namespace editor
