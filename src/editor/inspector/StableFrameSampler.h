#pragma once
// Decides when a control that a section jump focused may be clicked: once
// three measurements of its on-screen frame in a row agree (within half a
// point), so a control still sliding into view is not clicked where it was.
// At most 20 samples; a control that keeps moving is left focused, unclicked.
#include <QRectF>

namespace editor {

class StableFrameSampler {
 public:
  static constexpr int kMaximumSamples = 20;
  static constexpr double kSampleIntervalSeconds = 1.0 / 60.0;

  enum class Step { click, sampleAgain, giveUp };

  // `first` is the frame measured before the first sample.
  explicit StableFrameSampler(const QRectF& first) : m_previous(first) {}

  // One sample 1/60 s after the previous measurement.
  Step sample(const QRectF& frame);

  // Origin and size each differ by less than half a point.
  static bool framesMatch(const QRectF& a, const QRectF& b);

  int remainingSamples() const { return m_remaining; }

 private:
  QRectF m_previous;
  int m_stable = 0;
  int m_remaining = kMaximumSamples;
};

}  // namespace editor
