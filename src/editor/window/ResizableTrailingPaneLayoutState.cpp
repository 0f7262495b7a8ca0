/*
 * Keeps the trailing pane's width within its limits and tracks a drag: the first dragChanged fixes
 * the starting width, later ones set the live width from it, and dragEnded hands that back and
 * clears both.
 */
#include "editor/window/ResizableTrailingPaneLayoutState.h"

#include <algorithm>

namespace editor {

double ResizableTrailingPaneLayoutState::clamp(double width, double containerWidth) const {
  const double largest = std::min(containerWidth - m_leadingMinWidth - kDividerWidth, m_range.upper);
  // With a range of 200 to 500 and a leading minimum of 400, a container of 600 leaves 199, so 200
  // is returned.
  if (largest <= m_range.lower) return m_range.lower;
  return std::min(std::max(width, m_range.lower), largest);
}

double ResizableTrailingPaneLayoutState::clampedTrailingWidth(double containerWidth, double storedWidth) const {
  return clamp(m_liveDragWidth.value_or(storedWidth), containerWidth);
}

void ResizableTrailingPaneLayoutState::dragChanged(double translation, double containerWidth, double storedWidth) {
  if (!m_dragInitialWidth) m_dragInitialWidth = clampedTrailingWidth(containerWidth, storedWidth);
  m_liveDragWidth = clamp(*m_dragInitialWidth - translation, containerWidth);
}

std::optional<double> ResizableTrailingPaneLayoutState::dragEnded() {
  const std::optional<double> width = m_liveDragWidth;
  m_dragInitialWidth.reset();
  m_liveDragWidth.reset();
  return width;
}

}  // namespace editor
