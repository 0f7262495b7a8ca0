#pragma once
// The drag of a pane's resize handle, one route for every pane that resizes
// by dragging: a left-button press starts it, each move reports the horizontal
// translation from the press (screen coordinates, so the handle may move under
// the pointer), the release ends it. What the width becomes is the pane's rule.
#include <QEvent>
#include <optional>

namespace editor {

class PaneResizeDrag {
 public:
  enum class Phase { started, moved, ended };
  struct Step {
    Phase phase;
    double translation = 0;
  };

  // The step a mouse event of the handle makes; nothing for another button,
  // a move or release without a press, or another event.
  std::optional<Step> follow(const QEvent* event);
  bool isActive() const { return m_startX.has_value(); }

 private:
  std::optional<double> m_startX;
};

}  // namespace editor
