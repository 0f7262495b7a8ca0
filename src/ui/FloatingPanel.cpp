/*
 * Builds and paints a frameless window that stays on top without taking the focus. The constructor
 * picks the window flags for the kind of panel and asks once whether a compositor runs; that
 * answer, kept in m_translucent, then steers the outline, the fill and the mask. Painting goes
 * through paintSurface, which strokes the path that surfacePath returns.
 */
#include "ui/FloatingPanel.h"

#include <QPainter>
#include <QRegion>

#include "ui/SystemColors.h"

namespace ui {

FloatingPanel::FloatingPanel(std::shared_ptr<platform::PanelWindowing> windowing, Kind kind, Shape shape,
                             QWidget* parent)
    : QWidget(parent), m_windowing(std::move(windowing)), m_kind(kind), m_shape(shape) {
  Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
  if (kind == Kind::utility) {
    flags |= Qt::Tool | Qt::NoDropShadowWindowHint;
    setAttribute(Qt::WA_X11NetWmWindowTypeUtility);
  } else {
    // Override-redirect: the window manager leaves it alone, so it is on every
    // workspace and above without being asked.
    flags |= Qt::ToolTip | Qt::WindowTransparentForInput;
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  setWindowFlags(flags);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  // Read once: a compositor that starts or stops later does not change this panel. A null
  // windowing counts as no compositor.
  m_translucent = m_windowing && m_windowing->compositorRuns();
  if (m_translucent) setAttribute(Qt::WA_TranslucentBackground);
}

void FloatingPanel::showWithoutActivating() {
  const bool wasVisible = QWidget::isVisible();
  const bool keep = !wasVisible && m_kind == Kind::utility && m_windowing;
  if (keep) {
    // winId() creates the native window if there is none yet, so these requests have a handle
    // before the panel is shown.
    const auto window = static_cast<std::uintptr_t>(winId());
    m_windowing->standApart(window);
    m_windowing->keepOnAllWorkspaces(window, false);
  }
  QWidget::show();
  if (keep) m_windowing->keepOnAllWorkspaces(static_cast<std::uintptr_t>(winId()), true);
}

QPainterPath FloatingPanel::surfacePath() const {
  // The half-pixel inset puts the one-pixel border on pixel centres: a 100 by 40 panel is outlined
  // from 0.5, 0.5 to 99.5, 39.5, and the stroke stays inside.
  const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  if (m_translucent || m_shape.roundedWithoutCompositor)
    path.addRoundedRect(shape, m_shape.cornerRadius, m_shape.cornerRadius);
  else
    path.addRect(shape);
  return path;
}

void FloatingPanel::paintSurface(QPainter& painter, const QColor& fill, const QColor& border,
                                 double translucentOpacity) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath path = surfacePath();
  if (m_translucent || m_shape.roundedWithoutCompositor)
    painter.fillPath(path, m_translucent ? SystemColors::withAlpha(fill, translucentOpacity) : fill);
  else
    painter.fillRect(rect(), fill);
  painter.setPen(QPen(border, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  painter.restore();
}

void FloatingPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A mask does not scale with the window, so it is rebuilt at each new size.
  if (!m_translucent && m_shape.roundedWithoutCompositor) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_shape.cornerRadius, m_shape.cornerRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
  }
}

}  // namespace ui
