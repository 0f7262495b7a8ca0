#include "editor/inspector/WindowInspectorInputs.h"

#include <memory>

namespace editor {

KeyBindingInspectorInputs windowInspectorInputs(KeyBindingsContentState& state,
                                                std::optional<int> reservedTriggerKeyCode) {
  KeyBindingInspectorInputs inputs;
  KeyBindingsContentState* s = &state;
  inputs.row = state.selectedKeyBindingForDetails();
  inputs.selectedTreeNode = state.selectedTreeNodeForDetails();
  inputs.updateGroupName = [s](const LeaderKey& leaderKey, const std::vector<int>& keys, const QString& name) {
    s->updateGroupName(leaderKey, keys, name);
  };
  // The window's inspector edits the stored scope directly; writes are dropped.
  const ApplicationScopeDraft scopeDraft =
      inputs.row ? ApplicationScopeDraft(inputs.row->applicationScope) : ApplicationScopeDraft();
  inputs.applicationScopeDraft = [scopeDraft] { return scopeDraft; };
  inputs.setApplicationScopeDraft = [](const ApplicationScopeDraft&) {};
  inputs.selectedRows = state.selectedRows();
  inputs.rows = state.flatKeysAndActionRows().value_or(std::vector<FlatKeysAndActionRow>{});
  if (inputs.row) {
    const auto& derivations = state.derivations();
    inputs.conflicts = derivations.conflictsByRowID.value(inputs.row->id);
    inputs.holdLeaderTapBehaviorConflicts = derivations.holdLeaderTapBehaviorConflictsByRowID.value(inputs.row->id);
    inputs.prefixActionEffects = derivations.prefixActionEffectsByRowID.value(inputs.row->id);
  }
  inputs.canEditKeyBindings = !state.keyBindingsAreReadOnly();
  inputs.selectedEnabledState = state.selectedKeyBindingsEnabledState();
  inputs.toggleSelectedEnabledState = [s] { s->toggleSelectedKeyBindingsEnabledState(); };
  inputs.updateRow = [s](const QUuid& id, const QString& undoName,
                         const KeyBindingInspectorInputs::RowTransform& transform) {
    s->updateRow(id, undoName, [transform](FlatKeysAndActionRow row) { return transform(row); });
  };
  inputs.currentRowForCommands = [s]() -> std::optional<FlatKeysAndActionRow> {
    const auto selected = s->selectedRows();
    if (selected.size() != 1) return std::nullopt;
    return selected.front();
  };
  inputs.duplicateSelectedRow = [s] { s->newWithSelectedRow(); };
  inputs.deleteRow = [s](const FlatKeysAndActionRow& row) { s->deleteRowsAfterConfirmation({row.id}); };
  inputs.deleteSelectedRows = [s] { s->deleteRowsAfterConfirmation(s->selectedRowIDs()); };
  inputs.exportSelectedRows = [s] { s->exportKeyBindings(s->selectedRows()); };
  inputs.newKeyBinding = [s] { s->openNewKeyBindingPanel(); };
  inputs.newKeyBindingAtTreeNode = [s](const KeyBindingTreePresentation::NodeSelection& selection) {
    s->beginInspectorNewKeyBinding(selection);
  };
  inputs.conflictActionHandler = [s](ShortcutConflictAction, const FlatKeysAndActionRow& row) { s->showRow(row.id); };
  inputs.prefixActionHandler = [s](const FlatKeysAndActionRow& row) { s->showRow(row.id); };
  inputs.shortcutConflictActionHandler = [](const ShortcutConflict&, ShortcutConflictAction) {};
  inputs.invalidActionDraftChanged = [s](const std::optional<KeyBindingInspectorInvalidActionDraft>& report) {
    s->setInspectorInvalidActionDraft(report);
  };
  inputs.unsavedShortcutDraftChanged = [s](const std::optional<KeyBindingInspectorUnsavedShortcutDraft>& report) {
    s->setInspectorUnsavedShortcutDraft(report);
  };
  inputs.showsValidationMessages = true;
  inputs.showsShortcutValidationMessages = false;
  inputs.shortcutRecordingCompleted = [] {};
  inputs.shortcutEditingStateChanged = [s](bool active) { s->setShortcutEditorIsActive(active); };
  inputs.showsRowManagementActions = true;
  inputs.purpose = KeyBindingInspectorPurpose::inspector;
  inputs.editFocusRequestID = state.inspectorFocusRequestID();
  inputs.sectionShortcutsEnabled = !state.newKeyBindingPanelIsPresented();
  inputs.showsSectionShortcutHints = state.showsKeyboardShortcutHints() || state.isCommandModifierPressed();
  inputs.reservedTriggerKeyCode = reservedTriggerKeyCode;
  return inputs;
}

NewKeyBindingPanelModel::Host newKeyBindingPanelHost(KeyBindingsContentState& state) {
  KeyBindingsContentState* s = &state;
  NewKeyBindingPanelModel::Host host;
  // The draft the panel was built with stands in while the window's is gone
  // (the panel slides out after a save or discard).
  auto built = std::make_shared<FlatKeysAndActionRow>(state.newKeyBindingPanelDraft().value_or(FlatKeysAndActionRow{}));
  host.draft = [s, built] {
    if (const auto& draft = s->newKeyBindingPanelDraft()) *built = *draft;
    return *built;
  };
  host.setDraft = [s](const FlatKeysAndActionRow& row) { s->setNewKeyBindingPanelDraft(row); };
  host.saveDraft = [s](const FlatKeysAndActionRow& row) { s->saveNewKeyBindingPanelDraft(row); };
  host.discardDraft = [s] { s->requestDiscardNewKeyBindingPanel(); };
  host.dismissDraft = [s] { s->dismissNewKeyBindingPanel(); };
  host.conflictActionHandler = [s](ShortcutConflictAction, const FlatKeysAndActionRow& row) { s->showRow(row.id); };
  host.shortcutEditingStateChanged = [s](bool active) { s->setShortcutEditorIsActive(active); };
  return host;
}

NewKeyBindingPanelModel::Environment newKeyBindingPanelEnvironment(const KeyBindingsContentState& state,
                                                                   std::optional<int> reservedTriggerKeyCode) {
  NewKeyBindingPanelModel::Environment environment;
  environment.existingRows = state.flatKeysAndActionRows().value_or(std::vector<FlatKeysAndActionRow>{});
  environment.reservedTriggerKeyCode = reservedTriggerKeyCode;
  environment.showsShortcutHints = state.showsKeyboardShortcutHints();
  environment.showsCommandShortcutBadges = state.isCommandModifierPressed();
  return environment;
}

}  // namespace editor
