#pragma once
// The inspector of an outline group node: its name and, under a hold leader,
// a new binding whose keys end at the node (a prefix action).
#include <QString>

#include "editor/inspector/KeyBindingInspectorHost.h"
#include "editor/inspector/KeyBindingInspectorInputs.h"

namespace editor {

class KeyBindingInspectorGroupNode {
 public:
  // The host and the inputs outlive the part.
  KeyBindingInspectorGroupNode(KeyBindingInspectorHost& host, const KeyBindingInspectorInputs& inputs)
      : m_host(host), m_inputs(inputs) {}

  void renameGroup(const QString& name);
  void addPrefixActionAtTreeNode();

 private:
  KeyBindingInspectorHost& m_host;
  const KeyBindingInspectorInputs& m_inputs;
};

}  // namespace editor
