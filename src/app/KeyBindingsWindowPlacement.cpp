#include "app/KeyBindingsWindowPlacement.h"

#include <algorithm>

namespace KeyBindingsWindowPlacement {

std::optional<QRect> frameForDisplay(const QRect& visible, const QRect& frame, bool isRunningUITests) {
  if (isRunningUITests) {
    // Every UI-test run sees the window at one place, at least 852 x 568 where the screen allows.
    const int width = std::min(std::max(visible.width() - 160, 320), std::max(frame.width(), 852));
    const int height = std::min(std::max(visible.height() - 160, 320), std::max(frame.height(), 568));
    const int x = visible.x() + visible.width() / 2 - width / 2;
    const int y = visible.y() + 80;  // 80 below the top of the usable area
    return QRect(x, y, width, height);
  }
  if (visible.contains(frame)) return std::nullopt;
  // Shrink only what does not fit, then move inside just enough.
  const QSize size = frame.size().boundedTo(visible.size());
  const int x = std::clamp(frame.x(), visible.x(), visible.x() + visible.width() - size.width());
  const int y = std::clamp(frame.y(), visible.y(), visible.y() + visible.height() - size.height());
  return QRect(QPoint(x, y), size);
}

QSize minimumFrameForDisplay(const QRect& visible, const QSize& minimumFrame) {
  return minimumFrame.boundedTo(visible.size());
}

}  // namespace KeyBindingsWindowPlacement
