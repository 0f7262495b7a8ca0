/*
 * Keeps the sheet's row id and a snapshot of the draft taken on opening, while the edits
 * themselves go to the draft shared with the live editor. Cancel puts the snapshot back, save
 * commits the draft and closes both editors, and the other closing paths differ in what they
 * report and whether they clear the draft. Closing reports ask the live editor whether it is still
 * open, so the sheet's end does not by itself end editing.
 */
#include "editor/inspector/ShortcutManualEditor.h"

#include "editor/EditorText.h"

namespace editor {

std::optional<FlatKeysAndActionRow> ShortcutManualEditor::manualShortcutEditorRow() const {
  if (!m_manualShortcutEditorRowID) return std::nullopt;
  // The id can outlive its row: when the context no longer lists the binding, the result is empty
  // although the id is still set.
  for (const auto& row : m_context.rows()) {
    if (row.id == *m_manualShortcutEditorRowID) return row;
  }
  return std::nullopt;
}

// ---- Opening and closing

void ShortcutManualEditor::beginManualShortcutEdit(const FlatKeysAndActionRow& row) {
  const FlatKeysAndActionRow current = m_draft.effectiveRow(row);
  m_manualShortcutEditorRowID = current.id;
  m_context.shortcutEditingStateChanged(true);
  // Over an open live editor the sheet starts from the live draft.
  if (!m_live.isLiveEditorOpen(current)) m_draft.setShortcut(current.leaderKey, current.keys);
  // Taken after the draft is loaded, so over a live editor Cancel returns to the unsaved live
  // draft, not to the stored binding.
  m_manualShortcutEditorInitialLeaderKey = m_draft.shortcutLeaderKey();
  m_manualShortcutEditorInitialTriggerKeys = m_draft.shortcutTriggerKeys();
  m_draft.clearLeaderKeySettingError();
  // Dropping the recording state puts an open live editor into its draft phase and disables its
  // keyboard while the sheet edits the same keys.
  m_live.recordingStateChanged(std::nullopt);
  m_draft.setShortcutValidationMessage(std::nullopt);
  m_draft.setShouldShowShortcutConflicts(true);
}

void ShortcutManualEditor::cancelManualShortcutEdit(const FlatKeysAndActionRow& row) {
  // Both values are set only while a sheet is open; without them the draft is left as it is.
  if (m_manualShortcutEditorInitialLeaderKey && m_manualShortcutEditorInitialTriggerKeys) {
    m_draft.setShortcut(*m_manualShortcutEditorInitialLeaderKey, *m_manualShortcutEditorInitialTriggerKeys);
  }
  dismissManualShortcutEditor();
  // The restored draft may still differ from the binding when a live editor is open, so the
  // unsaved report is worked out again after the restore.
  m_live.reportUnsavedDraft(m_draft.effectiveRow(row));
}

void ShortcutManualEditor::dismissManualShortcutEditor() {
  closeForLiveEditor();
  // A live editor left open under the sheet keeps editing active: the host
  // must not take the shortcut keys back while its draft is pending.
  m_context.shortcutEditingStateChanged(m_live.shortcutEditorRowID().has_value());
  // Only the error and the message are cleared. The leader and keys stay, because a live editor
  // under the sheet goes on using them.
  m_draft.clearLeaderKeySettingError();
  m_draft.setShortcutValidationMessage(std::nullopt);
}

void ShortcutManualEditor::resetManualShortcutEditor() {
  closeForLiveEditor();
  // See dismissManualShortcutEditor: the live editor under the sheet stays open.
  m_context.shortcutEditingStateChanged(m_live.shortcutEditorRowID().has_value());
  m_draft.reset();
  m_live.resetRecorder();
}

// The shared closing step: it forgets the sheet's id and snapshot but touches neither draft nor
// context, so each caller adds the reports it needs.
void ShortcutManualEditor::closeForLiveEditor() {
  m_manualShortcutEditorRowID.reset();
  m_manualShortcutEditorInitialLeaderKey.reset();
  m_manualShortcutEditorInitialTriggerKeys.reset();
}

// ---- The availability keyboard

ShortcutKeyboardInputs ShortcutManualEditor::manualKeyboardInputs(const FlatKeysAndActionRow& row) const {
  ShortcutKeyboardInputs inputs;
  inputs.currentLeaderKey = m_draft.shortcutLeaderKey();
  inputs.isEnabled = true;
  inputs.prefixKeys = m_draft.shortcutTriggerKeys();
  // Worked out from the draft's leader and keys, so the keyboard judges candidates by the
  // continuation a save would store.
  inputs.candidateHoldContinuationIndexAfterAction = m_draft.shortcutHoldContinuationIndexAfterAction(row);
  inputs.reservedKeyCode = m_context.reservedTriggerKeyCode();
  return inputs;
}

// ---- Saving

bool ShortcutManualEditor::canSaveManualShortcutEdit(const FlatKeysAndActionRow& row) const {
  if (!m_context.canEditKeyBindings()) return false;
  if (m_manualShortcutEditorRowID != row.id) return false;
  if (m_draft.shortcutLeaderKeySettingError()) return false;
  // Compared with the binding, not with the opening snapshot: a sheet opened over an already
  // changed live draft can be saved at once, and keys edited back to the binding's own disable
  // Save again.
  return !(m_draft.shortcutLeaderKey() == row.leaderKey) || m_draft.shortcutTriggerKeys() != row.keys;
}

bool ShortcutManualEditor::saveManualShortcutEdit(const FlatKeysAndActionRow& row) {
  if (!canSaveManualShortcutEdit(row)) return false;
  if (const auto& error = m_draft.shortcutLeaderKeySettingError()) {
    m_draft.setShortcutValidationMessage(localized("Invalid leader key: %1.").arg(message(*error)));
    return false;
  }
  if (m_draft.shortcutTriggerKeys().empty()) {
    m_draft.setShortcutValidationMessage(localized("Add at least one trigger key."));
    return false;
  }
  if (m_context.showsValidationMessages() && !m_draft.passesConflictChecks(row, false)) return false;
  // Commit comes first because closing the live editor also resets the shared draft. That last
  // call also reports that editing ended and nothing is unsaved, even if only the sheet was open.
  m_draft.commit(row);
  dismissManualShortcutEditor();
  m_live.resetShortcutEditor();
  return true;
}

// ---- Conflict rows

void ShortcutManualEditor::showManualShortcutConflict(const ShortcutConflict& conflict) {
  resetManualShortcutEditor();
  m_draft.showConflict(conflict);
}

void ShortcutManualEditor::showManualHoldLeaderTapBehaviorConflict(const HoldLeaderTapBehaviorConflict& conflict) {
  resetManualShortcutEditor();
  m_context.conflictActionHandler(ShortcutConflictAction::show, conflict.conflictingRow);
}

}  // namespace editor
