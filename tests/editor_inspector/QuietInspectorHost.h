/*
 * Gives each host callback declared here an empty body, so a test double derived from it overrides
 * just the calls it wants to watch or answer. Commands and reports are dropped, and the two
 * queries answer with a default-constructed scope draft and with no current row. Nothing is stored
 * between calls: a draft passed to the setter does not come back from the getter, so a test that
 * needs that round trip has to override both.
 */
#pragma once
// An inspector host that does nothing: tests override what they watch.
#include "editor/inspector/KeyBindingInspectorHost.h"

namespace editor_inspector_test {

class QuietInspectorHost : public editor::KeyBindingInspectorHost {
 public:
  void updateRow(const QUuid&, const QString&, const RowTransform&) override {}
  void updateGroupName(const LeaderKey&, const std::vector<int>&, const QString&) override {}
  editor::ApplicationScopeDraft applicationScopeDraft() const override { return {}; }
  void setApplicationScopeDraft(const editor::ApplicationScopeDraft&) override {}
  // An empty optional, not a blank row, so a caller can tell that there is nothing to act on.
  std::optional<FlatKeysAndActionRow> currentRowForCommands() const override { return std::nullopt; }
  void toggleSelectedEnabledState() override {}
  void duplicateSelectedRow() override {}
  void deleteRow(const FlatKeysAndActionRow&) override {}
  void deleteSelectedRows() override {}
  void exportSelectedRows() override {}
  void newKeyBinding() override {}
  void newKeyBindingAtTreeNode(const editor::KeyBindingTreePresentation::NodeSelection&) override {}
  void conflictActionHandler(editor::ShortcutConflictAction, const FlatKeysAndActionRow&) override {}
  void prefixActionHandler(const FlatKeysAndActionRow&) override {}
  void shortcutConflictActionHandler(const editor::ShortcutConflict&, editor::ShortcutConflictAction) override {}
  void invalidActionDraftChanged(const std::optional<editor::KeyBindingInspectorInvalidActionDraft>&) override {}
  void unsavedShortcutDraftChanged(const std::optional<editor::KeyBindingInspectorUnsavedShortcutDraft>&) override {}
  void shortcutRecordingCompleted() override {}
  void shortcutEditingStateChanged(bool) override {}
  void inspectorDidChange() override {}
};

}  // namespace editor_inspector_test
