#include "editor/window/WindowInspectorInputs.h"

namespace editor {

KeyBindingInspectorInputs windowInspectorInputs(KeyBindingsContentState& state,
                                                std::optional<int> reservedTriggerKeyCode) {
  KeyBindingInspectorInputs inputs;
  inputs.row = state.selectedKeyBindingForDetails();
  inputs.selectedTreeNode = state.selectedTreeNodeForDetails();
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
  inputs.showsValidationMessages = true;
  inputs.showsShortcutValidationMessages = false;
  inputs.showsRowManagementActions = true;
  inputs.purpose = KeyBindingInspectorPurpose::inspector;
  inputs.editFocusRequestID = state.inspectorFocusRequestID();
  inputs.sectionShortcutsEnabled = !state.newKeyBindingPanelIsPresented();
  inputs.showsSectionShortcutHints = state.showsKeyboardShortcutHints() || state.isCommandModifierPressed();
  inputs.reservedTriggerKeyCode = reservedTriggerKeyCode;
  return inputs;
}

// ---- The inspector's host

void WindowInspectorHost::updateRow(const QUuid& id, const QString& undoName, const RowTransform& transform) {
  m_state.updateRow(id, undoName, [transform](FlatKeysAndActionRow row) { return transform(row); });
}

void WindowInspectorHost::updateGroupName(const LeaderKey& leaderKey, const std::vector<int>& keys,
                                          const QString& name) {
  m_state.updateGroupName(leaderKey, keys, name);
}

ApplicationScopeDraft WindowInspectorHost::applicationScopeDraft() const {
  const auto row = m_state.selectedKeyBindingForDetails();
  return row ? ApplicationScopeDraft(row->applicationScope) : ApplicationScopeDraft();
}

std::optional<FlatKeysAndActionRow> WindowInspectorHost::currentRowForCommands() const {
  const auto selected = m_state.selectedRows();
  if (selected.size() != 1) return std::nullopt;
  return selected.front();
}

void WindowInspectorHost::toggleSelectedEnabledState() { m_state.toggleSelectedKeyBindingsEnabledState(); }

void WindowInspectorHost::duplicateSelectedRow() { m_state.newWithSelectedRow(); }

void WindowInspectorHost::deleteRow(const FlatKeysAndActionRow& row) { m_state.deleteRowsAfterConfirmation({row.id}); }

void WindowInspectorHost::deleteSelectedRows() { m_state.deleteRowsAfterConfirmation(m_state.selectedRowIDs()); }

void WindowInspectorHost::exportSelectedRows() { m_state.exportKeyBindings(m_state.selectedRows()); }

void WindowInspectorHost::newKeyBinding() { m_state.openNewKeyBindingPanel(); }

void WindowInspectorHost::newKeyBindingAtTreeNode(const KeyBindingTreePresentation::NodeSelection& selection) {
  m_state.beginInspectorNewKeyBinding(selection);
}

void WindowInspectorHost::conflictActionHandler(ShortcutConflictAction, const FlatKeysAndActionRow& row) {
  m_state.showRow(row.id);
}

void WindowInspectorHost::prefixActionHandler(const FlatKeysAndActionRow& row) { m_state.showRow(row.id); }

// The inspector resets its editing state, and says so, whenever it is handed
// another binding. A clear of what the window does not hold changes nothing:
// it must not cost the window another redraw (and the inspector new inputs).

void WindowInspectorHost::invalidActionDraftChanged(const std::optional<KeyBindingInspectorInvalidActionDraft>& draft) {
  if (!draft && !m_state.inspectorInvalidActionDraft()) return;
  m_state.setInspectorInvalidActionDraft(draft);
}

void WindowInspectorHost::unsavedShortcutDraftChanged(
    const std::optional<KeyBindingInspectorUnsavedShortcutDraft>& draft) {
  if (!draft && !m_state.inspectorUnsavedShortcutDraft()) return;
  m_state.setInspectorUnsavedShortcutDraft(draft);
}

void WindowInspectorHost::shortcutEditingStateChanged(bool isEditing) {
  if (!isEditing && !m_state.shortcutEditorIsActive()) return;
  m_state.setShortcutEditorIsActive(isEditing);
}

// ---- The new-binding panel's host

WindowNewKeyBindingPanelHost::WindowNewKeyBindingPanelHost(KeyBindingsContentState& state)
    : m_state(state), m_lastDraft(state.newKeyBindingPanelDraft().value_or(FlatKeysAndActionRow{})) {}

FlatKeysAndActionRow WindowNewKeyBindingPanelHost::draft() const {
  if (const auto& draft = m_state.newKeyBindingPanelDraft()) m_lastDraft = *draft;
  return m_lastDraft;
}

void WindowNewKeyBindingPanelHost::setDraft(const FlatKeysAndActionRow& row) { m_state.setNewKeyBindingPanelDraft(row); }

void WindowNewKeyBindingPanelHost::saveDraft(const FlatKeysAndActionRow& row) {
  m_state.saveNewKeyBindingPanelDraft(row);
}

void WindowNewKeyBindingPanelHost::discardDraft() { m_state.requestDiscardNewKeyBindingPanel(); }

void WindowNewKeyBindingPanelHost::dismissDraft() { m_state.dismissNewKeyBindingPanel(); }

void WindowNewKeyBindingPanelHost::conflictActionHandler(ShortcutConflictAction, const FlatKeysAndActionRow& row) {
  m_state.showRow(row.id);
}

void WindowNewKeyBindingPanelHost::shortcutEditingStateChanged(bool active) { m_state.setShortcutEditorIsActive(active); }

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
