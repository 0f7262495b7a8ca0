/*
 * A chip widget with two overlapping children, a key name and a delete button, of which one is
 * visible at a time. Pointer enter and leave events switch them through setHovered(), and
 * paintEvent() reads the same flag to tint the chip red while hovered. A click on the button runs
 * the callback given at construction; the chip doesn't remove itself.
 */
#include "editor/recording/KeyView.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "model/KeyCodes.h"
#include "ui/RoundedCard.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

KeyView::KeyView(int key, std::function<void()> deleteTapped, QWidget* parent)
    : QWidget(parent), m_name(new QLabel(displayString(key), this)), m_delete(new QToolButton(this)) {
  setObjectName(QStringLiteral("key-binding-key-chip-%1").arg(key));
  setToolTip(tr("Click to delete the key"));
  setAttribute(Qt::WA_Hover);
  m_name->setAlignment(Qt::AlignCenter);
  // Keeps a key name containing markup characters such as "<" from being read as rich text.
  m_name->setTextFormat(Qt::PlainText);
  QFont medium = font();
  medium.setWeight(QFont::Medium);
  m_name->setFont(medium);
  m_delete->setIcon(ui::symbolIcon(QStringLiteral("trash"), ui::SystemColors::red(palette())));
  m_delete->setAccessibleName(tr("Delete key"));
  m_delete->setAutoRaise(true);
  m_delete->setCursor(Qt::PointingHandCursor);
  connect(m_delete, &QToolButton::clicked, this, [deleteTapped] {
    if (deleteTapped) deleteTapped();
  });
  setHovered(false);
}

QSize KeyView::sizeHint() const {
  // Short names share the 34 by 26 minimum, and wider ones grow with 16 pixels of horizontal
  // padding: a 30 wide name gives 46.
  return {std::max(34, m_name->sizeHint().width() + 16), std::max(26, m_name->sizeHint().height() + 8)};
}

void KeyView::setHovered(bool hovered) {
  m_hovered = hovered;
  // Both stay in place so the chip keeps its size; only one is visible.
  auto setOpacity = [](QWidget* widget, bool visible) {
    widget->setVisible(visible);
  };
  setOpacity(m_name, !hovered);
  setOpacity(m_delete, hovered);
  // Repaints the background and border, which depend on the flag and not on the children's
  // visibility.
  update();
}

void KeyView::enterEvent(QEnterEvent* event) {
  setHovered(true);
  QWidget::enterEvent(event);
}

void KeyView::leaveEvent(QEvent* event) {
  setHovered(false);
  QWidget::leaveEvent(event);
}

void KeyView::resizeEvent(QResizeEvent*) {
  m_name->setGeometry(rect());
  // Inset by 2 pixels so the button leaves the painted border uncovered.
  m_delete->setGeometry(rect().adjusted(2, 2, -2, -2));
}

void KeyView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& p = palette();
  ui::paintRoundedRect(painter, rect(), 5,
                       m_hovered ? ui::SystemColors::withAlpha(ui::SystemColors::red(p), 0.08)
                                 : ui::SystemColors::textBackground(p),
                       m_hovered ? ui::SystemColors::withAlpha(ui::SystemColors::red(p), 0.5)
                                 : ui::SystemColors::separator(p));
}

}  // namespace editor
