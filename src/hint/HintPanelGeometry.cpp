/*
 * Converts a panel frame to screen-relative ratios and back, reads and writes those ratios as
 * JSON, and does the rectangle arithmetic for choosing a screen, sizing, clamping and edge
 * dragging. Y grows downwards, yet topYRatio is measured up from the bottom of the visible area,
 * so fromFrame and frameForLayout both subtract from its bottom edge and must change together.
 * Measured and parsed numbers go through the make functions, which bring them into range before
 * any frame is computed. The functions keep no state between calls.
 */
#include "hint/HintPanelGeometry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>

using namespace HintPanelMetrics;

namespace {

// The finite check has to come first, because std::clamp hands NaN straight back. An infinite
// value therefore becomes the fallback, while a finite 1.7 becomes 1.
double sanitizedRatio(double value, double fallback) {
  if (!std::isfinite(value)) value = fallback;
  return std::clamp(value, 0.0, 1.0);
}

// The three members as numbers, when the data is an object holding them all.
std::optional<std::array<double, 3>> numbers(const QByteArray& data, const char* a, const char* b, const char* c) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  std::array<double, 3> out{};
  const char* names[] = {a, b, c};
  for (size_t i = 0; i < 3; ++i) {
    const QJsonValue value = object.value(QLatin1String(names[i]));
    // A missing member and a number written as a string both fail here, and one failure rejects
    // the whole object; extra members are ignored.
    if (!value.isDouble()) return std::nullopt;
    out[i] = value.toDouble();
  }
  return out;
}

// Testing for emptiness first keeps two negative sides from multiplying into a positive area.
double area(const QRectF& r) { return r.isEmpty() ? 0 : r.width() * r.height(); }

}  // namespace

HintWindowRelativeLayout HintWindowRelativeLayout::make(double centerXRatio, double topYRatio, double preferredWidth) {
  HintWindowRelativeLayout layout;
  layout.centerXRatio = sanitizedRatio(centerXRatio, 0.5);
  layout.topYRatio = sanitizedRatio(topYRatio, 0.85);
  // There is no upper limit here; frameForLayout narrows the width to the screen at hand.
  layout.preferredWidth = std::isfinite(preferredWidth) && preferredWidth > 0 ? preferredWidth : kDefaultWidth;
  return layout;
}

HintWindowRelativeLayout HintWindowRelativeLayout::fromFrame(const QRectF& frame, const QRectF& visibleFrame) {
  if (!(visibleFrame.width() > 0 && visibleFrame.height() > 0)) return {};
  // In a 1000 x 800 area at the origin, a frame at (300, 80) of width 400 gives 500 / 1000 = 0.5
  // and (800 - 80) / 800 = 0.9. The height is not kept, since frameForLayout is given one.
  return make((frame.center().x() - visibleFrame.left()) / visibleFrame.width(),
              (visibleFrame.bottom() - frame.top()) / visibleFrame.height(), frame.width());
}

QByteArray HintWindowRelativeLayout::toJSON() const {
  return QJsonDocument(QJsonObject{{QStringLiteral("centerXRatio"), centerXRatio},
                                   {QStringLiteral("topYRatio"), topYRatio},
                                   {QStringLiteral("preferredWidth"), preferredWidth}})
      .toJson(QJsonDocument::Compact);
}

std::optional<HintWindowRelativeLayout> HintWindowRelativeLayout::fromJSON(const QByteArray& data) {
  const auto n = numbers(data, "centerXRatio", "topYRatio", "preferredWidth");
  // Unreadable data gives no layout at all, whereas readable numbers out of range are repaired by
  // make.
  if (!n) return std::nullopt;
  return make((*n)[0], (*n)[1], (*n)[2]);
}

LegacyHintWindowRelativeLayout LegacyHintWindowRelativeLayout::make(double centerXRatio, double centerYRatio,
                                                                    double widthRatio) {
  return {sanitizedRatio(centerXRatio, 0.5), sanitizedRatio(centerYRatio, 0.72), sanitizedRatio(widthRatio, 0.25)};
}

std::optional<LegacyHintWindowRelativeLayout> LegacyHintWindowRelativeLayout::fromJSON(const QByteArray& data) {
  const auto n = numbers(data, "centerXRatio", "centerYRatio", "widthRatio");
  if (!n) return std::nullopt;
  return make((*n)[0], (*n)[1], (*n)[2]);
}

