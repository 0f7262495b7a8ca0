/*
 * Wraps a content widget in a translucent popup, paints its rounded background and places it
 * beside an anchor. showAt settles the size first, because centring and flipping both use it.
 */
#include "ui/Popover.h"

#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/UsableScreenArea.h"
#include "ui/RoundedCard.h"
#include "ui/SystemColors.h"

namespace ui {

Popover::Popover(QWidget* content, QWidget* parent) : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), m_content(content) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->addWidget(content);
}

void Popover::showAt(QWidget* anchor) {
  adjustSize();
  const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
  QPoint position(anchorRect.center().x() - width() / 2, anchorRect.bottom() + 4);
  if (QScreen* screen = anchor->screen()) {
    const QRect available = platform::usableScreenArea(*screen);
    // With an anchor from y 900 to 919, a height of 200 and a screen bottom of 1079, 923 + 200 is
    // too low, so y becomes 696.
    if (position.y() + height() > available.bottom()) position.setY(anchorRect.top() - 4 - height());
    // The inner max keeps the bounds in order for a popup wider than the screen, as std::clamp
    // requires.
    position.setX(std::clamp(position.x(), available.left(), std::max(available.left(), available.right() - width())));
  }
  move(position);
  show();
}

void Popover::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintRoundedRect(painter, rect(), 10, palette().color(QPalette::Window), SystemColors::separator(palette()));
}

}  // namespace ui
