/*
 * Judges one draft binding held by the host and decides when it may be saved. Inspector callbacks
 * arrive through InspectorHost: row edits go on to the host's draft, while reports about an
 * invalid action, an unsaved shortcut, the scope and the editor's state are kept here and followed
 * by a redraw request. Conflicts and messages are not cached; they are worked out again from the
 * draft and the environment, so setEnvironment has to run before they are asked for.
 * attemptSaveDraft refuses on the conditions that validationMessage puts into words.
 */
#include "editor/inspector/NewKeyBindingPanelModel.h"

#include <QLocale>
#include <algorithm>

#include "editor/EditorText.h"

namespace editor {

namespace {

// Takes the list by value, so a temporary result is moved in and filtered in place. remove_if
// drops what its predicate matches, hence the negation; the kept conflicts stay in order.
template <class Conflict, class Keep>
std::vector<Conflict> kept(std::vector<Conflict> conflicts, Keep keep) {
  conflicts.erase(std::remove_if(conflicts.begin(), conflicts.end(), [&](const Conflict& c) { return !keep(c); }),
                  conflicts.end());
  return conflicts;
}

}  // namespace

NewKeyBindingPanelModel::NewKeyBindingPanelModel(InspectorDraftMode mode, const FlatKeysAndActionRow& draft,
                                                 NewKeyBindingPanelHost& host)
    : m_mode(mode), m_host(host), m_applicationScopeDraft(draft.applicationScope) {}

QString NewKeyBindingPanelModel::title() const { return editor::title(m_mode); }
QString NewKeyBindingPanelModel::subtitle() const { return editor::subtitle(m_mode); }
QString NewKeyBindingPanelModel::discardAccessibilityLabel() const { return editor::discardAccessibilityLabel(m_mode); }

void NewKeyBindingPanelModel::changed() { m_host.panelDidChange(); }

// ---- Derived values

FlatKeysAndActionRow NewKeyBindingPanelModel::draft() const { return m_host.draft(); }

std::vector<ShortcutConflict> NewKeyBindingPanelModel::conflicts() const {
  const FlatKeysAndActionRow row = draft();
  if (row.keys.empty()) return {};
  return ShortcutConflict::conflicts(row.keys, row.applicationScope, row.leaderKey, row.holdContinuationIndexAfterAction,
                                     m_environment.existingRows, &row);
}

std::vector<ShortcutConflict> NewKeyBindingPanelModel::blockingConflicts() const {
  return kept(conflicts(), [](const ShortcutConflict& c) { return c.isBlocking(); });
}

std::vector<HoldLeaderTapBehaviorConflict> NewKeyBindingPanelModel::holdLeaderTapBehaviorConflicts() const {
  const FlatKeysAndActionRow row = draft();
  // The call depends on the scope and leader key, not on the trigger keys, so there is no early
  // return for a draft without keys as in conflicts().
  return HoldLeaderTapBehaviorConflict::conflicts(row.applicationScope, row.leaderKey, m_environment.existingRows, &row);
}

std::vector<HoldLeaderTapBehaviorConflict> NewKeyBindingPanelModel::blockingHoldLeaderTapBehaviorConflicts() const {
  return kept(holdLeaderTapBehaviorConflicts(), [](const auto& c) { return c.conflictingRow.enabled; });
}

std::vector<ReservedTriggerConflict> NewKeyBindingPanelModel::reservedTriggerConflicts() const {
  const FlatKeysAndActionRow row = draft();
  return ReservedTriggerConflict::conflictsForCandidate(m_environment.reservedTriggerKeyCode, row.keys, row);
}

std::vector<ReservedTriggerConflict> NewKeyBindingPanelModel::blockingReservedTriggerConflicts() const {
  return kept(reservedTriggerConflicts(), [](const auto& c) { return c.conflictingRow.enabled; });
}

// Held back while the shortcut editor is open, as the user can still save or cancel there.
// attemptSaveDraft tests the stored report itself, so the draft is refused in both cases.
bool NewKeyBindingPanelModel::shouldDisplayUnsavedShortcutDraftWarning() const {
  return m_unsavedShortcutDraft.has_value() && !m_shortcutEditorIsActive;
}

// The three lists are counted separately, with no merging by row: one shortcut conflict plus two
// hold-tap conflicts gives 3, even if one row appears in two lists.
int NewKeyBindingPanelModel::blockingIssueCount() const {
  return static_cast<int>(blockingConflicts().size() + blockingHoldLeaderTapBehaviorConflicts().size() +
                          blockingReservedTriggerConflicts().size());
}

int NewKeyBindingPanelModel::displayedBlockingIssueCount() const {
  return m_shortcutEditorIsActive ? 0 : blockingIssueCount();
}

std::optional<QString> NewKeyBindingPanelModel::shortcutSaveAttemptValidationMessage() const {
  if (m_shortcutEditorIsActive) return std::nullopt;
  return m_validationState.shortcutValidationMessage(!draft().keys.empty(), shouldDisplayUnsavedShortcutDraftWarning(),
                                                     displayedBlockingIssueCount());
}

// The order ranks the problems, and the first hit wins: missing keys, invalid action, unsaved
// shortcut, scope without applications, then conflicts. While the shortcut editor is open, the
// key, unsaved-shortcut and conflict messages are suppressed, so only the action and scope
// messages can show.
std::optional<QString> NewKeyBindingPanelModel::validationMessage() const {
  if (!m_validationState.didAttemptSave) return std::nullopt;
  if (!m_shortcutEditorIsActive && draft().keys.empty()) return localized("Record a shortcut before saving.");
  if (m_invalidActionDraft) return m_invalidActionDraft->message;
  if (shouldDisplayUnsavedShortcutDraftWarning()) {
    return localized("Save or cancel the shortcut change before adding this binding.");
  }
  if (m_applicationScopeDraft.kind != ApplicationScopeDraftKind::all && m_applicationScopeDraft.appRows.empty()) {
    return localized("Add at least one application for this App Scope.");
  }
  const int count = displayedBlockingIssueCount();
  if (count == 0) return std::nullopt;
  if (count == 1) return localized("This shortcut conflicts with an enabled key binding.");
  return localized("This shortcut conflicts with %1 enabled key bindings.").arg(QLocale().toString(count));
}

bool NewKeyBindingPanelModel::showsFooterConflictRows() const {
  return m_validationState.didAttemptSave || m_validationState.didCompleteShortcutRecording;
}

bool NewKeyBindingPanelModel::saveBadgeActive() const {
  return m_environment.showsShortcutHints || m_environment.showsCommandShortcutBadges;
}

// ---- Commands

std::optional<ActionEditorValidationError> NewKeyBindingPanelModel::actionValidationError(const Action& action) {
  // Read-only kinds have no editor and nothing to ask for.
  if (!configurability(action.kind).configurationKind) return std::nullopt;
  const auto made = ActionEditorDraft::fromAction(action).makeAction();
  if (const auto* error = std::get_if<ActionEditorValidationError>(&made)) return *error;
  return std::nullopt;
}

// Sets the attempt flag and asks for a redraw before any check, because validationMessage stays
// silent until the flag is set. The host gets the row only after every check has passed.
bool NewKeyBindingPanelModel::attemptSaveDraft() {
  m_validationState.didAttemptSave = true;
  changed();
  const FlatKeysAndActionRow row = draft();
  if (row.keys.empty()) return false;
  if (m_invalidActionDraft) return false;
  // A draft whose action was never edited (a fresh panel opens an application
  // with no path) is checked as an edit would be: it asks for what is missing
  // instead of saving a binding that cannot run.
  if (const auto error = actionValidationError(row.action)) {
    // Stored as if the inspector had reported it, so validationMessage can show the error. It
    // stays, and refuses further saves at the test above, until invalidActionDraftChanged replaces
    // it.
    m_invalidActionDraft = KeyBindingInspectorInvalidActionDraft{row.id, error->message()};
    changed();
    return false;
  }
  // Refused whether or not the shortcut editor is still open.
  if (m_unsavedShortcutDraft) return false;
  if (m_applicationScopeDraft.kind != ApplicationScopeDraftKind::all && m_applicationScopeDraft.appRows.empty()) {
    return false;
  }
  // Uses the real count, not the displayed one, which is 0 while the shortcut editor is open and
  // would let a conflicting draft through.
  if (blockingIssueCount() != 0) return false;
  m_host.saveDraft(row);
  return true;
}

void NewKeyBindingPanelModel::discard() {
  m_host.discardDraft();
}

void NewKeyBindingPanelModel::disappeared() {
  m_host.shortcutEditingStateChanged(false);
}

KeyBindingInspectorInputs NewKeyBindingPanelModel::inspectorInputs() {
  const FlatKeysAndActionRow row = draft();
  KeyBindingInspectorInputs inputs;
  inputs.row = row;
  // The environment's rows leave the draft out, so it is put in front: 3 existing rows give a list
  // of 4.
  std::vector<FlatKeysAndActionRow> rows;
  rows.reserve(m_environment.existingRows.size() + 1);
  rows.push_back(row);
  rows.insert(rows.end(), m_environment.existingRows.begin(), m_environment.existingRows.end());
  inputs.rows = std::move(rows);
  inputs.conflicts = conflicts();
  inputs.holdLeaderTapBehaviorConflicts = holdLeaderTapBehaviorConflicts();
  inputs.canEditKeyBindings = true;
  inputs.saveAttemptShortcutValidationMessage = shortcutSaveAttemptValidationMessage();
  inputs.showsValidationMessages = m_validationState.didAttemptSave;
  inputs.showsShortcutValidationMessages =
      m_validationState.didAttemptSave || m_validationState.didCompleteShortcutRecording;
  inputs.showsRowManagementActions = false;
  inputs.purpose = KeyBindingInspectorPurpose::draftPanel;
  inputs.editFocusRequestID = 0;
  inputs.sectionShortcutsEnabled = true;
  inputs.showsSectionShortcutHints = saveBadgeActive();
  inputs.reservedTriggerKeyCode = m_environment.reservedTriggerKeyCode;
  return inputs;
}

// ---- The inspector's host

void NewKeyBindingPanelModel::InspectorHost::updateRow(const QUuid& id, const QString&,
                                                       const RowTransform& transform) {
  const FlatKeysAndActionRow current = m_panel.draft();
  if (id != current.id) return;
  FlatKeysAndActionRow updated = transform(current);
  // The transform may return a row with another id; the draft's own id is put back so that later
  // updateRow calls still match it.
  updated.id = current.id;
  m_panel.m_host.setDraft(updated);
}

// Keeps the scope draft apart from the row and does not write the row's applicationScope, which
// the conflict checks read. attemptSaveDraft looks here to refuse a listed scope with no
// applications.
void NewKeyBindingPanelModel::InspectorHost::setApplicationScopeDraft(const ApplicationScopeDraft& draft) {
  m_panel.m_applicationScopeDraft = draft;
  m_panel.changed();
}

void NewKeyBindingPanelModel::InspectorHost::conflictActionHandler(ShortcutConflictAction action,
                                                                   const FlatKeysAndActionRow& row) {
  m_panel.m_host.conflictActionHandler(action, row);
}

// The test for closing ignores which action was asked for; a disabled row or a branch kind leaves
// the panel open. dismissDraft must leave this panel alive until the call returns, since m_panel
// is used again right after it.
void NewKeyBindingPanelModel::InspectorHost::shortcutConflictActionHandler(const ShortcutConflict& conflict,
                                                                           ShortcutConflictAction action) {
  // Showing a binding the draft may not share its keys with closes the panel.
  if (conflict.conflictingRow.enabled && !conflict.isBranchKind()) m_panel.m_host.dismissDraft();
  m_panel.m_host.conflictActionHandler(action, conflict.conflictingRow);
}

void NewKeyBindingPanelModel::InspectorHost::invalidActionDraftChanged(
    const std::optional<KeyBindingInspectorInvalidActionDraft>& report) {
  m_panel.m_invalidActionDraft = report;
  m_panel.changed();
}

void NewKeyBindingPanelModel::InspectorHost::unsavedShortcutDraftChanged(
    const std::optional<KeyBindingInspectorUnsavedShortcutDraft>& report) {
  m_panel.m_unsavedShortcutDraft = report;
  m_panel.changed();
}

void NewKeyBindingPanelModel::InspectorHost::shortcutRecordingCompleted() {
  m_panel.m_validationState.didCompleteShortcutRecording = true;
  m_panel.changed();
}

// The flag changes before either call, so a redraw started by the host already sees the new state.
void NewKeyBindingPanelModel::InspectorHost::shortcutEditingStateChanged(bool isEditing) {
  m_panel.m_shortcutEditorIsActive = isEditing;
  m_panel.m_host.shortcutEditingStateChanged(isEditing);
  m_panel.changed();
}

}  // namespace editor
