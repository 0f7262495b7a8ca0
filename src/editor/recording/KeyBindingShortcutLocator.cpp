/*
 * Compares a recorded shortcut with the flat binding rows by leader and trigger keys, either for
 * exact matches or for rows that continue the keys.
 */
#include "editor/recording/KeyBindingShortcutLocator.h"

#include <algorithm>

namespace editor {

// A hold leader and a tap leader are never the same, even if they involve the same key.
bool KeyBindingShortcutLocator::isSameLeader(const LeaderKey& rowLeader, const LeaderKey& recordedLeader) {
  if (rowLeader.isHold() && recordedLeader.isHold()) {
    return rowLeader.holdInfo()->keyCode == recordedLeader.holdInfo()->keyCode;
  }
  if (rowLeader.isTap() && recordedLeader.isTap()) return rowLeader.tapInfo()->hotKey == recordedLeader.tapInfo()->hotKey;
  return false;
}

std::vector<QUuid> KeyBindingShortcutLocator::matchingRowIDs(const ShortcutRecordingState::RecordedShortcut& shortcut,
                                                             const std::vector<FlatKeysAndActionRow>& rows) {
  // The ids keep the order of the rows, and several rows with the same shortcut all appear.
  std::vector<QUuid> ids;
  for (const auto& row : rows) {
    if (row.keys == shortcut.triggerKeys && isSameLeader(row.leaderKey, shortcut.leaderKey)) ids.push_back(row.id);
  }
  return ids;
}

bool KeyBindingShortcutLocator::hasLongerCandidate(const ShortcutRecordingState::RecordedShortcut& shortcut,
                                                   const std::vector<FlatKeysAndActionRow>& rows) {
  const auto& keys = shortcut.triggerKeys;
  return std::any_of(rows.begin(), rows.end(), [&](const FlatKeysAndActionRow& row) {
    // The size test comes first because std::equal reads keys.size() elements from the row.
    // Recorded keys {1, 2} match a row {1, 2, 3}, but not {1, 2} or {1, 3, 2}.
    return row.keys.size() > keys.size() && std::equal(keys.begin(), keys.end(), row.keys.begin()) &&
           isSameLeader(row.leaderKey, shortcut.leaderKey);
  });
}

}  // namespace editor
