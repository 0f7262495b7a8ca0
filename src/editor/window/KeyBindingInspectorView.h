#pragma once
// The key-bindings window's trailing inspector: the inspector panel fed from
// the window's state, with the window's host (WindowInspectorHost). It
// follows the state as one of the state's change observers and refreshes
// itself after every action the user takes in it.
#include <QWidget>

#include "editor/inspector/KeyBindingInspectorPanelView.h"
#include "editor/window/WindowInspectorInputs.h"

namespace editor {

class KeyBindingsContentState;

class KeyBindingInspectorView : public QWidget, private WindowInspectorHost {
 public:
  using Dependencies = KeyBindingInspectorViewDependencies;

  KeyBindingInspectorView(KeyBindingsContentState& state, Dependencies dependencies, QWidget* parent = nullptr);
  ~KeyBindingInspectorView() override;

  // Takes the window's state again.
  void refresh();
  KeyBindingInspectorPanelView& panel() { return *m_panel; }

 private:
  void inspectorDidChange() override { refresh(); }

  std::function<std::optional<int>()> m_reservedTriggerKeyCode;
  KeyBindingInspectorPanelView* m_panel;
  int m_observer = 0;
};

}  // namespace editor
