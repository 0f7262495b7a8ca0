/*
 * Filters the conflicts in the inputs and derives the block's count, visibility and title from
 * that one filtered list, so that the three agree.
 */
#include "editor/inspector/KeyBindingInspectorIssues.h"

#include "editor/EditorText.h"

namespace editor {

std::vector<ShortcutConflict> KeyBindingInspectorIssues::displayedShortcutIssues() const {
  std::vector<ShortcutConflict> issues;
  for (const auto& conflict : m_inputs.conflicts) {
    if (!conflict.isBranchKind()) issues.push_back(conflict);
  }
  return issues;
}

int KeyBindingInspectorIssues::shortcutIssueCount() const {
  // Two displayed conflicts and one tap conflict count as 3; a branch kind among the inputs adds
  // nothing.
  return static_cast<int>(displayedShortcutIssues().size() + m_inputs.holdLeaderTapBehaviorConflicts.size());
}

bool KeyBindingInspectorIssues::showsShortcutIssuesSection() const {
  return m_inputs.purpose == KeyBindingInspectorPurpose::inspector && shortcutIssueCount() >= 1;
}

QString KeyBindingInspectorIssues::shortcutIssuesSectionTitle() const {
  return localized("%1 Shortcut Issues").arg(shortcutIssueCount());
}

void KeyBindingInspectorIssues::showConflictingRow(ShortcutConflictAction action, const FlatKeysAndActionRow& row) {
  m_host.conflictActionHandler(action, row);
}

}  // namespace editor
