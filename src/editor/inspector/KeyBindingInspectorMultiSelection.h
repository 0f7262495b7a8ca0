#pragma once
// The inspector of several selected bindings: the shared Enabled switch,
// Delete and Export. The texts are MultipleSelectionSummary's.
#include "editor/inspector/KeyBindingInspectorHost.h"
#include "editor/inspector/KeyBindingInspectorInputs.h"

namespace editor {

class KeyBindingInspectorMultiSelection {
 public:
  // The host and the inputs outlive the part.
  KeyBindingInspectorMultiSelection(KeyBindingInspectorHost& host, const KeyBindingInspectorInputs& inputs)
      : m_host(host), m_inputs(inputs) {}

  void toggleSelectedEnabledState();
  void deleteSelectedRows();
  void exportSelectedRows();

 private:
  KeyBindingInspectorHost& m_host;
  const KeyBindingInspectorInputs& m_inputs;
};

}  // namespace editor
