/*
 * Keeps the action draft between edits and stands between the editors and the host. Reads come
 * from the inputs held by reference, so they follow whatever the owner last put there; edits and
 * reports go straight to the host and nothing stored is changed here. The draft is tied to its
 * binding by a row id, which is compared before the draft is taken to speak for the inspected row.
 */
#include "editor/inspector/KeyBindingInspectorActionState.h"

#include <variant>

namespace editor {

void KeyBindingInspectorActionState::resetActionDraft(const FlatKeysAndActionRow& row) {
  m_actionDraft = ActionEditorDraft::fromAction(row.action);
  m_actionDraftRowID = row.id;
  m_actionValidationMessage.reset();
  invalidActionDraftChanged(std::nullopt);
}

void KeyBindingInspectorActionState::clearActionDraft() {
  m_actionDraft.reset();
  m_actionDraftRowID.reset();
  m_actionValidationMessage.reset();
}

// A draft left over from another row never counts, nor does one whose makeAction yields something
// other than an Action. Only the kinds are compared, so a difference in the description alone
// still gives true.
bool KeyBindingInspectorActionState::draftExplains(const Action::Kind& stored) const {
  if (!m_actionDraft || !m_inputs.row || m_actionDraftRowID != m_inputs.row->id) return false;
  const auto made = m_actionDraft->makeAction();
  const auto* action = std::get_if<Action>(&made);
  return action && action->kind == stored;
}

// Empty for an id other than the inspected one. Callers usually fall back to the row they were
// handed, as in currentRow(row.id).value_or(row).
std::optional<FlatKeysAndActionRow> KeyBindingInspectorActionState::currentRow(const QUuid& id) const {
  if (m_inputs.row && m_inputs.row->id == id) return m_inputs.row;
  return std::nullopt;
}

// The draft and its row id are set together; a draft with a stale id would be ignored by
// draftExplains.
void KeyBindingInspectorActionState::setActionDraft(const ActionEditorDraft& draft, const QUuid& id) {
  m_actionDraft = draft;
  m_actionDraftRowID = id;
}

void KeyBindingInspectorActionState::setActionValidationMessage(const std::optional<QString>& message) {
  m_actionValidationMessage = message;
}

void KeyBindingInspectorActionState::updateRow(const QUuid& id, const QString& undoName,
                                               const RowTransform& transform) {
  m_host.updateRow(id, undoName, transform);
}

void KeyBindingInspectorActionState::invalidActionDraftChanged(
    const std::optional<KeyBindingInspectorInvalidActionDraft>& draft) {
  m_host.invalidActionDraftChanged(draft);
}

// The passed row may be older than the inputs, so its action is used only when it is no longer the
// inspected row.
InspectorNumberedShortcutLayout KeyBindingInspectorActionState::numberedShortcutLayout(
    const FlatKeysAndActionRow& row) const {
  const FlatKeysAndActionRow current = currentRow(row.id).value_or(row);
  return InspectorNumberedShortcutLayout::forAction(current.action, currentActionDraft(row));
}

void KeyBindingInspectorActionState::unsavedShortcutDraftChanged(
    const std::optional<KeyBindingInspectorUnsavedShortcutDraft>& draft) {
  m_host.unsavedShortcutDraftChanged(draft);
}

void KeyBindingInspectorActionState::shortcutEditingStateChanged(bool isEditing) {
  m_host.shortcutEditingStateChanged(isEditing);
}

void KeyBindingInspectorActionState::shortcutRecordingCompleted() { m_host.shortcutRecordingCompleted(); }

void KeyBindingInspectorActionState::conflictActionHandler(ShortcutConflictAction action,
                                                           const FlatKeysAndActionRow& row) {
  m_host.conflictActionHandler(action, row);
}

void KeyBindingInspectorActionState::shortcutConflictActionHandler(const ShortcutConflict& conflict,
                                                                   ShortcutConflictAction action) {
  m_host.shortcutConflictActionHandler(conflict, action);
}

}  // namespace editor
