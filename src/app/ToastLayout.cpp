/*
 * Stacks toast rectangles upwards from the bottom edge by walking the sizes from newest to oldest.
 */
#include "app/ToastLayout.h"

#include <algorithm>

namespace ToastLayout {

std::vector<QRect> targetFrames(const QRect& visibleArea, const std::vector<QSize>& sizesOldestFirst) {
  std::vector<QRect> frames(sizesOldestFirst.size());
  int bottom = visibleArea.y() + visibleArea.height() - kScreenEdgeInset;
  for (size_t i = sizesOldestFirst.size(); i-- > 0;) {
    const QSize size = sizesOldestFirst[i];
    // A toast too wide for the area keeps its left inset and runs over on the right instead.
    const int x = std::max(visibleArea.x() + kScreenEdgeInset,
                           visibleArea.x() + visibleArea.width() - size.width() - kScreenEdgeInset);
    const int y = bottom - size.height();
    frames[i] = QRect(x, y, size.width(), size.height());
    bottom = y - kSpacing;
  }
  return frames;
}

}  // namespace ToastLayout
