#pragma once
// The wait before a section's focused button is clicked: its frame on screen
// is measured every 1/60 s, and it is clicked once three measurements in a row
// agree within half a point (it stopped scrolling into view). After twenty
// samples without that it stays focused and is not clicked.
#include <QRectF>

namespace editor {

class InspectorActivationSampler {
 public:
  static constexpr double kSampleInterval = 1.0 / 60.0;  // seconds between samples
  static constexpr int kMaximumSamples = 20;

  enum class Step { click, sampleAgain, stop };

  // Minimum x and y, width and height each differ by less than 0.5 point.
  static bool framesMatch(const QRectF& a, const QRectF& b);

  // Starts from the frame measured before the first sample.
  explicit InspectorActivationSampler(const QRectF& firstFrame) : m_previousFrame(firstFrame) {}

  // One sample 1/60 s after the previous measurement.
  Step sample(const QRectF& frame);

  int stableSampleCount() const { return m_stableSampleCount; }
  int remainingSampleCount() const { return m_remainingSampleCount; }

 private:
  QRectF m_previousFrame;
  int m_stableSampleCount = 0;
  int m_remainingSampleCount = kMaximumSamples;
};

}  // namespace editor
