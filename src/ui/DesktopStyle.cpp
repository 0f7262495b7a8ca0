#include "ui/DesktopStyle.h"

#include <QPainter>
#include <QStyleOption>

#include "ui/SystemColors.h"

namespace ui {

DesktopStyle::DesktopStyle(QStyle* base) : QProxyStyle(base) {}

QColor DesktopStyle::indicatorOutline(const QPalette& palette, QStyle::State state) {
  if (!SystemColors::isDark(palette)) return {};
  if (state & (QStyle::State_On | QStyle::State_NoChange)) return {};
  const QColor edge = SystemColors::secondaryLabel(palette);
  return SystemColors::withAlpha(edge, (state & QStyle::State_Enabled) ? 0.75 : 0.35);
}

void DesktopStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
  QProxyStyle::drawPrimitive(element, option, painter, widget);
  const bool checkBox = element == PE_IndicatorCheckBox || element == PE_IndicatorItemViewItemCheck;
  if (!option || (!checkBox && element != PE_IndicatorRadioButton)) return;
  const QColor outline = indicatorOutline(option->palette, option->state);
  if (!outline.isValid()) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(outline, 1));
  painter->setBrush(Qt::NoBrush);
  const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
  if (checkBox) {
    painter->drawRoundedRect(box, 2, 2);
  } else {
    painter->drawEllipse(box);
  }
  painter->restore();
}

}  // namespace ui
