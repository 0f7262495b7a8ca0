/*
 * Paints rounded boxes with an optional fill and border, for other views and for the card widget
 * here.
 */
#include "ui/RoundedCard.h"

#include <QPainterPath>

#include "ui/SystemColors.h"

namespace ui {

void paintRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& stroke,
                      qreal strokeWidth) {
  // Saving keeps the pen, brush and render hint set here from leaking into the caller's painting.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // A pen covers half its width on either side of the path. At width 1 the shape shrinks by 0.5
  // per side, so the border's outer edge meets the rect.
  const qreal inset = stroke.alpha() > 0 ? strokeWidth / 2 : 0;
  const QRectF shape = rect.adjusted(inset, inset, -inset, -inset);
  QPainterPath path;
  path.addRoundedRect(shape, radius, radius);
  if (fill.alpha() > 0) painter.fillPath(path, fill);
  if (stroke.alpha() > 0) {
    painter.setPen(QPen(stroke, strokeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
  }
  painter.restore();
}

CardFrame::CardFrame(QWidget* parent, qreal radius) : QWidget(parent), m_radius(radius) {}

void CardFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintRoundedRect(painter, rect(), m_radius, SystemColors::controlBackground(palette()),
                   SystemColors::separator(palette()));
}

}  // namespace ui
