/*
 * Passes a group rename, or a request for a new binding at the node, on to the host once editing
 * is allowed and a node is selected.
 */
#include "editor/inspector/KeyBindingInspectorGroupNode.h"

namespace editor {

void KeyBindingInspectorGroupNode::renameGroup(const QString& name) {
  if (!m_inputs.canEditKeyBindings || !m_inputs.selectedTreeNode) return;
  const auto selection = *m_inputs.selectedTreeNode;
  m_host.updateGroupName(selection.leaderKey, selection.node.path, name);
}

void KeyBindingInspectorGroupNode::addPrefixActionAtTreeNode() {
  if (!m_inputs.canEditKeyBindings || !m_inputs.selectedTreeNode) return;
  // Under a leader that is not a hold the call does nothing.
  if (!m_inputs.selectedTreeNode->leaderKey.isHold()) return;
  const auto selection = *m_inputs.selectedTreeNode;
  m_host.newKeyBindingAtTreeNode(selection);
}

}  // namespace editor
