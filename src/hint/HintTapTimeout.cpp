/*
 * Turns the tap leader's countdown and the hover state into the presentation the view gets, and
 * holds a timeout that comes due under the pointer. A countdown is noted first; the timeout is
 * then offered with its generation, and a held one runs when the pointer leaves. The generation
 * ties these steps together, so a timeout from another countdown is refused or dropped.
 */
#include "hint/HintTapTimeout.h"

#include <algorithm>

double HintTapTimeoutPresentation::progress(const QDateTime& now) const {
  if (countdown.duration <= 0) return 0;
  // With a duration of 2 s and 500 ms left this gives 0.25. Past the end `left` is negative and
  // the clamp yields 0.
  const double left = now.msecsTo(countdown.endDate) / 1000.0;
  return std::clamp(left / countdown.duration, 0.0, 1.0);
}

namespace HintCountdownLook {

double listOpacity(const std::optional<HintTapTimeoutPresentation>& presentation, double progress) {
  if (!presentation || presentation->emphasis == HintTapTimeoutPresentation::Emphasis::subdued) return 1;
  // Half way through, at progress 0.5, the opacity is 0.775.
  return 0.55 + (1 - 0.55) * progress;
}

double barOpacity(HintTapTimeoutPresentation::Emphasis emphasis) {
  return emphasis == HintTapTimeoutPresentation::Emphasis::normal ? 0.4 : 0.18;
}

bool isTicking(const std::optional<HintTapTimeoutPresentation>& presentation) {
  return presentation && !presentation->isExpired;
}

}  // namespace HintCountdownLook

std::optional<HintTapTimeoutPresentation> HintTapTimeoutPresentationState::presentation() const {
  if (!currentCountdown) return std::nullopt;
  return HintTapTimeoutPresentation{
      *currentCountdown,
      isHovered ? HintTapTimeoutPresentation::Emphasis::subdued : HintTapTimeoutPresentation::Emphasis::normal,
      deferredGeneration && *deferredGeneration == currentCountdown->generation};
}

void HintTapTimeoutTracker::noteTapLeaderTimeoutScheduled(const HintTapTimeoutCountdown& countdown) {
  if (m_d.isSearchMode && m_d.isSearchMode()) {
    clearTapLeaderTimeoutPresentation();
    return;
  }
  // Noting the held generation again keeps the hold; another generation drops it together with its
  // continuation.
  const bool drop = m_state.deferredGeneration && *m_state.deferredGeneration != countdown.generation;
  m_state.currentCountdown = countdown;
  if (!m_state.deferredGeneration || *m_state.deferredGeneration != countdown.generation)
    m_state.deferredGeneration.reset();
  if (drop) m_deferred.reset();
  updateTapTimeoutCountdownPresentation();
}

bool HintTapTimeoutTracker::deferTapLeaderTimeoutIfHovered(qint64 generation, std::function<void()> timeout) {
  // Asks where the pointer is now instead of relying on the last enter or leave event. The answer
  // is published even when the timeout is refused.
  const bool hovered = m_d.isPointerOverVisiblePanel && m_d.isPointerOverVisiblePanel();
  m_state.isHovered = hovered;
  updateTapTimeoutCountdownPresentation();
  if (!hovered || !m_state.currentCountdown || m_state.currentCountdown->generation != generation) return false;
  m_state.deferredGeneration = generation;
  m_deferred = Deferred{generation, std::move(timeout)};
  updateTapTimeoutCountdownPresentation();
  return true;
}

bool HintTapTimeoutTracker::runDeferredTapLeaderTimeoutIfNeeded() {
  // Both halves of the hold are taken out before the continuation runs, so a call back into the
  // tracker finds nothing held and cannot run it twice.
  const auto generation = std::exchange(m_state.deferredGeneration, std::nullopt);
  auto deferred = std::exchange(m_deferred, std::nullopt);
  if (!generation || !deferred || deferred->generation != *generation) return false;
  if (deferred->timeout) deferred->timeout();
  return true;
}

void HintTapTimeoutTracker::clearTapLeaderTimeoutPresentation() {
  m_state = {};
  m_deferred.reset();
  if (m_d.present) m_d.present(std::nullopt);
}

void HintTapTimeoutTracker::updateTapTimeoutCountdownPresentation() {
  if (!m_d.present) return;
  if (m_d.isSearchMode && m_d.isSearchMode()) {
    m_d.present(std::nullopt);
  } else {
    m_d.present(m_state.presentation());
  }
}

void HintTapTimeoutTracker::mouseEntered() {
  m_state.isHovered = true;
  updateTapTimeoutCountdownPresentation();
}

void HintTapTimeoutTracker::mouseExited() {
  m_state.isHovered = false;
  // After a held timeout ran, the engine's hide request clears the countdown.
  if (!runDeferredTapLeaderTimeoutIfNeeded()) updateTapTimeoutCountdownPresentation();
}
