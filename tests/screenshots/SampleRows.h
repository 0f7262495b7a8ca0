#pragma once
// Building bindings for the pictures: keys, an action and a leader.
#include <optional>
#include <vector>

#include "model/FlatKeysAndActionRow.h"

namespace screenshots {

inline FlatKeysAndActionRow row(std::vector<int> keys, Action::Kind kind, LeaderKey leader = LeaderKey::hold(49, true),
                                std::optional<QString> description = std::nullopt) {
  FlatKeysAndActionRow r;
  r.keys = std::move(keys);
  r.leaderKey = leader;
  r.action = Action(std::move(kind), std::move(description));
  return r;
}

}  // namespace screenshots
