/*
 * Compares each measured frame with the one before it and counts matches in a row until the
 * control may be clicked or the samples run out.
 */
#include "editor/inspector/StableFrameSampler.h"

#include <cmath>

namespace editor {

bool StableFrameSampler::framesMatch(const QRectF& a, const QRectF& b) {
  return std::abs(a.x() - b.x()) < 0.5 && std::abs(a.y() - b.y()) < 0.5 && std::abs(a.width() - b.width()) < 0.5 &&
         std::abs(a.height() - b.height()) < 0.5;
}

StableFrameSampler::Step StableFrameSampler::sample(const QRectF& frame) {
  if (m_remaining <= 0) return Step::giveUp;
  --m_remaining;
  if (framesMatch(m_previous, frame)) {
    ++m_stable;
    // Two matches mean three agreeing frames: x of 10, 10.2, 10.3 clicks on the second sample.
    // Tested before the budget, so the last sample can still click.
    if (m_stable >= 2) return Step::click;
  } else {
    m_stable = 0;
  }
  m_previous = frame;
  return m_remaining > 0 ? Step::sampleAgain : Step::giveUp;
}

}  // namespace editor