namespace HintPanelGeometry {

// Only the first four pieces count, so "10 20 300 200 0 0" gives x 10, y 20, width 300, height
// 200. If one of those four is not a number, later pieces do not fill the gap and the result is
// empty. A zero height is accepted, a zero width is not.
std::optional<QRectF> legacyAutosaveFrame(const QString& text) {
  const QStringList pieces = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  std::vector<double> values;
  for (qsizetype i = 0; i < std::min<qsizetype>(4, pieces.size()); ++i) {
    bool ok = false;
    const double value = pieces[i].toDouble(&ok);
    if (ok) values.push_back(value);
  }
  if (values.size() != 4 || !(values[2] > 0) || !(values[3] >= 0)) return std::nullopt;
  return QRectF(values[0], values[1], values[2], values[3]);
}

QRectF flippedFromBottomLeft(const QRectF& frame, double primaryScreenHeight) {
  // The incoming y is the bottom edge measured upwards: on a screen 1080 high, y 100 with height
  // 200 puts the top at 780.
  return QRectF(frame.x(), primaryScreenHeight - frame.y() - frame.height(), frame.width(), frame.height());
}

std::optional<size_t> screenContaining(const QRectF& rect, const std::vector<QRectF>& screenFrames,
                                       std::optional<size_t> mainScreen) {
  // The centre decides before any overlap does; on a border shared by two screens, the earlier one
  // in the list wins.
  for (size_t i = 0; i < screenFrames.size(); ++i) {
    if (screenFrames[i].contains(rect.center())) return i;
  }
  std::optional<size_t> best;
  double bestArea = 0;
  for (size_t i = 0; i < screenFrames.size(); ++i) {
    const double overlap = area(screenFrames[i].intersected(rect));
    // The strict comparison gives ties to the earlier screen and leaves `best` unset when nothing
    // overlaps, so that mainScreen, possibly empty too, is the answer.
    if (overlap > bestArea) {
      bestArea = overlap;
      best = i;
    }
  }
  return best ? best : mainScreen;
}

QRectF frameForLayout(const HintWindowRelativeLayout& layout, const QRectF& visibleFrame, double wantedHeight,
                      double minimumWidth) {
  const QRectF inner = visibleFrame.adjusted(kScreenMargin, kScreenMargin, -kScreenMargin, -kScreenMargin);
  if (inner.width() <= 0 || inner.height() <= 0) return visibleFrame;
  // The minimum width gives way on a screen too narrow for it, so the panel never exceeds the
  // inner area.
  const double lowestWidth = std::min(inner.width(), minimumWidth);
  const double width = std::min(inner.width(), std::max(layout.preferredWidth, lowestWidth));
  const double height = std::min(inner.height(), std::max(wantedHeight, 0.0));
  double x = visibleFrame.left() + layout.centerXRatio * visibleFrame.width() - width / 2;
  double top = visibleFrame.bottom() - layout.topYRatio * visibleFrame.height();
  // Width and height were limited first, so the upper bound cannot fall below the lower one. A
  // panel too tall for its stored top is moved up, not cut.
  x = std::min(std::max(x, inner.left()), inner.right() - width);
  top = std::min(std::max(top, inner.top()), inner.bottom() - height);
  return QRectF(x, top, width, height);
}

QRectF clampedFrame(const QRectF& frame, const QRectF& visibleFrame) {
  const double left = visibleFrame.left() + kScreenMargin;
  const double right = visibleFrame.right() - kScreenMargin;
  const double top = visibleFrame.top() + kScreenMargin;
  const double bottom = visibleFrame.bottom() - kScreenMargin;
  // Shrinking comes before moving, so that the position limits can then keep both opposite edges
  // inside the margins.
  const double width = std::min(frame.width(), right - left);
  const double height = std::min(frame.height(), bottom - top);
  const double x = std::min(std::max(frame.x(), left), right - width);
  const double y = std::min(std::max(frame.y(), top), bottom - height);
  return QRectF(x, y, width, height);
}

QRectF resizedFrameKeepingTop(const QRectF& frame, double width, double height) {
  // Half the change goes to each side, keeping the centre in place to within half a point. From x
  // 100 and width 400 to width 301, the shift of 49.5 rounds to 50 and x becomes 150.
  const double halfDifference = (frame.width() - width) / 2;
  return QRectF(frame.x() + std::round(halfDifference), frame.y(), width, height);
}

ListHeight listHeight(const ListContent& content, double visibleHeight, bool searchMode) {
  const double desired = kRowHeight * content.rows + kListInset + kSecondLineHeight * content.secondLineRows +
                         kSeparatorHeight * content.separators +
                         (content.debugHeight > 0 ? content.debugHeight + kDebugSpacing : 0);
  // The minimum list space wins even when the chrome and allowance use up the visible height.
  const double available =
      std::max(visibleHeight - chromeHeight(searchMode) - kScreenAllowance, kMinimumListSpace);
  // The second value is true only when the content is taller than its space; an exact fit does not
  // count.
  return {std::min(available, desired), desired > available};
}

// Unlike screenContaining, this ignores the centre and falls back to the first screen when none
// overlaps; it is empty only for an empty list.
std::optional<size_t> screenWithLargestOverlap(const QRectF& rect, const std::vector<QRectF>& screenFrames) {
  if (screenFrames.empty()) return std::nullopt;
  size_t best = 0;
  double bestArea = area(screenFrames[0].intersected(rect));
  for (size_t i = 1; i < screenFrames.size(); ++i) {
    const double overlap = area(screenFrames[i].intersected(rect));
    if (overlap > bestArea) {
      bestArea = overlap;
      best = i;
    }
  }
  return best;
}

std::optional<ResizeEdge> resizeEdge(const QPointF& point, const QSizeF& bounds) {
  if (point.x() < 0 || point.y() < 0 || point.x() > bounds.width() || point.y() > bounds.height()) return std::nullopt;
  // The left edge is tested first, so it wins where a very narrow panel makes both bands overlap.
  if (point.x() <= kResizeEdgeWidth) return ResizeEdge::left;
  if (point.x() >= bounds.width() - kResizeEdgeWidth) return ResizeEdge::right;
  return std::nullopt;
}

// `offset` is the whole horizontal travel since initialFrame was taken, positive to the right, not
// the step since the last event.
QRectF draggedFrame(ResizeEdge edge, const QRectF& initialFrame, double offset, double minimumWidth) {
  if (edge == ResizeEdge::right) {
    return QRectF(initialFrame.x(), initialFrame.y(), std::max(initialFrame.width() + offset, minimumWidth),
                  initialFrame.height());
  }
  // The right edge stays fixed, so x follows from the limited width. With x 100, width 400, offset
  // 150 and minimum 300, the width stops at 300 and x at 200.
  const double width = std::max(initialFrame.width() - offset, minimumWidth);
  return QRectF(initialFrame.right() - width, initialFrame.y(), width, initialFrame.height());
}

}  // namespace HintPanelGeometry
