/*
 * Both width and drag start from the stored preference and are limited by the layout state; the
 * preference is written only when a drag ends with a width to keep.
 */
#include "editor/window/KeyBindingsInspectorPane.h"

namespace editor {

double KeyBindingsInspectorPane::width(double containerWidth) const {
  return m_layout.clampedTrailingWidth(containerWidth, m_preferences.inspectorPanelWidth());
}

void KeyBindingsInspectorPane::dragChanged(double translation, double containerWidth) {
  m_layout.dragChanged(translation, containerWidth, m_preferences.inspectorPanelWidth());
  m_context.changed();
}

void KeyBindingsInspectorPane::dragEnded() {
  if (const auto width = m_layout.dragEnded()) m_preferences.setInspectorPanelWidth(*width);
  m_context.changed();
}

}  // namespace editor
