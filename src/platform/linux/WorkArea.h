#pragma once
// The usable area of each monitor as desktops define it: the monitor less the
// strips that panels and docks reserve along the edges of the root window
// (their struts). Pure arithmetic, in the server's pixels.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

namespace platform::linux_x11 {

// A window's reservation along the root window's edges: each width counts
// from its edge inwards, over the span [start, end] (inclusive) along it.
struct Strut {
  int left = 0, right = 0, top = 0, bottom = 0;
  int leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
  int topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;
  bool operator==(const Strut&) const = default;

  // From the twelve values of _NET_WM_STRUT_PARTIAL; nothing from fewer.
  static std::optional<Strut> fromPartial(const std::vector<unsigned long>& values);
  // From the four values of _NET_WM_STRUT, which reserve along whole edges.
  static std::optional<Strut> fromFull(const std::vector<unsigned long>& values, const QSize& root);
};

// The monitor less every strip that overlaps it. A monitor the struts would
// cover completely keeps its whole frame: a layout needs somewhere to go.
QRect usableArea(const QRect& monitor, const QSize& root, const std::vector<Strut>& struts);

// A rectangle on a monitor, from the server's pixels to Qt's coordinates
// (device-independent pixels): Qt keeps the monitor's top-left corner where
// the server has it and divides the distances from it by the monitor's
// device pixel ratio. A pixel cut in two is left out, so that the area never
// reaches into a reserved strip.
QRect deviceIndependentRect(const QRect& serverRect, const QPoint& monitorOrigin, double devicePixelRatio);

}  // namespace platform::linux_x11
