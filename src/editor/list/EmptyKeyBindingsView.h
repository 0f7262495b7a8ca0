#pragma once
#include <QWidget>
#include <functional>

namespace editor {

// Shown when the configuration has no binding at all.
class EmptyKeyBindingsView : public QWidget {
 public:
  EmptyKeyBindingsView(std::function<void()> newBinding, std::function<void()> importKeyBindings,
                       bool canEditKeyBindings, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace editor
