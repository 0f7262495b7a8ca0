#pragma once
// The arithmetic of the window's in-window panels: the width of the panel
// that slides in from the trailing edge (kept inside its range and leaving
// the scrim beside it some room), its live width while its edge is dragged,
// and the outline that rounds only the bottom corners of the window.
#include <QMarginsF>
#include <QPainterPath>
#include <QRectF>
#include <optional>

#include "editor/window/ResizableTrailingPaneLayoutState.h"

namespace editor {

class WindowTrailingPanelGeometry {
 public:
  static constexpr double minimumScrimWidth = 160;

  WindowTrailingPanelGeometry(std::optional<WidthRange> resizeRange, QMarginsF panelInsets)
      : m_range(resizeRange), m_insets(panelInsets) {}

  // `proposed` kept in the range and below what leaves the scrim its room;
  // the range's minimum wins in a narrow container. Without a range the
  // width is used unchanged.
  double clampWidth(double proposed, double containerWidth) const;
  // The live drag width while dragging, else the stored width, clamped.
  double clampedWidth(double containerWidth, double storedWidth) const;

  // A drag of the panel's leading edge moved `translation` px since it began
  // (to the left widens the panel).
  void dragChanged(double translation, double containerWidth, double storedWidth);
  // The width to store when the drag changed anything; the drag is over.
  std::optional<double> dragEnded();
  bool isDragging() const { return m_liveDragWidth.has_value(); }
  bool isResizable() const { return m_range.has_value(); }
  const QMarginsF& insets() const { return m_insets; }

 private:
  std::optional<WidthRange> m_range;
  QMarginsF m_insets;
  std::optional<double> m_dragInitialWidth;
  std::optional<double> m_liveDragWidth;
};

// The rectangle with square top corners and bottom corners rounded by
// `radius` (at most half the width and half the height).
QPainterPath bottomRoundedWindowShape(const QRectF& rect, double radius);

}  // namespace editor
