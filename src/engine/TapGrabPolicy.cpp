#include "engine/TapGrabPolicy.h"

#include "engine/DisabledApplicationOverlay.h"
#include "model/EnumCases.h"

using Core = KeyEventEngineCore;

platform::TapGrabs TapGrabPolicy::grabs(const KeyEventEngineCore& core) {
  platform::TapGrabs grabs;
  // A passive grab for each key whose press may be swallowed in idle: hold
  // leaders and combination leaders. A single-modifier tap completes on its
  // release, and a combination on a modifier key is passed, so neither needs one.
  for (const auto& [leaderKey, root] : core.bindings) {
    if (const auto* hold = leaderKey.holdInfo()) {
      grabs.keys.insert({hold->keyCode, 0});
    } else if (const auto* combo = leaderKey.tapInfo()->hotKey.comboInfo()) {
      const int keyCode = static_cast<int>(combo->keyCode);
      bool isModifierKey = false;
      for (SingleTapModifier modifier : allCases<SingleTapModifier>()) {
        const auto [left, right] = DisabledApplicationOverlayRefreshTriggers::keyCodes(modifier);
        isModifierKey = isModifierKey || keyCode == left || keyCode == right;
      }
      if (!isModifierKey) grabs.keys.insert({keyCode, combo->modifiersCode});
    } else if (const auto* single = leaderKey.tapInfo()->hotKey.singleModifierInfo()) {
      const auto [left, right] = DisabledApplicationOverlayRefreshTriggers::keyCodes(single->singleTapModifier);
      grabs.loneTapKeys.insert(left);
      grabs.loneTapKeys.insert(right);
    }
  }
  // The whole keyboard while a sequence, a pending tap or a search may swallow
  // the next key, and while the release of a swallowed key is still to come.
  // Normal typing replay needs no hold for the keys it replays: an event the
  // tap could not hold reached the application in its place already.
  const auto& state = core.state;
  const auto* replay = state.getIf<Core::State::NormalTypingReplay>();
  bool releaseToSwallow = false;
  for (int keyCode : core.pendingReleaseSuppressedKeyCodes.values()) {
    if (!replay || !replay->pressedKeyCodes.contains(keyCode)) releaseToSwallow = true;
  }
  grabs.wholeKeyboard = state.is<Core::State::LeaderActive>() || state.is<Core::State::HintSearch>() ||
                        state.is<Core::State::PendingSingleModifierTapLeader>() || releaseToSwallow;
  return grabs;
}
