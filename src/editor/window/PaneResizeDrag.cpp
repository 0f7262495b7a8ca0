/*
 * Translates the mouse events of a handle into drag steps. The press position it keeps is also the
 * sign that a drag is running: a left press sets it, moves measure from it, the release clears it.
 */
#include "editor/window/PaneResizeDrag.h"

#include <QMouseEvent>

namespace editor {

std::optional<PaneResizeDrag::Step> PaneResizeDrag::follow(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<const QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return std::nullopt;
      m_startX = mouse->globalPosition().x();
      return Step{Phase::started, 0};
    }
    case QEvent::MouseMove: {
      if (!m_startX) return std::nullopt;
      return Step{Phase::moved, static_cast<const QMouseEvent*>(event)->globalPosition().x() - *m_startX};
    }
    case QEvent::MouseButtonRelease: {
      if (!m_startX) return std::nullopt;
      // Read before the reset below empties the start.
      const double translation = static_cast<const QMouseEvent*>(event)->globalPosition().x() - *m_startX;
      m_startX.reset();
      return Step{Phase::ended, translation};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace editor
