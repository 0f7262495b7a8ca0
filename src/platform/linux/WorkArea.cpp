/*
 * Turns the struts that panels set on their windows into the part of a monitor left for other
 * windows. The raw property values become a Strut, either with its own spans or with spans along
 * whole root edges. usableArea then moves the monitor's edges inwards past each strip that
 * overlaps it, in server pixels. deviceIndependentRect converts such a rectangle to Qt's
 * coordinates, and nothing here keeps state between calls.
 */
#include "platform/linux/WorkArea.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::linux_x11 {

namespace {
// Property items are unsigned; a broken client's huge values must not wrap.
int clamped(unsigned long value) {
  // Half the int range leaves headroom for sums and differences with screen coordinates.
  return int(std::min<unsigned long>(value, std::numeric_limits<int>::max() / 2));
}

// Whether the inclusive span [start, end] meets [from, from + length).
bool spanMeets(int start, int end, int from, int length) { return start < from + length && end >= from; }

// The four widths both properties begin with.
Strut widths(const std::vector<unsigned long>& v) {
  Strut s;
  s.left = clamped(v[0]);
  s.right = clamped(v[1]);
  s.top = clamped(v[2]);
  s.bottom = clamped(v[3]);
  return s;
}
}  // namespace

std::optional<Strut> Strut::fromPartial(const std::vector<unsigned long>& v) {
  if (v.size() < 12) return std::nullopt;
  Strut s = widths(v);
  s.leftStartY = clamped(v[4]);
  s.leftEndY = clamped(v[5]);
  s.rightStartY = clamped(v[6]);
  s.rightEndY = clamped(v[7]);
  s.topStartX = clamped(v[8]);
  s.topEndX = clamped(v[9]);
  s.bottomStartX = clamped(v[10]);
  s.bottomEndX = clamped(v[11]);
  return s;
}

std::optional<Strut> Strut::fromFull(const std::vector<unsigned long>& v, const QSize& root) {
  if (v.size() < 4) return std::nullopt;
  Strut s = widths(v);
  // Ends are inclusive and starts stay 0: a root 1080 high gives the span 0 to 1079.
  s.leftEndY = s.rightEndY = root.height() - 1;
  s.topEndX = s.bottomEndX = root.width() - 1;
  return s;
}

QRect usableArea(const QRect& monitor, const QSize& root, const std::vector<Strut>& struts) {
  int left = monitor.left();
  int top = monitor.top();
  int right = monitor.x() + monitor.width();    // exclusive
  int bottom = monitor.y() + monitor.height();  // exclusive
  // Tests use the monitor's own edges, not the narrowed ones, so the order of struts is
  // irrelevant. Strips on one edge don't add up: tops of 30 and 50 leave 50.
  for (const Strut& s : struts) {
    // Each strip is [edge, edge + width) across its span; it takes from the
    // monitor only where the two overlap.
    if (s.top > 0 && monitor.top() < s.top && spanMeets(s.topStartX, s.topEndX, monitor.x(), monitor.width()))
      top = std::max(top, s.top);
    // Counted from the root's bottom, not the monitor's: with a root 2160 high and a strut of 40
    // the edge is 2120, so a monitor ending at 1080 loses nothing.
    const int bottomEdge = root.height() - s.bottom;
    if (s.bottom > 0 && monitor.y() + monitor.height() > bottomEdge &&
        spanMeets(s.bottomStartX, s.bottomEndX, monitor.x(), monitor.width()))
      bottom = std::min(bottom, bottomEdge);
    if (s.left > 0 && monitor.left() < s.left && spanMeets(s.leftStartY, s.leftEndY, monitor.y(), monitor.height()))
      left = std::max(left, s.left);
    const int rightEdge = root.width() - s.right;
    if (s.right > 0 && monitor.x() + monitor.width() > rightEdge &&
        spanMeets(s.rightStartY, s.rightEndY, monitor.y(), monitor.height()))
      right = std::min(right, rightEdge);
  }
  if (left >= right || top >= bottom) return monitor;
  return QRect(left, top, right - left, bottom - top);
}

QRect deviceIndependentRect(const QRect& serverRect, const QPoint& monitorOrigin, double devicePixelRatio) {
  const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
  // Quotients that are whole up to rounding (30 / 1.1) stay whole.
  constexpr double kSlack = 1e-6;
  // At ratio 1.5 and origin 0, a left edge of 31 (20.67) becomes 21 and a right edge of 1049
  // (699.33) becomes 699.
  const auto inward = [&](int from, int origin, bool roundUp) {
    const double scaled = (from - origin) / ratio;
    return origin + int(roundUp ? std::ceil(scaled - kSlack) : std::floor(scaled + kSlack));
  };
  const int left = inward(serverRect.x(), monitorOrigin.x(), true);
  const int top = inward(serverRect.y(), monitorOrigin.y(), true);
  const int right = inward(serverRect.x() + serverRect.width(), monitorOrigin.x(), false);    // exclusive
  const int bottom = inward(serverRect.y() + serverRect.height(), monitorOrigin.y(), false);  // exclusive
  // Inward rounding can make the edges of a thin area cross: 1 to 2 at ratio 3 gives left 1 and
  // right 0, so the width is held at 0.
  return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

}  // namespace platform::linux_x11
