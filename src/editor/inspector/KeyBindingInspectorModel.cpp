#include "editor/inspector/KeyBindingInspectorModel.h"

#include <utility>

#include "common/KeyNames.h"
#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/action/ActionSectionController.h"
#include "model/ActionConfigurability.h"
#include "model/Assertion.h"

namespace editor {

namespace {

std::optional<QUuid> rowID(const std::optional<FlatKeysAndActionRow>& row) {
  return row ? std::optional(row->id) : std::nullopt;
}

// The chooser that the parameter digit opens for the path kinds.
std::optional<ChooseFileKind> pathChooserKind(ActionConfigurability::ConfigurationKind kind) {
  using K = ActionConfigurability::ConfigurationKind;
  switch (kind) {
    case K::openApp: return ChooseFileKind::application;
    case K::openFile: return ChooseFileKind::file;
    case K::openFolder: return ChooseFileKind::folder;
    case K::runAppleScript: return ChooseFileKind::appleScript;
    case K::executeFile: return ChooseFileKind::executableFile;
    default: return std::nullopt;
  }
}

// The old parameters of type P with the chosen path set; none without them.
template <class P, class SetPath>
std::optional<ActionEditorParams> withPath(const ActionEditorParams* old, SetPath setPath) {
  const P* params = old ? old->getIf<P>() : nullptr;
  if (!params) return std::nullopt;
  P updated = *params;
  setPath(updated);
  return ActionEditorParams(updated);
}

// The draft's parameters with the chosen path in place; none when the kind
// needs its old parameters and the draft has none.
std::optional<ActionEditorParams> paramsWithChosenPath(const ActionEditorDraft& draft, const QString& path) {
  using K = ActionConfigurability::ConfigurationKind;
  using P = ActionEditorParams;
  const auto found = draft.paramsByKind.constFind(draft.kind);
  const ActionEditorParams* old = found == draft.paramsByKind.constEnd() ? nullptr : &found.value();
  switch (draft.kind) {
    case K::openApp: return withPath<P::OpenApp>(old, [&](P::OpenApp& p) { p.path = path; });
    case K::openFile: return withPath<P::OpenFile>(old, [&](P::OpenFile& p) { p.filePath = path; });
    case K::openFolder: return withPath<P::OpenFolder>(old, [&](P::OpenFolder& p) { p.folderPath = path; });
    case K::runAppleScript: return ActionEditorParams(P::RunAppleScript{path});
    case K::executeFile: return withPath<P::ExecuteFile>(old, [&](P::ExecuteFile& p) { p.path = path; });
    default: return std::nullopt;
  }
}

}  // namespace

KeyBindingInspectorModel::KeyBindingInspectorModel(KeyBindingInspectorHost& host, KeyBindingInspectorScreen screen)
    : m_host(host), m_screen(std::move(screen)) {}

KeyBindingInspectorModel::~KeyBindingInspectorModel() {
  *m_alive = false;
  cancelInvocationReleaseWatch();
}

// ---- Inputs and lifecycle

void KeyBindingInspectorModel::setInputs(KeyBindingInspectorInputs inputs) {
  const bool first = !m_hasInputs;
  m_hasInputs = true;
  const std::optional<QUuid> oldRowID = rowID(m_inputs.row);
  const std::optional<Action::Kind> oldAction =
      m_inputs.row ? std::optional<Action::Kind>(m_inputs.row->action.kind) : std::nullopt;
  const int oldFocusRequestID = m_inputs.editFocusRequestID;
  m_inputs = std::move(inputs);

  if (!first && oldRowID != rowID(m_inputs.row)) {
    renewActivationRequest();
    cancelInvocationReleaseWatch();
    m_selectedScopeApplicationRowPath.reset();
    m_shortcut.live().resetShortcutEditor();
    m_shortcut.manual().resetManualShortcutEditor();
    if (m_inputs.row) {
      const FlatKeysAndActionRow row = *m_inputs.row;
      resetActionDraft(row);
    } else {
      m_actionDraft.reset();
      m_actionDraftRowID.reset();
      m_actionValidationMessage.reset();
    }
  } else if (!first && m_inputs.row && oldAction && *oldAction != m_inputs.row->action.kind &&
             !draftExplains(m_inputs.row->action.kind)) {
    // The stored action changed under the draft (an undo, another program):
    // the editor follows the row instead of showing what is no longer there.
    const FlatKeysAndActionRow row = *m_inputs.row;
    resetActionDraft(row);
  }
  if (!first && m_inputs.editFocusRequestID != oldFocusRequestID && m_inputs.editFocusRequestID > 0) {
    focusSection(InspectorSectionFocus::action);
  }
}

void KeyBindingInspectorModel::shown() {
  if (m_inputs.row) {
    const FlatKeysAndActionRow row = *m_inputs.row;
    resetActionDraft(row);
  }
}

void KeyBindingInspectorModel::removed() { cancelInvocationReleaseWatch(); }

void KeyBindingInspectorModel::resetActionDraft(const FlatKeysAndActionRow& row) {
  // Read-only kinds edit as open application.
  m_actionDraft = ActionEditorDraft::fromAction(row.action);
  m_actionDraftRowID = row.id;
  m_actionValidationMessage.reset();
  invalidActionDraftChanged(std::nullopt);
}

bool KeyBindingInspectorModel::draftExplains(const Action::Kind& stored) const {
  if (!m_actionDraft || !m_inputs.row || m_actionDraftRowID != m_inputs.row->id) return false;
  const auto made = m_actionDraft->makeAction();
  const auto* action = std::get_if<Action>(&made);
  return action && action->kind == stored;
}

void KeyBindingInspectorModel::cancelInvocationReleaseWatch() {
  m_isAwaitingInvocationRelease = false;
  if (auto cancel = std::exchange(m_cancelInvocationReleaseWatch, {})) cancel();
}

QUuid KeyBindingInspectorModel::renewActivationRequest() {
  m_sectionActivationRequestID = QUuid::createUuid();
  return m_sectionActivationRequestID;
}

KeyBindingInspectorContent KeyBindingInspectorModel::content() const {
  if (m_inputs.selectedRows.size() >= 2) return KeyBindingInspectorContent::multipleSelection;
  if (m_inputs.row) return KeyBindingInspectorContent::singleBinding;
  if (m_inputs.selectedTreeNode) return KeyBindingInspectorContent::groupNode;
  return KeyBindingInspectorContent::empty;
}

// ---- Single-binding layout

bool KeyBindingInspectorModel::showsPrefixActionSection() const {
  return m_inputs.purpose == KeyBindingInspectorPurpose::inspector && !m_inputs.prefixActionEffects.empty();
}

QString KeyBindingInspectorModel::prefixActionSectionTitle() const {
  const auto count = m_inputs.prefixActionEffects.size();
  if (count == 1) return localized("Prefix Action");
  return localized("%1 Prefix Actions").arg(count);
}

bool KeyBindingInspectorModel::showsAfterRunningSection(const FlatKeysAndActionRow& row) const {
  const FlatKeysAndActionRow current = currentRow(row.id).value_or(row);
  return current.leaderKey.isHold() && !current.keys.empty();
}

std::vector<ShortcutConflict> KeyBindingInspectorModel::displayedShortcutIssues() const {
  std::vector<ShortcutConflict> issues;
  for (const auto& conflict : m_inputs.conflicts) {
    if (!conflict.isBranchKind()) issues.push_back(conflict);
  }
  return issues;
}

int KeyBindingInspectorModel::shortcutIssueCount() const {
  return static_cast<int>(displayedShortcutIssues().size() + m_inputs.holdLeaderTapBehaviorConflicts.size());
}

bool KeyBindingInspectorModel::showsShortcutIssuesSection() const {
  return m_inputs.purpose == KeyBindingInspectorPurpose::inspector && shortcutIssueCount() >= 1;
}

QString KeyBindingInspectorModel::shortcutIssuesSectionTitle() const {
  return localized("%1 Shortcut Issues").arg(shortcutIssueCount());
}

// ---- Section numbers and jumps

InspectorNumberedShortcutLayout KeyBindingInspectorModel::numberedShortcutLayout(const FlatKeysAndActionRow& row) const {
  const FlatKeysAndActionRow current = currentRow(row.id).value_or(row);
  return InspectorNumberedShortcutLayout::forAction(current.action, currentActionDraft(row));
}

std::vector<KeyBindingInspectorModel::SectionShortcut> KeyBindingInspectorModel::sectionShortcuts() const {
  if (!m_inputs.sectionShortcutsEnabled || !m_inputs.row || m_inputs.selectedRows.size() >= 2) return {};
  using F = InspectorSectionFocus;
  using T = InspectorScrollTarget;
  using J = SectionShortcut::Jump;
  const auto layout = numberedShortcutLayout(*m_inputs.row);
  std::vector<SectionShortcut> shortcuts{{1, J::shortcutSection, F::shortcut, T::shortcut}};
  if (layout.action) shortcuts.push_back({*layout.action, J::focusableSection, F::action, T::action});
  if (layout.params) shortcuts.push_back({*layout.params, J::parameterSection, F::params, T::params});
  if (layout.secondaryParams) {
    shortcuts.push_back({*layout.secondaryParams, J::focusableSection, F::secondaryParams, T::params});
  }
  shortcuts.push_back({layout.description, J::focusableSection, F::description, T::description});
  shortcuts.push_back({layout.scope(), J::focusableSection, F::scope, T::scope});
  if (showsAfterRunningSection(*m_inputs.row)) {
    shortcuts.push_back({layout.afterRunning(), J::focusableSection, F::afterRunning, T::afterRunning});
  }
  return shortcuts;
}

QString KeyBindingInspectorModel::sectionShortcutsIdentity() const {
  if (!m_inputs.row) return {};
  return uuidText(m_inputs.row->id) + QLatin1Char('-') +
         QString::number(numberedShortcutLayout(*m_inputs.row).description);
}

void KeyBindingInspectorModel::triggerSectionShortcut(int number) {
  for (const auto& shortcut : sectionShortcuts()) {
    if (shortcut.number != number) continue;
    switch (shortcut.jump) {
      case SectionShortcut::Jump::shortcutSection: jumpToShortcutSection(); break;
      case SectionShortcut::Jump::parameterSection: jumpToParameterSection(); break;
      case SectionShortcut::Jump::focusableSection: jumpToFocusableSection(shortcut.focus, shortcut.target); break;
    }
    return;
  }
}

QString KeyBindingInspectorModel::sectionBadgeText(int number) {
  return common::shortcutText(common::kCtrlModifierFlag, QString::number(number));
}

bool KeyBindingInspectorModel::sectionBadgesActive() const {
  return m_inputs.sectionShortcutsEnabled && m_inputs.showsSectionShortcutHints;
}

void KeyBindingInspectorModel::later(std::function<void()> work) {
  if (!m_screen.runOnMainThread) {
    work();
    return;
  }
  m_screen.runOnMainThread([alive = std::weak_ptr<bool>(m_alive), work = std::move(work)] {
    if (const auto live = alive.lock(); live && *live) work();
  });
}

void KeyBindingInspectorModel::scrollTo(InspectorScrollTarget target, bool animated) {
  if (m_screen.scrollToTarget) m_screen.scrollToTarget(target, animated);
}

void KeyBindingInspectorModel::jumpToShortcutSection() {
  if (!m_host.currentRowForCommands()) return;
  // Ctrl-1 held down repeats: one jump until its keys are up.
  if (m_isAwaitingInvocationRelease) return;
  renewActivationRequest();
  scrollTo(InspectorScrollTarget::shortcut, true);
  m_isAwaitingInvocationRelease = true;
  auto onRelease = [this, alive = std::weak_ptr<bool>(m_alive)] {
    if (const auto live = alive.lock(); !live || !*live) return;
    if (!m_isAwaitingInvocationRelease) return;
    m_isAwaitingInvocationRelease = false;
    m_cancelInvocationReleaseWatch = {};
    if (const auto row = m_host.currentRowForCommands()) m_shortcut.live().beginShortcutEdit(*row);
  };
  if (!m_screen.watchInvocationRelease) {
    onRelease();
    return;
  }
  auto cancel = m_screen.watchInvocationRelease(onRelease);
  // A watch that reported at once leaves nothing to cancel.
  if (m_isAwaitingInvocationRelease) m_cancelInvocationReleaseWatch = std::move(cancel);
}

void KeyBindingInspectorModel::focusAndActivateSection(InspectorSectionFocus focus, const QUuid& requestID) {
  later([this, focus, requestID] {
    if (!isActivationRequestCurrent(requestID)) return;
    focusSection(focus);
    if (m_screen.activateFocusedSectionControl) m_screen.activateFocusedSectionControl(requestID);
  });
}

void KeyBindingInspectorModel::jumpToFocusableSection(InspectorSectionFocus focus, InspectorScrollTarget target) {
  const QUuid requestID = renewActivationRequest();
  scrollTo(target, false);
  focusAndActivateSection(focus, requestID);
}

void KeyBindingInspectorModel::jumpToParameterSection() {
  const auto row = m_host.currentRowForCommands();
  if (!row) return;
  const QUuid requestID = renewActivationRequest();
  const ActionEditorDraft draft = currentActionDraft(*row);
  const auto chooser = pathChooserKind(draft.kind);
  if (!chooser) {
    scrollTo(InspectorScrollTarget::params, false);
    focusAndActivateSection(InspectorSectionFocus::params, requestID);
    return;
  }
  scrollTo(InspectorScrollTarget::params, true);
  if (!m_inputs.canEditKeyBindings || !m_screen.choosePath) return;
  const auto path = m_screen.choosePath(*chooser);
  if (!path) return;
  const auto params = paramsWithChosenPath(draft, *path);
  if (!params) return;
  ActionSectionController(*this).updateActionParams(*row, draft.kind, *params);
}

void KeyBindingInspectorModel::setFocusedSection(std::optional<InspectorSectionFocus> focus) {
  m_focusedSection = focus;
}

void KeyBindingInspectorModel::focusSection(InspectorSectionFocus focus) {
  m_focusedSection = focus;
  if (m_screen.focusedSectionChanged) m_screen.focusedSectionChanged(focus);
}

// ---- General fields and description

bool KeyBindingInspectorModel::enabledValue(const FlatKeysAndActionRow& row) const {
  return currentRow(row.id).value_or(row).enabled;
}

void KeyBindingInspectorModel::setEnabled(const FlatKeysAndActionRow& row, bool enabled) {
  if (!m_inputs.canEditKeyBindings) return;
  updateRow(row.id, enabled ? kEnableUndoName : kDisableUndoName, [enabled](const FlatKeysAndActionRow& stored) {
    FlatKeysAndActionRow updated = stored;
    updated.enabled = enabled;
    return updated;
  });
}

void KeyBindingInspectorModel::duplicate() {
  if (m_inputs.canEditKeyBindings) m_host.duplicateSelectedRow();
}

void KeyBindingInspectorModel::deleteRow(const FlatKeysAndActionRow& row) {
  if (m_inputs.canEditKeyBindings) m_host.deleteRow(row);
}

void KeyBindingInspectorModel::exportSelection() {
  m_host.exportSelectedRows();
}

QString KeyBindingInspectorModel::descriptionText(const FlatKeysAndActionRow& row) const {
  const auto current = currentRow(row.id);
  return current ? current->action.actionDescription.value_or(QString()) : QString();
}

bool KeyBindingInspectorModel::canEditDescription(const FlatKeysAndActionRow& row) const {
  return m_inputs.canEditKeyBindings && !configurability(currentRow(row.id).value_or(row).action.kind).isReadOnly();
}

void KeyBindingInspectorModel::setDescription(const FlatKeysAndActionRow& row, const QString& text) {
  if (!canEditDescription(row)) return;
  const bool blank = trimmedText(text).isEmpty();
  updateRow(row.id, kEditDescriptionUndoName, [text, blank](const FlatKeysAndActionRow& stored) {
    FlatKeysAndActionRow updated = stored;
    // A new action identity; the kind and its parameters stay; typed text is kept as typed.
    updated.action = Action(stored.action.kind, blank ? std::nullopt : std::optional(text));
    return updated;
  });
}

// ---- Availability

ApplicationScopeDraft KeyBindingInspectorModel::scopeDraft(const FlatKeysAndActionRow& row) const {
  if (m_inputs.purpose == KeyBindingInspectorPurpose::draftPanel) return m_host.applicationScopeDraft();
  return ApplicationScopeDraft(currentRow(row.id).value_or(row).applicationScope);
}

QString KeyBindingInspectorModel::scopeHelpText(const FlatKeysAndActionRow& row) const {
  if (m_inputs.purpose == KeyBindingInspectorPurpose::draftPanel) return scopeDraft(row).helpText();
  return editor::scopeHelpText(currentRow(row.id).value_or(row).applicationScope);
}

void KeyBindingInspectorModel::setSelectedScopeApplicationRowPath(const std::optional<QString>& path) {
  m_selectedScopeApplicationRowPath = path;
}

bool KeyBindingInspectorModel::canRemoveScopeApplication() const {
  return m_inputs.canEditKeyBindings && m_selectedScopeApplicationRowPath.has_value();
}

void KeyBindingInspectorModel::changeScopeKind(const FlatKeysAndActionRow& row, ApplicationScopeDraftKind kind) {
  if (!m_inputs.canEditKeyBindings) return;
  m_selectedScopeApplicationRowPath.reset();
  // The inspector builds the draft from the stored scope, so the paths
  // survive between the two list kinds and are gone after "All"; the panel
  // keeps its own list through every kind.
  updateScopeAppRows(row, [kind](ApplicationScopeDraft& draft) { draft.kind = kind; });
}

void KeyBindingInspectorModel::addScopeApplication(const FlatKeysAndActionRow& row) {
  if (!m_inputs.canEditKeyBindings || !m_screen.choosePath) return;
  const auto path = m_screen.choosePath(ChooseFileKind::application);
  if (!path) return;
  addScopeApplication(row, *path);
}

void KeyBindingInspectorModel::addScopeApplication(const FlatKeysAndActionRow& row, const QString& path) {
  if (!m_inputs.canEditKeyBindings) return;
  updateScopeAppRows(row, [path](ApplicationScopeDraft& draft) { draft.add(path); });
  m_selectedScopeApplicationRowPath = path;
}

void KeyBindingInspectorModel::removeSelectedScopeApplication(const FlatKeysAndActionRow& row) {
  if (!m_inputs.canEditKeyBindings) return;
  if (!m_selectedScopeApplicationRowPath) {
    reportSoftAssertion(QStringLiteral("remove selected scope application requested without selection"),
                        QStringLiteral(__FILE__), __LINE__);
    return;
  }
  const QString selected = *m_selectedScopeApplicationRowPath;
  const auto removal = ApplicationScopeDraft::removingSelected(scopeDraft(row).appRows, selected);
  m_selectedScopeApplicationRowPath = removal.selection;
  updateScopeAppRows(row, [selected](ApplicationScopeDraft& draft) {
    draft.appRows = ApplicationScopeDraft::removingSelected(draft.appRows, selected).rows;
  });
}

void KeyBindingInspectorModel::updateScopeAppRows(const FlatKeysAndActionRow& row,
                                                  const std::function<void(ApplicationScopeDraft&)>& transform) {
  if (m_inputs.purpose == KeyBindingInspectorPurpose::draftPanel) {
    updateScopeAppRowsDraftPanel(row, transform);
  } else {
    updateScopeAppRowsInspector(row, transform);
  }
}

void KeyBindingInspectorModel::updateScopeAppRowsInspector(
    const FlatKeysAndActionRow& row, const std::function<void(ApplicationScopeDraft&)>& transform) {
  updateRow(row.id, kEditScopeUndoName, [transform](const FlatKeysAndActionRow& stored) {
    ApplicationScopeDraft draft(stored.applicationScope);
    transform(draft);
    FlatKeysAndActionRow updated = stored;
    updated.applicationScope = draft.scope();
    return updated;
  });
}

void KeyBindingInspectorModel::updateScopeAppRowsDraftPanel(
    const FlatKeysAndActionRow& row, const std::function<void(ApplicationScopeDraft&)>& transform) {
  ApplicationScopeDraft draft = scopeDraft(row);
  transform(draft);
  m_host.setApplicationScopeDraft(draft);
  const ApplicationScope scope = draft.scope();
  updateRow(row.id, kEditScopeUndoName, [scope](const FlatKeysAndActionRow& stored) {
    FlatKeysAndActionRow updated = stored;
    updated.applicationScope = scope;
    return updated;
  });
}

// ---- After running and prefix actions

std::vector<HoldContinuationOption> KeyBindingInspectorModel::continuationOptions(const FlatKeysAndActionRow& row) const {
  return HoldContinuationOption::options(currentRow(row.id).value_or(row).keys);
}

std::optional<int> KeyBindingInspectorModel::selectedContinuationTag(const FlatKeysAndActionRow& row) const {
  const FlatKeysAndActionRow current = currentRow(row.id).value_or(row);
  const auto option = HoldContinuationOption::selectedOption(current.holdContinuationIndexAfterAction, current.keys);
  return option ? option->storageIndex : std::nullopt;
}

void KeyBindingInspectorModel::chooseContinuation(const FlatKeysAndActionRow& row, std::optional<int> tag) {
  if (!m_inputs.canEditKeyBindings) return;
  updateRow(row.id, kEditContinuationUndoName, [tag](const FlatKeysAndActionRow& stored) {
    const auto option = HoldContinuationOption::selectedOption(tag, stored.keys);
    FlatKeysAndActionRow updated = stored;
    updated.holdContinuationIndexAfterAction = option ? option->storageIndex : std::nullopt;
    return updated;
  });
}

std::vector<ShortcutPrefixActionImpact> KeyBindingInspectorModel::affectedShortcuts(
    const FlatKeysAndActionRow& row) const {
  return ShortcutPrefixActionImpact::impacts(currentRow(row.id).value_or(row), m_inputs.rows);
}

void KeyBindingInspectorModel::showPrefixRow(const FlatKeysAndActionRow& row) {
  m_host.prefixActionHandler(row);
}

// ---- Issue rows and the group node

void KeyBindingInspectorModel::showConflictingRow(ShortcutConflictAction action, const FlatKeysAndActionRow& row) {
  conflictActionHandler(action, row);
}

void KeyBindingInspectorModel::renameGroup(const QString& name) {
  if (!m_inputs.canEditKeyBindings || !m_inputs.selectedTreeNode) return;
  const auto selection = *m_inputs.selectedTreeNode;
  m_host.updateGroupName(selection.leaderKey, selection.node.path, name);
}

void KeyBindingInspectorModel::addPrefixActionAtTreeNode() {
  if (!m_inputs.canEditKeyBindings || !m_inputs.selectedTreeNode) return;
  if (!m_inputs.selectedTreeNode->leaderKey.isHold()) return;
  const auto selection = *m_inputs.selectedTreeNode;
  m_host.newKeyBindingAtTreeNode(selection);
}

// ---- Multiple selection

void KeyBindingInspectorModel::toggleSelectedEnabledState() {
  if (!m_inputs.canEditKeyBindings || !m_inputs.selectedEnabledState) return;
  m_host.toggleSelectedEnabledState();
}

void KeyBindingInspectorModel::deleteSelectedRows() {
  if (m_inputs.canEditKeyBindings) m_host.deleteSelectedRows();
}

void KeyBindingInspectorModel::exportSelectedRows() {
  m_host.exportSelectedRows();
}

// ---- KeyBindingInspectorActionContext

std::optional<FlatKeysAndActionRow> KeyBindingInspectorModel::currentRow(const QUuid& id) const {
  if (m_inputs.row && m_inputs.row->id == id) return m_inputs.row;
  return std::nullopt;
}

void KeyBindingInspectorModel::setActionDraft(const ActionEditorDraft& draft, const QUuid& id) {
  m_actionDraft = draft;
  m_actionDraftRowID = id;
}

void KeyBindingInspectorModel::setActionValidationMessage(const std::optional<QString>& message) {
  m_actionValidationMessage = message;
}

void KeyBindingInspectorModel::updateRow(const QUuid& id, const QString& undoName, const RowTransform& transform) {
  m_host.updateRow(id, undoName, transform);
}

void KeyBindingInspectorModel::invalidActionDraftChanged(
    const std::optional<KeyBindingInspectorInvalidActionDraft>& draft) {
  m_host.invalidActionDraftChanged(draft);
}

void KeyBindingInspectorModel::unsavedShortcutDraftChanged(
    const std::optional<KeyBindingInspectorUnsavedShortcutDraft>& draft) {
  m_host.unsavedShortcutDraftChanged(draft);
}

void KeyBindingInspectorModel::shortcutEditingStateChanged(bool isEditing) {
  m_host.shortcutEditingStateChanged(isEditing);
}

void KeyBindingInspectorModel::shortcutRecordingCompleted() {
  m_host.shortcutRecordingCompleted();
}

void KeyBindingInspectorModel::conflictActionHandler(ShortcutConflictAction action, const FlatKeysAndActionRow& row) {
  m_host.conflictActionHandler(action, row);
}

void KeyBindingInspectorModel::shortcutConflictActionHandler(const ShortcutConflict& conflict,
                                                             ShortcutConflictAction action) {
  m_host.shortcutConflictActionHandler(conflict, action);
}

}  // namespace editor
