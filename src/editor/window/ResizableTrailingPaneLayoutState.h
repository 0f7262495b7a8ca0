#pragma once
// The arithmetic of a two-pane layout with a draggable divider: the trailing
// pane's width is clamped to its range and to what the leading pane leaves,
// follows a drag live, and is written back to its stored value once, when the
// drag ends. A stored width out of range is only clamped for display.
#include <optional>

namespace editor {

struct WidthRange {
  double lower = 0;
  double upper = 0;
  bool operator==(const WidthRange&) const = default;
};

class ResizableTrailingPaneLayoutState {
 public:
  static constexpr double kDividerWidth = 1;
  static constexpr double kDragStripWidth = 9;

  ResizableTrailingPaneLayoutState(WidthRange trailingWidthRange, double leadingMinWidth)
      : m_range(trailingWidthRange), m_leadingMinWidth(leadingMinWidth) {}

  WidthRange trailingWidthRange() const { return m_range; }
  double leadingMinWidth() const { return m_leadingMinWidth; }

  // The trailing pane's width in a container this wide: the live drag width
  // while dragging, else the stored width, clamped.
  double clampedTrailingWidth(double containerWidth, double storedWidth) const;
  // `width` clamped to the range and to the room the leading pane leaves;
  // the lower bound wins when there is no room.
  double clamp(double width, double containerWidth) const;

  // A drag on the divider moved by `translation` points from where it began
  // (negative: to the left, which widens the trailing pane).
  void dragChanged(double translation, double containerWidth, double storedWidth);
  // The width to store, when the drag changed anything; the drag state is
  // cleared either way.
  std::optional<double> dragEnded();

  bool isDragging() const { return m_liveDragWidth.has_value(); }
  std::optional<double> dragInitialWidth() const { return m_dragInitialWidth; }
  std::optional<double> liveDragWidth() const { return m_liveDragWidth; }

 private:
  WidthRange m_range;
  double m_leadingMinWidth;
  std::optional<double> m_dragInitialWidth;
  std::optional<double> m_liveDragWidth;
};

}  // namespace editor
