#pragma once
// The inspector pane on the trailing side of the key-bindings window: its
// width within the window's content, and the divider's drag, which stores
// the width the drag ended at.
#include "editor/window/KeyBindingsStateContext.h"
#include "editor/window/KeyBindingsWindowPreferences.h"
#include "editor/window/ResizableTrailingPaneLayoutState.h"

namespace editor {

class KeyBindingsInspectorPane {
 public:
  static constexpr double minWidth = 280;
  static constexpr double maxWidth = 560;
  // The list beside it keeps at least this much.
  static constexpr double listMinWidth = 500;

  KeyBindingsInspectorPane(KeyBindingsWindowPreferences& preferences, const KeyBindingsStateContext& context)
      : m_preferences(preferences), m_context(context) {}

  // The inspector's width in a window content this wide.
  double width(double containerWidth) const;
  // The divider moved `translation` points since the drag began.
  void dragChanged(double translation, double containerWidth);
  // Stores the dragged width, once per drag.
  void dragEnded();
  const ResizableTrailingPaneLayoutState& layout() const { return m_layout; }

 private:
  KeyBindingsWindowPreferences& m_preferences;
  const KeyBindingsStateContext& m_context;
  ResizableTrailingPaneLayoutState m_layout{{minWidth, maxWidth}, listMinWidth};
};

}  // namespace editor
