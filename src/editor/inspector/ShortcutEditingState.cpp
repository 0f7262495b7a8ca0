#include "editor/inspector/ShortcutEditingState.h"

#include <algorithm>

#include "common/KeyNames.h"
#include "editor/EditorText.h"
#include "editor/recording/ShortcutAvailabilityKeyboardModel.h"
#include "model/KeyCodes.h"

namespace editor {

const std::vector<std::vector<int>>& ShortcutEditingState::keyboardKeyRows() {
  return ShortcutAvailabilityKeyboardModel::standardKeyRows();
}

const std::vector<int>& ShortcutEditingState::keyboardSplitLeftKeyCounts() {
  return ShortcutAvailabilityKeyboardModel::standardSplitLeftKeyCounts();
}

// ---- State

FlatKeysAndActionRow ShortcutEditingState::effectiveRow(const FlatKeysAndActionRow& row) const {
  return m_context.currentRow(row.id).value_or(row);
}

ShortcutEditingState::Phase ShortcutEditingState::phase(const FlatKeysAndActionRow& row) const {
  if (!isLiveEditorOpen(row)) return Phase::showing;
  return m_shortcutRecordingState ? Phase::recording : Phase::draft;
}

std::optional<FlatKeysAndActionRow> ShortcutEditingState::manualShortcutEditorRow() const {
  if (!m_manualShortcutEditorRowID) return std::nullopt;
  for (const auto& row : m_context.rows()) {
    if (row.id == *m_manualShortcutEditorRowID) return row;
  }
  return std::nullopt;
}

bool ShortcutEditingState::showsEditorValidation() const {
  return m_context.purpose() == KeyBindingInspectorPurpose::inspector || m_context.showsShortcutValidationMessages();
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
  return m_context.purpose() == KeyBindingInspectorPurpose::draftPanel &&
         m_context.showsShortcutValidationMessages() && !isLiveEditorOpen(row) && hasConflicts;
}

// ---- Commands

void ShortcutEditingState::resetDraftValues() {
  m_shortcutLeaderKey = LeaderKey::hold(KeyCodes::space, true);
  m_shortcutLeaderKeySettingError.reset();
  m_shortcutTriggerKeys.clear();
  m_shortcutRecordingState.reset();
  m_shortcutRecorderRestartToken = 0;
  m_shortcutValidationMessage.reset();
  m_shouldShowShortcutConflicts = false;
}

void ShortcutEditingState::reportUnsavedDraft(const FlatKeysAndActionRow& row) {
  if (hasUnsavedShortcutChange(row)) {
    m_context.unsavedShortcutDraftChanged(KeyBindingInspectorUnsavedShortcutDraft{row.id});
  } else {
    m_context.unsavedShortcutDraftChanged(std::nullopt);
  }
}

void ShortcutEditingState::beginShortcutEdit(const FlatKeysAndActionRow& row) {
  const FlatKeysAndActionRow current = effectiveRow(row);
  m_shortcutEditorRowID = current.id;
  m_context.shortcutEditingStateChanged(true);
  m_shortcutLeaderKey = current.leaderKey;
  m_shortcutLeaderKeySettingError.reset();
  m_shortcutTriggerKeys = current.keys;
  m_shortcutRecordingState.reset();
  m_shortcutRecorderRestartToken = 0;
  m_shortcutValidationMessage.reset();
  m_shouldShowShortcutConflicts = false;
  reportUnsavedDraft(current);
}

void ShortcutEditingState::recordShortcutAgain(const FlatKeysAndActionRow& row) {
  const FlatKeysAndActionRow current = effectiveRow(row);
  m_shortcutEditorRowID = current.id;
  m_context.shortcutEditingStateChanged(true);
  if (m_manualShortcutEditorRowID == current.id) {
    m_manualShortcutEditorRowID.reset();
    m_manualShortcutEditorInitialLeaderKey.reset();
    m_manualShortcutEditorInitialTriggerKeys.reset();
  }
  m_shortcutTriggerKeys.clear();
  m_shortcutRecordingState.reset();
  m_shortcutValidationMessage.reset();
  m_shouldShowShortcutConflicts = false;
  ++m_shortcutRecorderRestartToken;
  reportUnsavedDraft(current);
}

void ShortcutEditingState::resetShortcutEditor() {
  m_shortcutEditorRowID.reset();
  m_context.shortcutEditingStateChanged(false);
  resetDraftValues();
  m_context.unsavedShortcutDraftChanged(std::nullopt);
}

void ShortcutEditingState::resetManualShortcutEditor() {
  m_manualShortcutEditorRowID.reset();
  // A live editor left open under the sheet keeps editing active: the host
  // must not take the shortcut keys back while its draft is pending.
  m_context.shortcutEditingStateChanged(m_shortcutEditorRowID.has_value());
  m_manualShortcutEditorInitialLeaderKey.reset();
  m_manualShortcutEditorInitialTriggerKeys.reset();
  resetDraftValues();
}

void ShortcutEditingState::beginManualShortcutEdit(const FlatKeysAndActionRow& row) {
  const FlatKeysAndActionRow current = effectiveRow(row);
  m_manualShortcutEditorRowID = current.id;
  m_context.shortcutEditingStateChanged(true);
  // Over an open live editor the sheet starts from the live draft.
  if (!isLiveEditorOpen(current)) {
    m_shortcutLeaderKey = current.leaderKey;
    m_shortcutTriggerKeys = current.keys;
  }
  m_manualShortcutEditorInitialLeaderKey = m_shortcutLeaderKey;
  m_manualShortcutEditorInitialTriggerKeys = m_shortcutTriggerKeys;
  m_shortcutLeaderKeySettingError.reset();
  m_shortcutRecordingState.reset();
  m_shortcutValidationMessage.reset();
  m_shouldShowShortcutConflicts = true;
}

void ShortcutEditingState::cancelManualShortcutEdit(const FlatKeysAndActionRow& row) {
  if (m_manualShortcutEditorInitialLeaderKey) m_shortcutLeaderKey = *m_manualShortcutEditorInitialLeaderKey;
  if (m_manualShortcutEditorInitialTriggerKeys) m_shortcutTriggerKeys = *m_manualShortcutEditorInitialTriggerKeys;
  dismissManualShortcutEditor();
  reportUnsavedDraft(effectiveRow(row));
}

void ShortcutEditingState::dismissManualShortcutEditor() {
  m_manualShortcutEditorRowID.reset();
  // See resetManualShortcutEditor: the live editor under the sheet stays open.
  m_context.shortcutEditingStateChanged(m_shortcutEditorRowID.has_value());
  m_manualShortcutEditorInitialLeaderKey.reset();
  m_manualShortcutEditorInitialTriggerKeys.reset();
  m_shortcutLeaderKeySettingError.reset();
  m_shortcutValidationMessage.reset();
}

// ---- The live editor's recorder

void ShortcutEditingState::recordingStateChanged(const std::optional<ShortcutRecordingState>& state) {
  m_shortcutRecordingState = state;
}

void ShortcutEditingState::didRecord(const FlatKeysAndActionRow& row, const LeaderKey& leaderKey,
                                     const std::vector<int>& triggerKeys) {
  const FlatKeysAndActionRow current = effectiveRow(row);
  m_shortcutLeaderKey = leaderKey;
  m_shortcutTriggerKeys = triggerKeys;
  m_shortcutValidationMessage.reset();
  m_shouldShowShortcutConflicts = true;
  if (m_context.purpose() == KeyBindingInspectorPurpose::inspector) {
    reportUnsavedDraft(current);
    return;
  }
  m_context.shortcutRecordingCompleted();
  m_context.updateRow(current.id, kChangeShortcutUndoName, [leaderKey, triggerKeys](const FlatKeysAndActionRow& stored) {
    return replacingShortcut(stored, leaderKey, triggerKeys);
  });
  resetShortcutEditor();
}

void ShortcutEditingState::didCancelRecording(const FlatKeysAndActionRow& row) {
  if (!hasUnsavedShortcutChange(row)) resetShortcutEditor();
}

void ShortcutEditingState::didClickOutsideWhileRecording(const FlatKeysAndActionRow& row) {
  if (m_context.purpose() == KeyBindingInspectorPurpose::inspector) {
    didCancelRecording(row);
  } else {
    resetShortcutEditor();
  }
}

// ---- Availability keyboards

ShortcutEditingState::AvailabilityKeyboardInputs ShortcutEditingState::liveKeyboardInputs(
    const FlatKeysAndActionRow& row) const {
  const FlatKeysAndActionRow current = effectiveRow(row);
  AvailabilityKeyboardInputs inputs;
  const LeaderKey* recordingLeader = m_shortcutRecordingState ? m_shortcutRecordingState->recordingLeaderKey() : nullptr;
  inputs.isEnabled = recordingLeader != nullptr;
  inputs.currentLeaderKey = recordingLeader ? *recordingLeader : m_shortcutLeaderKey;
  inputs.prefixKeys = m_shortcutRecordingState ? m_shortcutRecordingState->triggerKeys() : m_shortcutTriggerKeys;
  inputs.candidateHoldContinuationIndexAfterAction =
      carriedContinuationIndex(inputs.currentLeaderKey, current.holdContinuationIndexAfterAction, inputs.prefixKeys);
  inputs.reservedKeyCode = m_context.reservedTriggerKeyCode();
  return inputs;
}

void ShortcutEditingState::liveKeyboardKeyClicked(const FlatKeysAndActionRow& row,
                                                  const AvailabilityKeyboardInputs& asBuilt, int keyCode) {
  if (!asBuilt.isEnabled) return;  // the keyboard takes clicks only while trigger keys are recorded
  const FlatKeysAndActionRow current = effectiveRow(row);
  m_shortcutLeaderKey = asBuilt.currentLeaderKey;
  m_shortcutTriggerKeys = asBuilt.prefixKeys;
  appendShortcutTriggerKey(keyCode);
  if (m_context.purpose() == KeyBindingInspectorPurpose::draftPanel) {
    const LeaderKey leaderKey = m_shortcutLeaderKey;
    const std::vector<int> keys = m_shortcutTriggerKeys;
    m_context.updateRow(current.id, kChangeShortcutUndoName, [leaderKey, keys](const FlatKeysAndActionRow& stored) {
      return replacingShortcut(stored, leaderKey, keys);
    });
    m_context.shortcutRecordingCompleted();
  } else {
    reportUnsavedDraft(current);
  }
}

ShortcutEditingState::AvailabilityKeyboardInputs ShortcutEditingState::manualKeyboardInputs(
    const FlatKeysAndActionRow& row) const {
  AvailabilityKeyboardInputs inputs;
  inputs.currentLeaderKey = m_shortcutLeaderKey;
  inputs.isEnabled = true;
  inputs.prefixKeys = m_shortcutTriggerKeys;
  inputs.candidateHoldContinuationIndexAfterAction = shortcutHoldContinuationIndexAfterAction(row);
  inputs.reservedKeyCode = m_context.reservedTriggerKeyCode();
  return inputs;
}

// ---- The manual editor's controls

void ShortcutEditingState::appendShortcutTriggerKey(int keyCode) {
  m_shortcutTriggerKeys.push_back(keyCode);
  m_shortcutValidationMessage.reset();
  m_shouldShowShortcutConflicts = true;
}

void ShortcutEditingState::removeShortcutTriggerKey(int position) {
  if (position < 0 || position >= static_cast<int>(m_shortcutTriggerKeys.size())) return;
  m_shortcutTriggerKeys.erase(m_shortcutTriggerKeys.begin() + position);
  m_shortcutValidationMessage.reset();
}

void ShortcutEditingState::deleteAllShortcutTriggerKeys() {
  m_shortcutTriggerKeys.clear();
  m_shortcutValidationMessage.reset();
}

void ShortcutEditingState::leaderKeyEditorReported(const std::variant<LeaderKey, SettingError>& result) {
  if (const auto* leaderKey = std::get_if<LeaderKey>(&result)) {
    m_shortcutLeaderKey = *leaderKey;
    m_shortcutLeaderKeySettingError.reset();
    m_shortcutValidationMessage.reset();
    return;
  }
  const SettingError error = std::get<SettingError>(result);
  m_shortcutLeaderKeySettingError = error;
  m_shortcutValidationMessage = localized("Invalid leader key: %1.").arg(message(error));
}

QString ShortcutEditingState::triggerKeyPickerPlaceholder() const {
  return m_shortcutTriggerKeys.empty() ? localized("Click to add a key") : localized("Add more keys");
}

// ---- Draft queries

bool ShortcutEditingState::hasUnsavedShortcutChange(const FlatKeysAndActionRow& row) const {
  if (m_shortcutEditorRowID != row.id) return false;
  const FlatKeysAndActionRow current = effectiveRow(row);
  return !(m_shortcutLeaderKey == current.leaderKey) || m_shortcutTriggerKeys != current.keys ||
         shortcutHoldContinuationIndexAfterAction(current) != normalizedContinuationIndex(current);
}

std::optional<int> ShortcutEditingState::shortcutHoldContinuationIndexAfterAction(
    const FlatKeysAndActionRow& row) const {
  return carriedContinuationIndex(m_shortcutLeaderKey, effectiveRow(row).holdContinuationIndexAfterAction,
                                  m_shortcutTriggerKeys);
}

std::vector<ShortcutConflict> ShortcutEditingState::currentShortcutConflicts(const FlatKeysAndActionRow& row) const {
  if (m_shortcutTriggerKeys.empty()) return {};
  const FlatKeysAndActionRow current = effectiveRow(row);
  return ShortcutConflict::conflicts(m_shortcutTriggerKeys, current.applicationScope, m_shortcutLeaderKey,
                                     shortcutHoldContinuationIndexAfterAction(current), m_context.rows(), &current);
}

std::vector<HoldLeaderTapBehaviorConflict> ShortcutEditingState::currentHoldLeaderTapBehaviorConflicts(
    const FlatKeysAndActionRow& row) const {
  const FlatKeysAndActionRow current = effectiveRow(row);
  return HoldLeaderTapBehaviorConflict::conflicts(current.applicationScope, m_shortcutLeaderKey, m_context.rows(),
                                                  &current);
}

std::vector<ReservedTriggerConflict> ShortcutEditingState::currentReservedTriggerConflicts(
    const FlatKeysAndActionRow& row) const {
  if (m_shortcutTriggerKeys.empty()) return {};
  const FlatKeysAndActionRow candidate = replacingShortcut(effectiveRow(row), m_shortcutLeaderKey, m_shortcutTriggerKeys);
  return ReservedTriggerConflict::conflictsForCandidate(m_context.reservedTriggerKeyCode(), m_shortcutTriggerKeys,
                                                        candidate);
}

// ---- Saving

bool ShortcutEditingState::passesConflictChecks(const FlatKeysAndActionRow& row, bool showsConflictRows) {
  const auto conflicts = currentShortcutConflicts(row);
  if (std::any_of(conflicts.begin(), conflicts.end(), [](const auto& c) { return c.isBlocking(); })) {
    // The conflict rows are the only feedback.
    m_shortcutValidationMessage.reset();
    if (showsConflictRows) m_shouldShowShortcutConflicts = true;
    return false;
  }
  const auto tapConflicts = currentHoldLeaderTapBehaviorConflicts(row);
  if (std::any_of(tapConflicts.begin(), tapConflicts.end(), [](const auto& c) { return c.conflictingRow.enabled; })) {
    m_shortcutValidationMessage = localized("This hold leader uses a different tap behavior than an enabled key binding.");
    if (showsConflictRows) m_shouldShowShortcutConflicts = true;
    return false;
  }
  const auto reserved = currentReservedTriggerConflicts(row);
  if (std::any_of(reserved.begin(), reserved.end(), [](const auto& c) { return c.conflictingRow.enabled; })) {
    m_shortcutValidationMessage = localized("This shortcut uses the global Search Trigger.");
    if (showsConflictRows) m_shouldShowShortcutConflicts = true;
    return false;
  }
  return true;
}

void ShortcutEditingState::commitDraft(const FlatKeysAndActionRow& row) {
  const LeaderKey leaderKey = m_shortcutLeaderKey;
  const std::vector<int> keys = m_shortcutTriggerKeys;
  m_context.updateRow(row.id, kChangeShortcutUndoName, [leaderKey, keys](const FlatKeysAndActionRow& stored) {
    return replacingShortcut(stored, leaderKey, keys);
  });
}

bool ShortcutEditingState::canSaveShortcutEdit(const FlatKeysAndActionRow& row) const {
  return m_context.canEditKeyBindings() && hasUnsavedShortcutChange(row);
}

bool ShortcutEditingState::saveShortcutEdit(const FlatKeysAndActionRow& row) {
  if (!canSaveShortcutEdit(row)) return false;
  const FlatKeysAndActionRow current = effectiveRow(row);
  if (m_shortcutTriggerKeys.empty()) {
    m_shortcutValidationMessage = localized("Record at least one trigger key.");
    m_shouldShowShortcutConflicts = false;
    return false;
  }
  if (m_context.showsValidationMessages() && !passesConflictChecks(current, true)) return false;
  commitDraft(current);
  resetShortcutEditor();
  return true;
}

bool ShortcutEditingState::canSaveManualShortcutEdit(const FlatKeysAndActionRow& row) const {
  if (!m_context.canEditKeyBindings()) return false;
  if (m_manualShortcutEditorRowID != row.id) return false;
  if (m_shortcutLeaderKeySettingError) return false;
  return !(m_shortcutLeaderKey == row.leaderKey) || m_shortcutTriggerKeys != row.keys;
}

bool ShortcutEditingState::saveManualShortcutEdit(const FlatKeysAndActionRow& row) {
  if (!canSaveManualShortcutEdit(row)) return false;
  if (m_shortcutLeaderKeySettingError) {
    m_shortcutValidationMessage = localized("Invalid leader key: %1.").arg(message(*m_shortcutLeaderKeySettingError));
    return false;
  }
  if (m_shortcutTriggerKeys.empty()) {
    m_shortcutValidationMessage = localized("Add at least one trigger key.");
    return false;
  }
  if (m_context.showsValidationMessages() && !passesConflictChecks(row, false)) return false;
  commitDraft(row);
  dismissManualShortcutEditor();
  resetShortcutEditor();
  return true;
}

// ---- Conflict rows

void ShortcutEditingState::showConflict(const ShortcutConflict& conflict) {
  if (m_context.purpose() == KeyBindingInspectorPurpose::draftPanel) {
    m_context.shortcutConflictActionHandler(conflict, ShortcutConflictAction::show);
  } else {
    m_context.conflictActionHandler(ShortcutConflictAction::show, conflict.conflictingRow);
  }
}

void ShortcutEditingState::showLiveShortcutConflict(const ShortcutConflict& conflict) {
  resetShortcutEditor();
  showConflict(conflict);
}

void ShortcutEditingState::showLiveHoldLeaderTapBehaviorConflict(const HoldLeaderTapBehaviorConflict& conflict) {
  resetShortcutEditor();
  m_context.conflictActionHandler(ShortcutConflictAction::show, conflict.conflictingRow);
}

void ShortcutEditingState::showManualShortcutConflict(const ShortcutConflict& conflict) {
  resetManualShortcutEditor();
  showConflict(conflict);
}

void ShortcutEditingState::showManualHoldLeaderTapBehaviorConflict(const HoldLeaderTapBehaviorConflict& conflict) {
  resetManualShortcutEditor();
  m_context.conflictActionHandler(ShortcutConflictAction::show, conflict.conflictingRow);
}

void ShortcutEditingState::showSectionConflict(const ShortcutConflict& conflict) {
  m_context.shortcutConflictActionHandler(conflict, ShortcutConflictAction::show);
}

// ---- Row transforms

std::optional<int> ShortcutEditingState::carriedContinuationIndex(const LeaderKey& leaderKey,
                                                                  std::optional<int> storedIndex,
                                                                  const std::vector<int>& keys) {
  if (!leaderKey.isHold()) return std::nullopt;
  const auto option = HoldContinuationOption::selectedOption(storedIndex, keys);
  return option ? option->storageIndex : std::nullopt;
}

std::optional<int> ShortcutEditingState::normalizedContinuationIndex(const FlatKeysAndActionRow& row) {
  return carriedContinuationIndex(row.leaderKey, row.holdContinuationIndexAfterAction, row.keys);
}

FlatKeysAndActionRow ShortcutEditingState::replacingShortcut(const FlatKeysAndActionRow& row,
                                                             const LeaderKey& leaderKey,
                                                             const std::vector<int>& triggerKeys) {
  FlatKeysAndActionRow updated = row;
  updated.keys = triggerKeys;
  updated.leaderKey = leaderKey;
  updated.holdContinuationIndexAfterAction =
      carriedContinuationIndex(leaderKey, row.holdContinuationIndexAfterAction, triggerKeys);
  return updated;
}

}  // namespace editor
