/*
 * Turns edits from the action section into changes of the kept draft and, once that draft makes a
 * valid action, of the stored binding. The kind picker and the parameter editors come in through
 * selectKind and updateActionParams, which both pass a small transform to applyActionDraftChange,
 * the one place that writes. The draft, the messages and the edit permission live in the context,
 * so the queries read them anew on each call.
 */
#include "editor/action/ActionSectionController.h"

#include "common/KeyNames.h"
#include "editor/KeyBindingPresentation.h"

namespace editor {

bool ActionSectionController::isReadOnly(const FlatKeysAndActionRow& row) {
  return configurability(row.action.kind).isReadOnly();
}

QString ActionSectionController::readOnlyKindText(const FlatKeysAndActionRow& row) {
  return ActionListPresentation(row.action).kindText;
}

std::vector<ActionConfigurability::ConfigurationKind> ActionSectionController::kindOptions(
    const FlatKeysAndActionRow& row) const {
  // The draft's kind counts here, not the row's: while a draft is invalid it can hold a kind that
  // the stored row does not have yet.
  const auto kind = m_context.currentActionDraft(row).kind;
  if (m_defaults) return ActionEditorDraft::visibleKinds(*m_defaults, kind);
  return ActionEditorDraft::visibleKinds(false, false, false, kind);
}

QString ActionSectionController::kindPickerBadgeText(const FlatKeysAndActionRow& row) const {
  // With action number 3 the badge combines Ctrl with "3"; without a number it falls back to "2".
  return common::shortcutText(common::kCtrlModifierFlag,
                              QString::number(m_context.numberedShortcutLayout(row).action.value_or(2)));
}

bool ActionSectionController::badgesActive() const {
  return m_context.sectionShortcutsEnabled() && m_context.showsSectionShortcutHints();
}

std::optional<QString> ActionSectionController::visibleValidationMessage(const FlatKeysAndActionRow& row) const {
  if (!m_context.showsValidationMessages()) return std::nullopt;
  // The typing field shows its own warning under the text: not a second time.
  const auto result = m_context.currentActionDraft(row).makeAction();
  if (const auto* error = std::get_if<ActionEditorValidationError>(&result);
      error && error->kind == ActionEditorValidationError::Kind::insertTextInvalidTypingText) {
    return std::nullopt;
  }
  return m_context.actionValidationMessage();
}

void ActionSectionController::applyActionDraftChange(const FlatKeysAndActionRow& row, const QString& actionName,
                                                     const std::function<void(ActionEditorDraft&)>& transform) {
  if (!m_context.canEditKeyBindings()) return;
  ActionEditorDraft draft = m_context.currentActionDraft(row);
  // The transform works on a local copy, and the description is overwritten after it, so a
  // transform cannot change the description.
  transform(draft);
  // The description belongs to the inspector's own field: take the stored one,
  // from the newest row whenever it exists, so a description the user just
  // cleared does not come back from an older copy.
  if (const auto newest = m_context.currentRow(row.id)) {
    draft.actionDescription = newest->action.actionDescription.value_or(QString());
  } else {
    draft.actionDescription = row.action.actionDescription.value_or(QString());
  }
  // The draft is kept before it is checked, so unfinished input stays in the inspector while the
  // stored binding remains as it was.
  m_context.setActionDraft(draft, row.id);

  auto result = draft.makeAction();
  if (const auto* error = std::get_if<ActionEditorValidationError>(&result)) {
    const QString message = error->message();
    m_context.setActionValidationMessage(message);
    m_context.invalidActionDraftChanged(KeyBindingInspectorInvalidActionDraft{row.id, message});
    return;
  }
  Action action = std::get<Action>(std::move(result));
  // Both reports of an earlier failure are withdrawn before the write, matching the two that the
  // error branch sets.
  m_context.setActionValidationMessage(std::nullopt);
  m_context.invalidActionDraftChanged(std::nullopt);
  // The new action is put into a copy of whatever row the context passes in, not of the row
  // argument, which may be older; the other fields of the stored row survive.
  m_context.updateRow(row.id, actionName, [action](const FlatKeysAndActionRow& stored) {
    FlatKeysAndActionRow updated = stored;
    updated.action = action;
    return updated;
  });
}

void ActionSectionController::selectKind(const FlatKeysAndActionRow& row, ActionConfigurability::ConfigurationKind kind) {
  // The records in paramsByKind stay, so going back to an earlier kind finds its parameters again.
  applyActionDraftChange(row, kEditActionUndoName, [kind](ActionEditorDraft& draft) { draft.kind = kind; });
}

void ActionSectionController::updateActionParams(const FlatKeysAndActionRow& row,
                                                 ActionConfigurability::ConfigurationKind kind,
                                                 const ActionEditorParams& params) {
  // Files the record under the given kind and leaves draft.kind alone, so a late commit does not
  // switch the kind.
  applyActionDraftChange(row, kEditActionUndoName,
                         [kind, params](ActionEditorDraft& draft) { draft.paramsByKind.insert(kind, params); });
}

}  // namespace editor
