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
  // Keep the size and move inside; a window larger than the area ends at its
  // right and top edges.
  const int right = visible.x() + visible.width();
  const int x = std::min(right - frame.width(), std::max(frame.x(), visible.x()));
  const int y = std::max(visible.y(), std::min(frame.y(), visible.y() + visible.height() - frame.height()));
  return QRect(x, y, frame.width(), frame.height());
}

}  // namespace KeyBindingsWindowPlacement
