/*
 * Feeds one PaneResizeDrag a scripted run of mouse events and compares each answer with the phase
 * and translation expected for it. The same drag object takes the whole table in order, so a row's
 * result depends on the rows above it. The events before the left-button press must yield nothing,
 * and so must the move after the release.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <optional>
#include <vector>

#include "editor/window/PaneResizeDrag.h"

namespace {

using editor::PaneResizeDrag;
using Phase = PaneResizeDrag::Phase;

QMouseEvent mouse(QEvent::Type type, double x, Qt::MouseButton button = Qt::LeftButton) {
  const QPointF point(x, 10);
  return QMouseEvent(type, point, point, point, button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                     Qt::NoModifier);
}

// The pane's width follows the pointer from where the press was, only while a
// left-button drag runs.
TEST(PaneResizeDrag, FollowsALeftButtonDragFromThePress) {
  struct Case {
    QEvent::Type type;
    double x;
    Qt::MouseButton button;
    std::optional<Phase> phase;
    // Measured from the press, not from the previous move: with the press at 100, the move from
    // 130 to 60 gives -40, not -70. Rows without a phase never have it compared.
    double translation;
  };
  const std::vector<Case> cases = {
      {QEvent::MouseMove, 50, Qt::LeftButton, std::nullopt, 0},           // no press yet
      {QEvent::MouseButtonRelease, 50, Qt::LeftButton, std::nullopt, 0},  // no press yet
      {QEvent::MouseButtonPress, 100, Qt::RightButton, std::nullopt, 0},  // another button
      {QEvent::MouseMove, 120, Qt::LeftButton, std::nullopt, 0},
      {QEvent::MouseButtonPress, 100, Qt::LeftButton, Phase::started, 0},
      {QEvent::MouseMove, 130, Qt::LeftButton, Phase::moved, 30},
      {QEvent::MouseMove, 60, Qt::LeftButton, Phase::moved, -40},
      {QEvent::MouseButtonRelease, 70, Qt::LeftButton, Phase::ended, -30},
      {QEvent::MouseMove, 200, Qt::LeftButton, std::nullopt, 0},  // over
  };
  PaneResizeDrag drag;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    QMouseEvent event = mouse(c.type, c.x, c.button);
    const auto step = drag.follow(&event);
    // Stops the test on a mismatch, because later rows rely on the drag state, and because the
    // lines below read both optionals.
    ASSERT_EQ(step.has_value(), c.phase.has_value()) << "event " << i;
    if (!step) continue;
    EXPECT_EQ(step->phase, *c.phase) << "event " << i;
    EXPECT_DOUBLE_EQ(step->translation, c.translation) << "event " << i;
  }
  EXPECT_FALSE(drag.isActive());
  // An event that is not a mouse event must be turned away without a step.
  QEvent other(QEvent::Enter);
  EXPECT_FALSE(drag.follow(&other));
}

}  // namespace
