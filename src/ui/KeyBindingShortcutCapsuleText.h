#pragma once
// The sentence that spells a shortcut out for the capsule's tooltip and
// accessibility label, including what happens to the leader key's own function.
#include <QString>
#include <vector>

#include "model/LeaderKey.h"

namespace ui {

struct KeyBindingShortcutCapsuleText {
  // "Hold Space and press O, S in sequence to trigger the action; tap it
  // quickly to input Space".
  static QString leaderKeyAndTriggerKeysHelpText(const LeaderKey& leaderKey, const std::vector<int>& triggerKeys);
  // The trigger keys' names joined by one space.
  static QString triggerText(const std::vector<int>& triggerKeys);
  // Whether the leader part is drawn as the Space symbol.
  static bool leaderShowsSpaceSymbol(const LeaderKey& leaderKey);
  // 0.7 for a hold leader whose tap function is removed, else 1.
  static double leaderOpacity(const LeaderKey& leaderKey);
};

}  // namespace ui
