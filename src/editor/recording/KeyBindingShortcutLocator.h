#pragma once
// Finds the bindings of a shortcut pressed in "Find by Shortcut": those with
// exactly these keys under the same leader, and whether any binding continues
// the keys. Enabled flag, scope and action are not looked at.
#include <QUuid>
#include <vector>

#include "editor/recording/ShortcutRecordingState.h"
#include "model/FlatKeysAndActionRow.h"

namespace editor {

struct KeyBindingShortcutLocator {
  static std::vector<QUuid> matchingRowIDs(const ShortcutRecordingState::RecordedShortcut& shortcut,
                                           const std::vector<FlatKeysAndActionRow>& rows);
  static bool hasLongerCandidate(const ShortcutRecordingState::RecordedShortcut& shortcut,
                                 const std::vector<FlatKeysAndActionRow>& rows);
  // Hold leaders on the same key (their quick tap aside), or equal hot keys.
  static bool isSameLeader(const LeaderKey& rowLeader, const LeaderKey& recordedLeader);
};

}  // namespace editor
