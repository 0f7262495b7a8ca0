/*
 * Forwards the commands for several bindings to the host; toggling and deleting need editing to be
 * allowed, exporting does not.
 */
#include "editor/inspector/KeyBindingInspectorMultiSelection.h"

namespace editor {

void KeyBindingInspectorMultiSelection::toggleSelectedEnabledState() {
  // Without a shared enabled state there is nothing to toggle.
  if (!m_inputs.canEditKeyBindings || !m_inputs.selectedEnabledState) return;
  m_host.toggleSelectedEnabledState();
}

void KeyBindingInspectorMultiSelection::deleteSelectedRows() {
  if (m_inputs.canEditKeyBindings) m_host.deleteSelectedRows();
}

void KeyBindingInspectorMultiSelection::exportSelectedRows() { m_host.exportSelectedRows(); }

}  // namespace editor
