#pragma once
// Plans what an action does: one pure function from an action kind (and the
// leader keys of the sequence) to one execution effect. Kinds kept only for
// old configurations plan to noOp.
#include <optional>

#include "actions/ActionExecutionEffect.h"
#include "model/Action.h"
#include "model/LeaderKey.h"

namespace actions {

namespace ActionExecutionPlanner {

// `leaderKey` is the leader of the sequence that reached the binding;
// `lastLeaderKey` the executor's remembered one, used by Get Leader Key when
// the first is missing.
ActionExecutionEffect effect(const Action::Kind& kind, const std::optional<LeaderKey>& leaderKey,
                             const std::optional<LeaderKey>& lastLeaderKey);

// The text Get Leader Key answers for a leader key: "49(0)" for a held key
// code, the hot key's identity text for a tap leader, or the display name.
QString leaderKeyText(const LeaderKey& leaderKey, std::optional<Action::Kind::GetLeaderKeyKind> kind);

}  // namespace ActionExecutionPlanner

}  // namespace actions
