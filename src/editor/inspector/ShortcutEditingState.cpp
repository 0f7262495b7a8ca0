/*
 * Answers questions about one binding's Shortcut section by combining the open row ids of the two
 * editors with the context's purpose and validation flag. It keeps no state of its own, so each
 * answer follows the parts at the moment of the call. Record Again is the one place here that
 * changes both editors, and the order of its two steps matters.
 */
#include "editor/inspector/ShortcutEditingState.h"

#include "common/KeyNames.h"
#include "editor/EditorText.h"

namespace editor {

// ---- The section

ShortcutEditingState::Phase ShortcutEditingState::phase(const FlatKeysAndActionRow& row) const {
  if (!m_live.isLiveEditorOpen(row)) return Phase::showing;
  // A live editor whose recorder has not yet reported a state also counts as draft, as it does
  // right after beginShortcutEdit clears that state.
  return m_live.shortcutRecordingState() ? Phase::recording : Phase::draft;
}

bool ShortcutEditingState::isEditingActive() const {
  return m_live.shortcutEditorRowID() || m_manual.manualShortcutEditorRowID();
}

bool ShortcutEditingState::showsEditorValidation() const {
  return m_context.purpose() == KeyBindingInspectorPurpose::inspector || m_context.showsShortcutValidationMessages();
}

void ShortcutEditingState::recordShortcutAgain(const FlatKeysAndActionRow& row) {
  // The sheet must go first and without a report: a normal dismiss could tell the context that
  // editing ended just before recordAgain says it is active.
  if (m_manual.isManualEditorOpen(m_draft.effectiveRow(row))) m_manual.closeForLiveEditor();
  m_live.recordAgain(row);
}

// ---- The shortcut box

QString ShortcutEditingState::displayButtonTitle(const FlatKeysAndActionRow& row) {
  return row.keys.empty() ? localized("Record Shortcut") : localized("Change Shortcut");
}

QString ShortcutEditingState::displayButtonHelpText(const FlatKeysAndActionRow& row) {
  return displayButtonTitle(row) + QStringLiteral(" (") +
         common::shortcutText(common::kCtrlModifierFlag, QStringLiteral("1")) + QLatin1Char(')');
}

bool ShortcutEditingState::showsSaveAttemptMessage(
    const std::optional<QString>& saveAttemptShortcutValidationMessage) const {
  return m_context.showsShortcutValidationMessages() && saveAttemptShortcutValidationMessage.has_value();
}

bool ShortcutEditingState::showsSectionConflictRows(const FlatKeysAndActionRow& row, bool hasConflicts) const {
  // While the live editor is open for this binding the section's own rows stay hidden, so they do
  // not appear beside that editor's rows.
  return m_context.purpose() == KeyBindingInspectorPurpose::draftPanel &&
         m_context.showsShortcutValidationMessages() && !m_live.isLiveEditorOpen(row) && hasConflicts;
}

void ShortcutEditingState::showSectionConflict(const ShortcutConflict& conflict) {
  m_context.shortcutConflictActionHandler(conflict, ShortcutConflictAction::show);
}

}  // namespace editor
