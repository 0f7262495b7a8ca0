/*
 * Runs one live editing session: an open call stores the row id and loads the shared draft, the
 * recorder or keyboard changes the draft, and a save or a completed panel recording commits it and
 * resets everything. Methods that work on a binding first fetch its effective row, because the
 * caller's copy may be older than the context's. The stored row id decides whether a draft counts
 * as unsaved, so it is set before the draft is reported.
 */
#include "editor/inspector/ShortcutLiveEditor.h"

#include "editor/EditorText.h"
#include "editor/inspector/ShortcutRowTransforms.h"

namespace editor {

// ---- Opening and closing

void ShortcutLiveEditor::beginShortcutEdit(const FlatKeysAndActionRow& row) {
  const FlatKeysAndActionRow current = m_draft.effectiveRow(row);
  m_shortcutEditorRowID = current.id;
  m_context.shortcutEditingStateChanged(true);
  m_draft.setShortcut(current.leaderKey, current.keys);
  m_draft.clearLeaderKeySettingError();
  m_shortcutRecordingState.reset();
  // Zero asks for no restart, so opening leaves the recorder to start by itself; only recordAgain
  // raises the token.
  m_shortcutRecorderRestartToken = 0;
  m_draft.setShortcutValidationMessage(std::nullopt);
  m_draft.setShouldShowShortcutConflicts(false);
  reportUnsavedDraft(current);
}

void ShortcutLiveEditor::recordAgain(const FlatKeysAndActionRow& row) {
  const FlatKeysAndActionRow current = m_draft.effectiveRow(row);
  m_shortcutEditorRowID = current.id;
  m_context.shortcutEditingStateChanged(true);
  // Only the keys are emptied; the draft keeps its leader key. For a binding that has keys, the
  // report at the end therefore finds an unsaved change.
  m_draft.deleteAllShortcutTriggerKeys();
  m_shortcutRecordingState.reset();
  m_draft.setShouldShowShortcutConflicts(false);
  // Each call needs a value the recorder has not seen: from 0 the first call gives 1, the next
  // gives 2.
  ++m_shortcutRecorderRestartToken;
  reportUnsavedDraft(current);
}

// The draft is lost here, so callers that want to keep it commit first. The context hears both
// that editing ended and that nothing is unsaved.
void ShortcutLiveEditor::resetShortcutEditor() {
  m_shortcutEditorRowID.reset();
  m_context.shortcutEditingStateChanged(false);
  m_draft.reset();
  resetRecorder();
  m_context.unsavedShortcutDraftChanged(std::nullopt);
}

void ShortcutLiveEditor::resetRecorder() {
  m_shortcutRecordingState.reset();
  m_shortcutRecorderRestartToken = 0;
}

// ---- The recorder

void ShortcutLiveEditor::recordingStateChanged(const std::optional<ShortcutRecordingState>& state) {
  m_shortcutRecordingState = state;
}

void ShortcutLiveEditor::didRecord(const FlatKeysAndActionRow& row, const LeaderKey& leaderKey,
                                   const std::vector<int>& triggerKeys) {
  const FlatKeysAndActionRow current = m_draft.effectiveRow(row);
  m_draft.setShortcut(leaderKey, triggerKeys);
  m_draft.setShortcutValidationMessage(std::nullopt);
  m_draft.setShouldShowShortcutConflicts(true);
  // In the inspector the recording stays in the draft with the editor open, and only the unsaved
  // report goes out. In the panel it is committed at once and the editor closes.
  if (m_context.purpose() == KeyBindingInspectorPurpose::inspector) {
    reportUnsavedDraft(current);
    return;
  }
  m_context.shortcutRecordingCompleted();
  // The commit must come before the reset, which returns the draft to its reset values.
  m_draft.commit(current);
  resetShortcutEditor();
}

void ShortcutLiveEditor::didCancelRecording(const FlatKeysAndActionRow& row) {
  // Escape closes the editor only when nothing would be lost. After Record Again on a binding with
  // keys the draft is empty and differs from it, so the editor stays open.
  if (!hasUnsavedShortcutChange(row)) resetShortcutEditor();
}

void ShortcutLiveEditor::didClickOutsideWhileRecording(const FlatKeysAndActionRow& row) {
  if (m_context.purpose() == KeyBindingInspectorPurpose::inspector) {
    didCancelRecording(row);
  } else {
    // Outside the inspector the click closes the editor even when the draft differs from the
    // binding.
    resetShortcutEditor();
  }
}

// ---- The availability keyboard

ShortcutKeyboardInputs ShortcutLiveEditor::liveKeyboardInputs(const FlatKeysAndActionRow& row) const {
  const FlatKeysAndActionRow current = m_draft.effectiveRow(row);
  ShortcutKeyboardInputs inputs;
  // A null leader means the recorder is absent or not yet at the trigger keys. The keyboard is
  // then disabled and falls back to the draft's leader.
  const LeaderKey* recordingLeader = m_shortcutRecordingState ? m_shortcutRecordingState->recordingLeaderKey() : nullptr;
  inputs.isEnabled = recordingLeader != nullptr;
  inputs.currentLeaderKey = recordingLeader ? *recordingLeader : m_draft.shortcutLeaderKey();
  // While recording, the keys pressed so far live in the recording state; the draft gets them only
  // when didRecord runs.
  inputs.prefixKeys = m_shortcutRecordingState ? m_shortcutRecordingState->triggerKeys() : m_draft.shortcutTriggerKeys();
  inputs.candidateHoldContinuationIndexAfterAction =
      carriedContinuationIndex(inputs.currentLeaderKey, current.holdContinuationIndexAfterAction, inputs.prefixKeys);
  inputs.reservedKeyCode = m_context.reservedTriggerKeyCode();
  return inputs;
}

void ShortcutLiveEditor::liveKeyboardKeyClicked(const FlatKeysAndActionRow& row, const ShortcutKeyboardInputs& asBuilt,
                                                int keyCode) {
  if (!asBuilt.isEnabled) return;  // the keyboard takes clicks only while trigger keys are recorded
  const FlatKeysAndActionRow current = m_draft.effectiveRow(row);
  // The clicked key belongs to the prefix the keyboard was drawn with, so that snapshot goes back
  // into the draft first. A keyboard built with keys 1, 2 and a click on 3 gives 1, 2, 3, even if
  // the recorder has moved on since.
  m_draft.setShortcut(asBuilt.currentLeaderKey, asBuilt.prefixKeys);
  m_draft.appendShortcutTriggerKey(keyCode);
  if (m_context.purpose() == KeyBindingInspectorPurpose::draftPanel) {
    m_draft.commit(current);
    m_context.shortcutRecordingCompleted();
  } else {
    reportUnsavedDraft(current);
  }
}

// ---- The draft against the binding

bool ShortcutLiveEditor::hasUnsavedShortcutChange(const FlatKeysAndActionRow& row) const {
  // A draft belongs to one binding only, so a row other than the open one never has unsaved
  // changes.
  if (m_shortcutEditorRowID != row.id) return false;
  const FlatKeysAndActionRow current = m_draft.effectiveRow(row);
  // The continuation is compared in normal form, so a stored index that no longer fits the
  // binding's keys does not by itself count as an edit.
  return !(m_draft.shortcutLeaderKey() == current.leaderKey) || m_draft.shortcutTriggerKeys() != current.keys ||
         m_draft.shortcutHoldContinuationIndexAfterAction(current) != normalizedContinuationIndex(current);
}

void ShortcutLiveEditor::reportUnsavedDraft(const FlatKeysAndActionRow& row) {
  if (hasUnsavedShortcutChange(row)) {
    m_context.unsavedShortcutDraftChanged(KeyBindingInspectorUnsavedShortcutDraft{row.id});
  } else {
    m_context.unsavedShortcutDraftChanged(std::nullopt);
  }
}

// ---- Saving

bool ShortcutLiveEditor::canSaveShortcutEdit(const FlatKeysAndActionRow& row) const {
  return m_context.canEditKeyBindings() && hasUnsavedShortcutChange(row);
}

bool ShortcutLiveEditor::saveShortcutEdit(const FlatKeysAndActionRow& row) {
  if (!canSaveShortcutEdit(row)) return false;
  const FlatKeysAndActionRow current = m_draft.effectiveRow(row);
  if (m_draft.shortcutTriggerKeys().empty()) {
    // An empty draft can reach this point, since emptying the keys is itself a change that enables
    // Save. The editor stays open with the message.
    m_draft.setShortcutValidationMessage(localized("Record at least one trigger key."));
    m_draft.setShouldShowShortcutConflicts(false);
    return false;
  }
  // The check leaves its own message and conflict rows in the draft, so a failure needs only to
  // return. It runs only where the context shows validation messages.
  if (m_context.showsValidationMessages() && !m_draft.passesConflictChecks(current, true)) return false;
  m_draft.commit(current);
  resetShortcutEditor();
  return true;
}

// ---- Conflict rows

void ShortcutLiveEditor::showLiveShortcutConflict(const ShortcutConflict& conflict) {
  // The editor closes before the show action runs, so the context has already been told that
  // editing ended and no draft is pending.
  resetShortcutEditor();
  m_draft.showConflict(conflict);
}

void ShortcutLiveEditor::showLiveHoldLeaderTapBehaviorConflict(const HoldLeaderTapBehaviorConflict& conflict) {
  resetShortcutEditor();
  m_context.conflictActionHandler(ShortcutConflictAction::show, conflict.conflictingRow);
}

}  // namespace editor
