/*
 * Wraps a base style and changes its wheel handling and its indicators. polish() installs the
 * style as an event filter on combo boxes and spin boxes, eventFilter() asks leavesWheelToPanel()
 * about each wheel event, and unpolish() removes the filter. Apart from that, drawPrimitive() lets
 * the base style paint first and adds an outline when indicatorOutline() returns a valid colour.
 */
#include "ui/DesktopStyle.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QStyleOption>

#include "ui/SystemColors.h"

namespace ui {

DesktopStyle::DesktopStyle(QStyle* base) : QProxyStyle(base) {}

namespace {

bool takesWheelSteps(const QWidget* widget) {
  return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

}  // namespace

bool DesktopStyle::leavesWheelToPanel(const QWidget* widget) {
  if (!widget || !takesWheelSteps(widget) || widget->hasFocus()) return false;
  // The search ends at the widget's own window, so a scroll area in another window behind a dialog
  // does not count. The cast comes before the window test, so a scroll area that is itself the
  // window does.
  for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
    if (qobject_cast<const QAbstractScrollArea*>(w)) return true;
    if (w->isWindow()) break;
  }
  return false;
}

void DesktopStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (!takesWheelSteps(widget)) return;
  // Wheel focus would hand it the keyboard on the first notch, and the value
  // would change with it.
  if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
  // A widget can be polished more than once; the filter still ends up installed once.
  widget->removeEventFilter(this);
  widget->installEventFilter(this);
}

void DesktopStyle::unpolish(QWidget* widget) {
  if (takesWheelSteps(widget)) widget->removeEventFilter(this);
  QProxyStyle::unpolish(widget);
}

bool DesktopStyle::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel && leavesWheelToPanel(qobject_cast<QWidget*>(watched))) {
    // Ignored and kept from the control, the event goes on to its parents:
    // the scroll area scrolls.
    event->ignore();
    return true;
  }
  return QProxyStyle::eventFilter(watched, event);
}

QColor DesktopStyle::indicatorOutline(const QPalette& palette, QStyle::State state) {
  if (!SystemColors::isDark(palette)) return {};
  if (state & (QStyle::State_On | QStyle::State_NoChange)) return {};
  const QColor edge = SystemColors::secondaryLabel(palette);
  // An empty box that is enabled gets 0.75 opacity, a disabled one 0.35, so the two remain
  // distinguishable.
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
  // The inset keeps the 1-wide pen inside the indicator: a 16 by 16 rectangle gives a 13 by 13
  // box, whose line lies between 1 and 2 units from the edge.
  const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
  if (checkBox) {
    painter->drawRoundedRect(box, 2, 2);
  } else {
    painter->drawEllipse(box);
  }
  painter->restore();
}

}  // namespace ui
