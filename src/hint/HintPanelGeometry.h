#pragma once
// The hint panel's geometry, screen-free: the remembered placement relative to
// a screen's usable area, the list height the rows need, resizing around the
// top edge, clamping into the usable area and the width-only edge drag. All
// rectangles are in Qt's global coordinates (origin top left, y down).
#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

// The panel's sizes in points: the controller sizes the window with them and
// the painter lays its content out with them.
namespace HintPanelMetrics {
inline constexpr double kHeaderHeight = 30;
inline constexpr double kLineHeight = 1;  // a separator line
inline constexpr double kLegendHeight = 26;  // the search legend
inline constexpr double kChromeHeight = kHeaderHeight + kLineHeight;  // header and separator
// plus the legend and its separator
inline constexpr double kSearchChromeHeight = kChromeHeight + kLineHeight + kLegendHeight;
inline constexpr double kRowHeight = 26;
inline constexpr double kListInset = 12;  // above and below the list, half each
inline constexpr double kSecondLineHeight = 18;
inline constexpr double kSeparatorHeight = 13;
inline constexpr double kDebugSpacing = 1;
inline constexpr double kHorizontalMargin = 12;  // left and right of the content
inline constexpr double kDebugWidthInset = 2 * kHorizontalMargin;
inline constexpr double kScreenAllowance = 96;
inline constexpr double kMinimumListSpace = 160;
inline constexpr double kScreenMargin = 8;
inline constexpr double kHeightTolerance = 0.5;
inline constexpr double kMinimumWidth = 320;
inline constexpr double kMinimumHeight = 191;
inline constexpr double kResizeEdgeWidth = 8;
inline constexpr double kDefaultWidth = 480;

inline double chromeHeight(bool searchMode) { return searchMode ? kSearchChromeHeight : kChromeHeight; }
}  // namespace HintPanelMetrics

// Where the panel goes on a screen: its horizontal centre and top edge as
// fractions of the usable area (the top measured up from its bottom edge),
// and its width in points.
struct HintWindowRelativeLayout {
  double centerXRatio = 0.5;
  double topYRatio = 0.85;
  double preferredWidth = HintPanelMetrics::kDefaultWidth;

  // Non-finite ratios take their defaults and are clamped into 0…1; a width
  // that is not finite and positive becomes 480.
  static HintWindowRelativeLayout make(double centerXRatio, double topYRatio, double preferredWidth);
  // The layout of a frame on a usable area (the default without an area).
  static HintWindowRelativeLayout fromFrame(const QRectF& frame, const QRectF& visibleFrame);

  // Compact JSON with the three number members.
  QByteArray toJSON() const;
  // Nothing unless all three members are numbers; the values are sanitised.
  static std::optional<HintWindowRelativeLayout> fromJSON(const QByteArray& data);

  bool operator==(const HintWindowRelativeLayout&) const = default;
};

// An older record under the same key: centre and width as fractions.
struct LegacyHintWindowRelativeLayout {
  double centerXRatio = 0.5;
  double centerYRatio = 0.72;
  double widthRatio = 0.25;
  static LegacyHintWindowRelativeLayout make(double centerXRatio, double centerYRatio, double widthRatio);
  static std::optional<LegacyHintWindowRelativeLayout> fromJSON(const QByteArray& data);
};

namespace HintPanelGeometry {

// An older frame-autosave text "x y w h ...": the first four pieces as numbers,
// bottom-left origin. Nothing unless there are four numbers, w > 0 and h >= 0.
std::optional<QRectF> legacyAutosaveFrame(const QString& text);
// The autosaved frame in Qt coordinates, given the height of the primary screen
// (the old coordinates start at its bottom left).
QRectF flippedFromBottomLeft(const QRectF& frame, double primaryScreenHeight);

// Index of the screen an old frame belongs to: the first whose frame holds its
// centre, else the largest overlap (earlier wins ties), else `mainScreen`.
std::optional<size_t> screenContaining(const QRectF& rect, const std::vector<QRectF>& screenFrames,
                                       std::optional<size_t> mainScreen);

// The panel's frame for a layout on a usable area, for a wanted height.
QRectF frameForLayout(const HintWindowRelativeLayout& layout, const QRectF& visibleFrame, double wantedHeight,
                      double minimumWidth = HintPanelMetrics::kMinimumWidth);

// Inside the usable area with an 8-point margin, cut to it when larger.
QRectF clampedFrame(const QRectF& frame, const QRectF& visibleFrame);

// The frame after a content resize to (width, height): centred on the old
// centre (half differences rounded away from zero), the top edge kept.
QRectF resizedFrameKeepingTop(const QRectF& frame, double width, double height);

struct ListHeight {
  double scrollContentHeight = 0;
  bool contentScrolls = false;
};
struct ListContent {
  int rows = 0;
  int secondLineRows = 0;
  int separators = 0;
  double debugHeight = 0;  // the debug block's estimate, 0 without one
};
// The list's height on a screen with `visibleHeight` usable points.
ListHeight listHeight(const ListContent& content, double visibleHeight, bool searchMode);

// The visible frame that matters for a rectangle: the screen with the largest
// overlap, the first on ties (also when nothing overlaps); nothing without screens.
std::optional<size_t> screenWithLargestOverlap(const QRectF& rect, const std::vector<QRectF>& screenFrames);

enum class ResizeEdge { left, right };
// The edge under a point of the content (8 points wide on either side).
std::optional<ResizeEdge> resizeEdge(const QPointF& point, const QSizeF& bounds);
// The frame while an edge is dragged by `offset` points: the other edge stays.
QRectF draggedFrame(ResizeEdge edge, const QRectF& initialFrame, double offset,
                    double minimumWidth = HintPanelMetrics::kMinimumWidth);

}  // namespace HintPanelGeometry
