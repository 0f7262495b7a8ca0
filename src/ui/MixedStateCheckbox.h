#pragma once
// A small check box that can show the mixed state and never changes its own
// state: a click only runs `action`, and the box shows whatever state its
// owner sets afterwards. Used where one box stands for several bindings.
#include <QCheckBox>
#include <functional>

namespace ui {

class MixedStateCheckbox : public QCheckBox {
 public:
  explicit MixedStateCheckbox(const QString& title, QWidget* parent = nullptr);

  void setState(Qt::CheckState state);
  Qt::CheckState state() const { return checkState(); }
  // Runs on every click (mouse or keyboard), before nothing else changes.
  std::function<void()> action;

 protected:
  // The owner decides the next state.
  void nextCheckState() override {}
};

}  // namespace ui
