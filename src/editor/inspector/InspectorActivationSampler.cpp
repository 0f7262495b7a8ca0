/*
 * Decides from successive frame measurements whether a button has come to rest, counting agreeing
 * pairs against a limited number of samples.
 */
#include "editor/inspector/InspectorActivationSampler.h"

#include <cmath>

namespace editor {

bool InspectorActivationSampler::framesMatch(const QRectF& a, const QRectF& b) {
  return std::abs(a.x() - b.x()) < 0.5 && std::abs(a.y() - b.y()) < 0.5 && std::abs(a.width() - b.width()) < 0.5 &&
         std::abs(a.height() - b.height()) < 0.5;
}

// From y 100, samples 140, 140.2 and 140.4 give counts 0, 1 and 2, so the third clicks.
InspectorActivationSampler::Step InspectorActivationSampler::sample(const QRectF& frame) {
  --m_remainingSampleCount;
  if (framesMatch(m_previousFrame, frame)) {
    ++m_stableSampleCount;
    if (m_stableSampleCount >= 2) return Step::click;
  } else {
    m_stableSampleCount = 0;
  }
  m_previousFrame = frame;
  return m_remainingSampleCount > 0 ? Step::sampleAgain : Step::stop;
}

}  // namespace editor
