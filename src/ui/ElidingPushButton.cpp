#include "ui/ElidingPushButton.h"

#include <QEvent>

namespace ui {

ElidingPushButton::ElidingPushButton(QWidget* parent) : QPushButton(parent) { setTitle(QString()); }

ElidingPushButton::ElidingPushButton(const QIcon& icon, const QString& title, QWidget* parent)
    : QPushButton(icon, QString(), parent) {
  setTitle(title);
}

void ElidingPushButton::setTitle(const QString& title) {
  // A name set for screen readers stays; otherwise the whole title is the name.
  if (accessibleName().isEmpty() || accessibleName() == m_title) setAccessibleName(title);
  m_title = title;
  QPushButton::setText(title);
  m_wholeHint = QPushButton::sizeHint();
  m_chrome = m_wholeHint.width() - fontMetrics().horizontalAdvance(title);
  elide();
}

QSize ElidingPushButton::sizeHint() const { return m_wholeHint; }

QSize ElidingPushButton::minimumSizeHint() const {
  const QString shortest = m_title.size() > 4 ? m_title.left(3) + QChar(0x2026) : m_title;
  return {std::min(m_wholeHint.width(), m_chrome + fontMetrics().horizontalAdvance(shortest)), m_wholeHint.height()};
}

void ElidingPushButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  elide();
}

bool ElidingPushButton::event(QEvent* event) {
  const bool handled = QPushButton::event(event);
  // The style and font it is drawn with decide what the title needs.
  const auto type = event->type();
  if (type == QEvent::Polish || type == QEvent::FontChange || type == QEvent::StyleChange) {
    setTitle(m_title);
    updateGeometry();
  }
  return handled;
}

void ElidingPushButton::elide() {
  // With the room it asks for, the whole title (measuring again could differ by a pixel).
  const QString shown = width() >= m_wholeHint.width()
                            ? m_title
                            : fontMetrics().elidedText(m_title, Qt::ElideRight, std::max(0, width() - m_chrome));
  if (shown != text()) QPushButton::setText(shown);
}

}  // namespace ui
