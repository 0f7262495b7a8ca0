/*
 * Holds the leader and trigger keys being edited for a binding and tests them against the
 * configured rows before they are stored. Editors change the draft, call passesConflictChecks, and
 * then commit; commit itself tests nothing, so the order matters. The conflict queries look the
 * passed row up again in the context, so they follow edits made to the binding meanwhile. Until
 * commit, the stored row keeps its old shortcut.
 */
#include "editor/inspector/ShortcutDraft.h"

#include <algorithm>

#include "editor/EditorText.h"
#include "editor/inspector/ShortcutRowTransforms.h"
#include "model/KeyCodes.h"

namespace editor {

// The caller's row may be out of date, so the context's row with the same id is preferred; the
// passed row serves when the context has none.
FlatKeysAndActionRow ShortcutDraft::effectiveRow(const FlatKeysAndActionRow& row) const {
  return m_context.currentRow(row.id).value_or(row);
}

// ---- The manual editor's controls

void ShortcutDraft::appendShortcutTriggerKey(int keyCode) {
  m_shortcutTriggerKeys.push_back(keyCode);
  m_shortcutValidationMessage.reset();
  m_shouldShowShortcutConflicts = true;
}

void ShortcutDraft::removeShortcutTriggerKey(int position) {
  // A position out of range is ignored: with three keys, 0 to 2 are accepted and 3 changes
  // nothing, not even the message.
  if (position < 0 || position >= static_cast<int>(m_shortcutTriggerKeys.size())) return;
  m_shortcutTriggerKeys.erase(m_shortcutTriggerKeys.begin() + position);
  m_shortcutValidationMessage.reset();
}

void ShortcutDraft::deleteAllShortcutTriggerKeys() {
  m_shortcutTriggerKeys.clear();
  m_shortcutValidationMessage.reset();
}

void ShortcutDraft::leaderKeyEditorReported(const std::variant<LeaderKey, SettingError>& result) {
  if (const auto* leaderKey = std::get_if<LeaderKey>(&result)) {
    m_shortcutLeaderKey = *leaderKey;
    m_shortcutLeaderKeySettingError.reset();
    m_shortcutValidationMessage.reset();
    return;
  }
  // The last valid leader key stays in the draft, so the conflict queries go on with it while the
  // error is stored beside it.
  const SettingError error = std::get<SettingError>(result);
  m_shortcutLeaderKeySettingError = error;
  m_shortcutValidationMessage = localized("Invalid leader key: %1.").arg(message(error));
}

QString ShortcutDraft::triggerKeyPickerPlaceholder() const {
  return m_shortcutTriggerKeys.empty() ? localized("Click to add a key") : localized("Add more keys");
}

// ---- Queries

std::optional<int> ShortcutDraft::shortcutHoldContinuationIndexAfterAction(const FlatKeysAndActionRow& row) const {
  return carriedContinuationIndex(m_shortcutLeaderKey, effectiveRow(row).holdContinuationIndexAfterAction,
                                  m_shortcutTriggerKeys);
}

std::vector<ShortcutConflict> ShortcutDraft::currentShortcutConflicts(const FlatKeysAndActionRow& row) const {
  if (m_shortcutTriggerKeys.empty()) return {};
  const FlatKeysAndActionRow current = effectiveRow(row);
  return ShortcutConflict::conflicts(m_shortcutTriggerKeys, current.applicationScope, m_shortcutLeaderKey,
                                     shortcutHoldContinuationIndexAfterAction(current), m_context.rows(), &current);
}

std::vector<HoldLeaderTapBehaviorConflict> ShortcutDraft::currentHoldLeaderTapBehaviorConflicts(
    const FlatKeysAndActionRow& row) const {
  const FlatKeysAndActionRow current = effectiveRow(row);
  return HoldLeaderTapBehaviorConflict::conflicts(current.applicationScope, m_shortcutLeaderKey, m_context.rows(),
                                                  &current);
}

std::vector<ReservedTriggerConflict> ShortcutDraft::currentReservedTriggerConflicts(
    const FlatKeysAndActionRow& row) const {
  if (m_shortcutTriggerKeys.empty()) return {};
  // The check needs the row as it would be after commit, so the draft's keys are put into a copy;
  // the stored row still has the old shortcut.
  const FlatKeysAndActionRow candidate = replacingShortcut(effectiveRow(row), m_shortcutLeaderKey, m_shortcutTriggerKeys);
  return ReservedTriggerConflict::conflictsForCandidate(m_context.reservedTriggerKeyCode(), m_shortcutTriggerKeys,
                                                        candidate);
}

// ---- What the editors do with it

void ShortcutDraft::reset() {
  m_shortcutLeaderKey = LeaderKey::hold(KeyCodes::space, true);
  m_shortcutLeaderKeySettingError.reset();
  m_shortcutTriggerKeys.clear();
  m_shortcutValidationMessage.reset();
  m_shouldShowShortcutConflicts = false;
}

void ShortcutDraft::setShortcut(const LeaderKey& leaderKey, const std::vector<int>& triggerKeys) {
  m_shortcutLeaderKey = leaderKey;
  m_shortcutTriggerKeys = triggerKeys;
}

// The first kind of conflict that blocks decides the message, and later kinds are not tested.
// Conflicts that do not block, such as a hold-tap clash with a disabled row, pass. On success an
// earlier message is left in place.
bool ShortcutDraft::passesConflictChecks(const FlatKeysAndActionRow& row, bool showsConflictRows) {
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

void ShortcutDraft::commit(const FlatKeysAndActionRow& row) {
  const LeaderKey leaderKey = m_shortcutLeaderKey;
  const std::vector<int> keys = m_shortcutTriggerKeys;
  // The keys are captured by value, so the transform does not depend on the draft after this call.
  // It works on the row it is handed; only the id is taken from the caller's row.
  m_context.updateRow(row.id, kChangeShortcutUndoName, [leaderKey, keys](const FlatKeysAndActionRow& stored) {
    return replacingShortcut(stored, leaderKey, keys);
  });
}

void ShortcutDraft::showConflict(const ShortcutConflict& conflict) {
  // The draft panel needs the whole conflict, since its handler looks at the kind and the enabled
  // state to decide whether to close; elsewhere the conflicting row is enough.
  if (m_context.purpose() == KeyBindingInspectorPurpose::draftPanel) {
    m_context.shortcutConflictActionHandler(conflict, ShortcutConflictAction::show);
  } else {
    m_context.conflictActionHandler(ShortcutConflictAction::show, conflict.conflictingRow);
  }
}

}  // namespace editor
