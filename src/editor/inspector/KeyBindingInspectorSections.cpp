/*
 * Builds the list of numbered sections for the inspected row and carries out the jump for a
 * pressed number. A trigger recomputes that list, finds the number and hands over to one of three
 * jump methods. Jumps that go ahead renew the activation request ID, and work queued for a later
 * turn compares its own copy with the current ID, so the newest jump wins. A flag and a cancel
 * function cover the wait between the Ctrl-1 jump and the release of its keys. Late callbacks
 * check a shared flag, cleared by the destructor, before they touch the object.
 */
#include "editor/inspector/KeyBindingInspectorSections.h"

#include <utility>

#include "common/KeyNames.h"
#include "editor/action/ActionSectionController.h"
#include "model/ActionConfigurability.h"

namespace editor {

namespace {

// The chooser that the parameter digit opens for the path kinds.
std::optional<ChooseFileKind> pathChooserKind(ActionConfigurability::ConfigurationKind kind) {
  using K = ActionConfigurability::ConfigurationKind;
  // A kind without a chooser gives none, which jumpToParameterSection takes as the sign to focus
  // the parameter control instead.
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
  // Only the path may change, so the old parameters are copied and their other fields survive.
  // Missing parameters, or ones of another type, give none rather than a half-filled value.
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
  // The pointer refers to the entry inside the draft's map. It stays valid because the draft is
  // const here and the pointer is not kept beyond this call.
  const ActionEditorParams* old = found == draft.paramsByKind.constEnd() ? nullptr : &found.value();
  switch (draft.kind) {
    case K::openApp: return withPath<P::OpenApp>(old, [&](P::OpenApp& p) { p.path = path; });
    case K::openFile: return withPath<P::OpenFile>(old, [&](P::OpenFile& p) { p.filePath = path; });
    case K::openFolder: return withPath<P::OpenFolder>(old, [&](P::OpenFolder& p) { p.folderPath = path; });
    // A script's parameters are built from the path alone, so this kind also works when the draft
    // has no stored entry.
    case K::runAppleScript: return ActionEditorParams(P::RunAppleScript{path});
    case K::executeFile: return withPath<P::ExecuteFile>(old, [&](P::ExecuteFile& p) { p.path = path; });
    // The kinds handled here have to match those in pathChooserKind. One added only there would
    // open a chooser and then drop the chosen path.
    default: return std::nullopt;
  }
}

}  // namespace

KeyBindingInspectorSections::KeyBindingInspectorSections(KeyBindingInspectorHost& host,
                                                         const KeyBindingInspectorScreen& screen,
                                                         const KeyBindingInspectorInputs& inputs,
                                                         KeyBindingInspectorActionState& action,
                                                         ShortcutEditingState& shortcut,
                                                         const KeyBindingInspectorAfterRunning& afterRunning)
    : m_host(host),
      m_screen(screen),
      m_inputs(inputs),
      m_action(action),
      m_shortcut(shortcut),
      m_afterRunning(afterRunning) {}

KeyBindingInspectorSections::~KeyBindingInspectorSections() {
  *m_alive = false;
  // The alive flag is already false here, so a release callback fired from inside the cancel
  // function returns before it uses any member.
  cancelInvocationReleaseWatch();
}

// A new ID makes queued focus work stale without removing it from the queue. The remembered
// focused section is left as it was.
void KeyBindingInspectorSections::reset() {
  renewActivationRequest();
  cancelInvocationReleaseWatch();
}

void KeyBindingInspectorSections::cancelInvocationReleaseWatch() {
  m_isAwaitingInvocationRelease = false;
  // The member is emptied before the call, so a nested cancel finds nothing to run. With no watch
  // pending this does nothing.
  if (auto cancel = std::exchange(m_cancelInvocationReleaseWatch, {})) cancel();
}

QUuid KeyBindingInspectorSections::renewActivationRequest() {
  m_sectionActivationRequestID = QUuid::createUuid();
  return m_sectionActivationRequestID;
}

std::vector<KeyBindingInspectorSections::SectionShortcut> KeyBindingInspectorSections::sectionShortcuts() const {
  // A selection of no rows or one row passes, as the inspected row comes from the inputs and not
  // from the selection.
  if (!m_inputs.sectionShortcutsEnabled || !m_inputs.row || m_inputs.selectedRows.size() >= 2) return {};
  using F = InspectorSectionFocus;
  using T = InspectorScrollTarget;
  using J = SectionShortcut::Jump;
  const auto layout = m_action.numberedShortcutLayout(*m_inputs.row);
  std::vector<SectionShortcut> shortcuts{{1, J::shortcutSection, F::shortcut, T::shortcut}};
  if (layout.action) shortcuts.push_back({*layout.action, J::focusableSection, F::action, T::action});
  if (layout.params) shortcuts.push_back({*layout.params, J::parameterSection, F::params, T::params});
  if (layout.secondaryParams) {
    // The secondary parameters have their own number and focus but share the scroll target of the
    // parameters.
    shortcuts.push_back({*layout.secondaryParams, J::focusableSection, F::secondaryParams, T::params});
  }
  shortcuts.push_back({layout.description, J::focusableSection, F::description, T::description});
  shortcuts.push_back({layout.scope(), J::focusableSection, F::scope, T::scope});
  if (m_afterRunning.showsAfterRunningSection(*m_inputs.row)) {
    shortcuts.push_back({layout.afterRunning(), J::focusableSection, F::afterRunning, T::afterRunning});
  }
  return shortcuts;
}

QString KeyBindingInspectorSections::sectionShortcutsIdentity() const {
  if (!m_inputs.row) return {};
  // A row whose description number is 4 gives its ID text followed by -4. If that number becomes
  // 5, the identity differs although the row is the same.
  return uuidText(m_inputs.row->id) + QLatin1Char('-') +
         QString::number(m_action.numberedShortcutLayout(*m_inputs.row).description);
}

void KeyBindingInspectorSections::triggerSectionShortcut(int number) {
  // The list is computed afresh, so a press that arrives after shortcuts were switched off, or a
  // number no section holds, has no effect.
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

QString KeyBindingInspectorSections::sectionBadgeText(int number) {
  return common::shortcutText(common::kCtrlModifierFlag, QString::number(number));
}

bool KeyBindingInspectorSections::sectionBadgesActive() const {
  return m_inputs.sectionShortcutsEnabled && m_inputs.showsSectionShortcutHints;
}

void KeyBindingInspectorSections::later(std::function<void()> work) {
  // In this case the work has finished before the function returns, so callers must have set up
  // their state beforehand.
  if (!m_screen.runOnMainThread) {
    work();
    return;
  }
  m_screen.runOnMainThread([alive = std::weak_ptr<bool>(m_alive), work = std::move(work)] {
    if (const auto live = alive.lock(); live && *live) work();
  });
}

void KeyBindingInspectorSections::scrollTo(InspectorScrollTarget target, bool animated) {
  if (m_screen.scrollToTarget) m_screen.scrollToTarget(target, animated);
}

void KeyBindingInspectorSections::jumpToShortcutSection() {
  if (!m_host.currentRowForCommands()) return;
  // Ctrl-1 held down repeats: one jump until its keys are up.
  if (m_isAwaitingInvocationRelease) return;
  // Also abandons a queued activation of another section, which could otherwise take the focus
  // during recording.
  renewActivationRequest();
  scrollTo(InspectorScrollTarget::shortcut, true);
  // Set before the watch starts, because the watch may report at once. With the flag still false,
  // onRelease would return early and recording would not begin.
  m_isAwaitingInvocationRelease = true;
  auto onRelease = [this, alive = std::weak_ptr<bool>(m_alive)] {
    if (const auto live = alive.lock(); !live || !*live) return;
    if (!m_isAwaitingInvocationRelease) return;
    m_isAwaitingInvocationRelease = false;
    m_cancelInvocationReleaseWatch = {};
    // The row is read again because the binding may have changed or gone while the keys were held.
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

void KeyBindingInspectorSections::focusAndActivateSection(InspectorSectionFocus focus, const QUuid& requestID) {
  later([this, focus, requestID] {
    // If a jump to Action is followed by one to Description before this turn runs, the Action work
    // finds a different ID and leaves the focus alone.
    if (!isActivationRequestCurrent(requestID)) return;
    focusSection(focus);
    if (m_screen.activateFocusedSectionControl) m_screen.activateFocusedSectionControl(requestID);
  });
}

void KeyBindingInspectorSections::jumpToFocusableSection(InspectorSectionFocus focus, InspectorScrollTarget target) {
  const QUuid requestID = renewActivationRequest();
  scrollTo(target, false);
  focusAndActivateSection(focus, requestID);
}

void KeyBindingInspectorSections::jumpToParameterSection() {
  const auto row = m_host.currentRowForCommands();
  if (!row) return;
  // Renewed for both branches, so an earlier section's queued activation is dropped even when this
  // jump opens a chooser.
  const QUuid requestID = renewActivationRequest();
  const ActionEditorDraft draft = m_action.currentActionDraft(*row);
  const auto chooser = pathChooserKind(draft.kind);
  if (!chooser) {
    scrollTo(InspectorScrollTarget::params, false);
    focusAndActivateSection(InspectorSectionFocus::params, requestID);
    return;
  }
  scrollTo(InspectorScrollTarget::params, true);
  // A binding that can't be edited is still scrolled into view, but no chooser opens.
  if (!m_inputs.canEditKeyBindings || !m_screen.choosePath) return;
  const auto path = m_screen.choosePath(*chooser);
  if (!path) return;
  const auto params = paramsWithChosenPath(draft, *path);
  if (!params) return;
  // The row, kind and other parameter values are those read before the chooser opened.
  ActionSectionController(m_action).updateActionParams(*row, draft.kind, *params);
}

void KeyBindingInspectorSections::setFocusedSection(std::optional<InspectorSectionFocus> focus) {
  m_focusedSection = focus;
}

void KeyBindingInspectorSections::focusSection(InspectorSectionFocus focus) {
  // Stored before the callback, so a screen that asks for the focused section during it gets the
  // new one.
  m_focusedSection = focus;
  if (m_screen.focusedSectionChanged) m_screen.focusedSectionChanged(focus);
}

}  // namespace editor
