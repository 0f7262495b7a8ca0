/*
 * Connects the inspector and the new-binding panel to the state of the window. Two functions
 * collect what the inspector and the panel show; the hosts carry actions back by forwarding them
 * to the state's parts: editing for changes to bindings, newBindingPanel for the draft, navigation
 * to show a row, selection for the inspector's drafts and editing flag. Apart from the last draft
 * seen, the hosts add no copies here, so their answers follow the state at the time of the call.
 */
#include "editor/window/WindowInspectorInputs.h"

namespace editor {

KeyBindingInspectorInputs windowInspectorInputs(KeyBindingsContentState& state,
                                                std::optional<int> reservedTriggerKeyCode) {
  KeyBindingInspectorInputs inputs;
  inputs.row = state.selection().selectedKeyBindingForDetails();
  inputs.selectedTreeNode = state.selection().selectedTreeNodeForDetails();
  inputs.selectedRows = state.selection().selectedRows();
  // When the mirror has no rows to give, an empty SharedRows goes in, so the reader needs no
  // separate case.
  inputs.rows = state.mirror().flatKeysAndActionRows().value_or(SharedRows());
  // The derivations are looked up by row id, so without a row for details these three inputs stay
  // at their defaults.
  if (inputs.row) {
    const auto& derivations = state.mirror().derivations();
    inputs.conflicts = derivations.conflictsByRowID.value(inputs.row->id);
    inputs.holdLeaderTapBehaviorConflicts = derivations.holdLeaderTapBehaviorConflictsByRowID.value(inputs.row->id);
    inputs.prefixActionEffects = derivations.prefixActionEffectsByRowID.value(inputs.row->id);
  }
  inputs.canEditKeyBindings = !state.mirror().keyBindingsAreReadOnly();
  inputs.selectedEnabledState = state.editing().selectedKeyBindingsEnabledState();
  inputs.showsValidationMessages = true;
  inputs.showsShortcutValidationMessages = false;
  inputs.showsRowManagementActions = true;
  inputs.purpose = KeyBindingInspectorPurpose::inspector;
  inputs.editFocusRequestID = state.view().inspectorFocusRequestID();
  // Off while the new-binding panel is up: that panel shows an inspector of its own, and a section
  // shortcut is then not meant for this one.
  inputs.sectionShortcutsEnabled = !state.newBindingPanel().isPresented();
  // Either flag alone brings up the hints; newKeyBindingPanelEnvironment passes the same two on
  // separately.
  inputs.showsSectionShortcutHints = state.view().showsKeyboardShortcutHints() || state.view().isCommandModifierPressed();
  inputs.reservedTriggerKeyCode = reservedTriggerKeyCode;
  return inputs;
}

// ---- The inspector's host

void WindowInspectorHost::updateRow(const QUuid& id, const QString& undoName, const RowTransform& transform) {
  m_state.editing().updateRow(id, undoName, transform);
}

void WindowInspectorHost::updateGroupName(const LeaderKey& leaderKey, const std::vector<int>& keys,
                                          const QString& name) {
  m_state.editing().updateGroupName(leaderKey, keys, name);
}

ApplicationScopeDraft WindowInspectorHost::applicationScopeDraft() const {
  // Built anew from the row for details at each call, so it shows an edit as soon as the state has
  // it; without a row the draft is a default one.
  const auto row = m_state.selection().selectedKeyBindingForDetails();
  return row ? ApplicationScopeDraft(row->applicationScope) : ApplicationScopeDraft();
}

std::optional<FlatKeysAndActionRow> WindowInspectorHost::currentRowForCommands() const {
  const auto selected = m_state.selection().selectedRows();
  // With none or several selected there is no current row; the test also keeps front() from being
  // called on an empty list.
  if (selected.size() != 1) return std::nullopt;
  return selected.front();
}

void WindowInspectorHost::toggleSelectedEnabledState() { m_state.editing().toggleSelectedKeyBindingsEnabledState(); }

// Adds no row itself: the selected row is handed to the new-binding panel.
void WindowInspectorHost::duplicateSelectedRow() { m_state.newBindingPanel().openWithSelectedRow(); }

// The id goes in as a list of one, so this delete asks for confirmation in the same way as that of
// a selection.
void WindowInspectorHost::deleteRow(const FlatKeysAndActionRow& row) { m_state.editing().deleteRowsAfterConfirmation({row.id}); }

void WindowInspectorHost::deleteSelectedRows() { m_state.editing().deleteRowsAfterConfirmation(m_state.selection().selectedRowIDs()); }

void WindowInspectorHost::exportSelectedRows() { m_state.editing().exportKeyBindings(m_state.selection().selectedRows()); }

void WindowInspectorHost::newKeyBinding() { m_state.newBindingPanel().open(); }

void WindowInspectorHost::newKeyBindingAtTreeNode(const KeyBindingTreePresentation::NodeSelection& selection) {
  m_state.newBindingPanel().openAtTreeNode(selection);
}

void WindowInspectorHost::conflictActionHandler(ShortcutConflictAction, const FlatKeysAndActionRow& row) {
  // The chosen action makes no difference here: the row handed in is shown.
  m_state.navigation().showRow(row.id);
}

void WindowInspectorHost::prefixActionHandler(const FlatKeysAndActionRow& row) { m_state.navigation().showRow(row.id); }

// The inspector resets its editing state, and says so, whenever it is handed
// another binding. A clear of what the window does not hold changes nothing:
// it must not cost the window another redraw (and the inspector new inputs).

void WindowInspectorHost::invalidActionDraftChanged(const std::optional<KeyBindingInspectorInvalidActionDraft>& draft) {
  // Only a clear of nothing is dropped; a draft that is present is passed on even when one is
  // already held.
  if (!draft && !m_state.selection().inspectorInvalidActionDraft()) return;
  m_state.selection().setInspectorInvalidActionDraft(draft);
}

void WindowInspectorHost::unsavedShortcutDraftChanged(
    const std::optional<KeyBindingInspectorUnsavedShortcutDraft>& draft) {
  if (!draft && !m_state.selection().inspectorUnsavedShortcutDraft()) return;
  m_state.selection().setInspectorUnsavedShortcutDraft(draft);
}

void WindowInspectorHost::shortcutEditingStateChanged(bool isEditing) {
  if (!isEditing && !m_state.selection().shortcutEditorIsActive()) return;
  m_state.selection().setShortcutEditorIsActive(isEditing);
}

// ---- The new-binding panel's host

WindowNewKeyBindingPanelHost::WindowNewKeyBindingPanelHost(KeyBindingsContentState& state)
    : m_state(state), m_lastDraft(state.newBindingPanel().draft().value_or(FlatKeysAndActionRow{})) {}

FlatKeysAndActionRow WindowNewKeyBindingPanelHost::draft() const {
  // Reading refreshes the copy, which is why it is mutable. Once the state has no draft, the
  // result is the one from the last read that found one, or else from the constructor.
  if (const auto& draft = m_state.newBindingPanel().draft()) m_lastDraft = *draft;
  return m_lastDraft;
}

void WindowNewKeyBindingPanelHost::setDraft(const FlatKeysAndActionRow& row) { m_state.newBindingPanel().setDraft(row); }

void WindowNewKeyBindingPanelHost::saveDraft(const FlatKeysAndActionRow& row) {
  // Unlike the other draft calls, which go to newBindingPanel, a save goes through editing, as the
  // inspector's row edits do.
  m_state.editing().saveNewKeyBindingPanelDraft(row);
}

void WindowNewKeyBindingPanelHost::discardDraft() { m_state.newBindingPanel().requestDiscard(); }

void WindowNewKeyBindingPanelHost::dismissDraft() { m_state.newBindingPanel().dismiss(); }

void WindowNewKeyBindingPanelHost::conflictActionHandler(ShortcutConflictAction, const FlatKeysAndActionRow& row) {
  m_state.navigation().showRow(row.id);
}

void WindowNewKeyBindingPanelHost::shortcutEditingStateChanged(bool active) { m_state.selection().setShortcutEditorIsActive(active); }

NewKeyBindingPanelModel::Environment newKeyBindingPanelEnvironment(const KeyBindingsContentState& state,
                                                                   std::optional<int> reservedTriggerKeyCode) {
  NewKeyBindingPanelModel::Environment environment;
  environment.existingRows = state.mirror().flatKeysAndActionRows().value_or(SharedRows());
  environment.reservedTriggerKeyCode = reservedTriggerKeyCode;
  environment.showsShortcutHints = state.view().showsKeyboardShortcutHints();
  environment.showsCommandShortcutBadges = state.view().isCommandModifierPressed();
  return environment;
}

}  // namespace editor
