/*
 * Turns a window layout into an identifier, a localized title or a target rectangle. The functions
 * share no state. Half and third sizes are rounded down before they are placed, so units lost to
 * rounding stay as gaps inside the given frame.
 */
#include "model/WindowLayout.h"

#include <QCoreApplication>
#include <cmath>

#include "model/ModelTranslation.h"

QString windowLayoutId(WindowLayoutKind layout) { return rawValue(layout); }

QString description(WindowLayoutKind layout) {
  const char* title = "";
  switch (layout) {
    // The macro only marks the literal for extraction; the English text stays in title until the
    // lookup after the switch.
    case WindowLayoutKind::leftHalf: title = QT_TRANSLATE_NOOP("model", "Left Half"); break;
    case WindowLayoutKind::rightHalf: title = QT_TRANSLATE_NOOP("model", "Right Half"); break;
    case WindowLayoutKind::topHalf: title = QT_TRANSLATE_NOOP("model", "Top Half"); break;
    case WindowLayoutKind::bottomHalf: title = QT_TRANSLATE_NOOP("model", "Bottom Half"); break;
    case WindowLayoutKind::maximize: title = QT_TRANSLATE_NOOP("model", "Maximize"); break;
    case WindowLayoutKind::center: title = QT_TRANSLATE_NOOP("model", "Center"); break;
    case WindowLayoutKind::leftThird: title = QT_TRANSLATE_NOOP("model", "Left Third"); break;
    case WindowLayoutKind::centerThird: title = QT_TRANSLATE_NOOP("model", "Center Third"); break;
    case WindowLayoutKind::rightThird: title = QT_TRANSLATE_NOOP("model", "Right Third"); break;
    case WindowLayoutKind::leftTwoThirds: title = QT_TRANSLATE_NOOP("model", "Left Two Thirds"); break;
    case WindowLayoutKind::rightTwoThirds: title = QT_TRANSLATE_NOOP("model", "Right Two Thirds"); break;
  }
  return ModelTranslation::tr(title);
}

QRectF targetFrame(WindowLayoutKind layout, const QRectF& r) {
  const double minX = r.x();
  const double minY = r.y();
  const double w = r.width();
  const double h = r.height();
  const double maxX = minX + w;
  const double maxY = minY + h;
  const double halfWidth = std::floor(w * 0.5);
  const double third = std::floor(w / 3.0);
  // For w = 1001 the third is 333 and this gives 666, where rounding 667.33 down would give 667.
  const double twoThirds = third * 2;  // twice the rounded third
  const double halfHeight = std::floor(h * 0.5);

  switch (layout) {
    case WindowLayoutKind::leftHalf: return {minX, minY, halfWidth, h};
    // Starting from maxX keeps the right edge flush: with minX = 0 and w = 1001 it spans 501 to
    // 1001, one unit after the left half ends.
    case WindowLayoutKind::rightHalf: return {maxX - halfWidth, minY, halfWidth, h};
    case WindowLayoutKind::topHalf: return {minX, maxY - halfHeight, w, halfHeight};
    case WindowLayoutKind::bottomHalf: return {minX, minY, w, halfHeight};
    case WindowLayoutKind::maximize: return r;
    case WindowLayoutKind::center: {
      const double cw = std::floor(w * 0.72);
      const double ch = std::floor(h * 0.78);
      // Centring can give a fractional origin: minX = 0, w = 1001 and cw = 720 give x = 140.5.
      return {minX + w * 0.5 - 0.5 * cw, minY + h * 0.5 - 0.5 * ch, cw, ch};
    }
    case WindowLayoutKind::leftThird: return {minX, minY, third, h};
    // Touches the left third; any remainder falls before the right third.
    case WindowLayoutKind::centerThird: return {minX + third, minY, third, h};
    case WindowLayoutKind::rightThird: return {maxX - third, minY, third, h};
    case WindowLayoutKind::leftTwoThirds: return {minX, minY, twoThirds, h};
    case WindowLayoutKind::rightTwoThirds: return {maxX - twoThirds, minY, twoThirds, h};
  }
  // Reached only by a value that matches no case; the frame comes back unchanged.
  return r;
}
