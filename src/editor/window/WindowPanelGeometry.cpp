/*
 * Works out the width of the trailing panel and the outline of the window. As in
 * ResizableTrailingPaneLayoutState, the first dragChanged fixes the starting width and later
 * translations count from there; dragEnded gives back the live width, if there is one, and clears
 * the drag.
 */
#include "editor/window/WindowPanelGeometry.h"

#include <algorithm>

namespace editor {

double WindowTrailingPanelGeometry::clampWidth(double proposed, double containerWidth) const {
  if (!m_range) return proposed;
  const double upper = std::min(containerWidth - m_insets.left() - m_insets.right() - minimumScrimWidth, m_range->upper);
  // With a range of 320 to 600 and insets of 10 on each side, a container of 700 caps the width at
  // 520; one of 480 leaves 300, so 320 is used.
  if (upper > m_range->lower) return std::min(std::max(proposed, m_range->lower), upper);
  return m_range->lower;
}

double WindowTrailingPanelGeometry::clampedWidth(double containerWidth, double storedWidth) const {
  return clampWidth(m_liveDragWidth.value_or(storedWidth), containerWidth);
}

void WindowTrailingPanelGeometry::dragChanged(double translation, double containerWidth, double storedWidth) {
  if (!m_dragInitialWidth) m_dragInitialWidth = clampedWidth(containerWidth, storedWidth);
  m_liveDragWidth = clampWidth(*m_dragInitialWidth - translation, containerWidth);
}

std::optional<double> WindowTrailingPanelGeometry::dragEnded() {
  const auto width = m_liveDragWidth;
  m_dragInitialWidth.reset();
  m_liveDragWidth.reset();
  return width;
}

QPainterPath bottomRoundedWindowShape(const QRectF& rect, double radius) {
  // A radius of 12 in a wide rectangle 16 high becomes 8; a negative one becomes 0, which gives
  // square corners.
  const double k = std::max(0.0, std::min({radius, rect.width() / 2, rect.height() / 2}));
  QPainterPath path;
  path.moveTo(rect.topLeft());
  path.lineTo(rect.topRight());
  path.lineTo(rect.right(), rect.bottom() - k);
  path.quadTo(rect.bottomRight(), QPointF(rect.right() - k, rect.bottom()));
  path.lineTo(rect.left() + k, rect.bottom());
  path.quadTo(rect.bottomLeft(), QPointF(rect.left(), rect.bottom() - k));
  path.closeSubpath();
  return path;
}

}  // namespace editor
