/*
 * Keeps the state of a panel that edits one draft binding. The ways to open it each build a draft
 * and end in beginDraft, which stores it twice: as the working draft and as the baseline that
 * hasChanges compares it with. Edits come in through setDraft. requestDiscard may ask before it
 * closes the panel, while dismiss hides it at once and clears the drafts later; a token ties that
 * late clearing to the close that scheduled it.
 */
#include "editor/window/KeyBindingsNewBindingPanel.h"

#include "editor/EditorText.h"
#include "editor/KeyBindingSelection.h"
#include "editor/window/InspectorNewBindingDraft.h"
#include "editor/window/KeyBindingsAppScopeOptions.h"
#include "editor/window/KeyBindingsRowMirror.h"
#include "editor/window/KeyBindingsSelection.h"
#include "model/Assertion.h"
#include "store/PreferencesManager.h"

namespace editor {

// All collaborators are held by reference, the argument list included, so they must outlive the
// panel; a temporary list would dangle.
KeyBindingsNewBindingPanel::KeyBindingsNewBindingPanel(const KeyBindingsRowMirror& mirror,
                                                       KeyBindingsSelection& selection,
                                                       const KeyBindingsAppScopeOptions& appScope,
                                                       PreferencesManager& preferences, const QStringList& arguments,
                                                       KeyBindingsStateContext& context)
    : m_mirror(mirror),
      m_selection(selection),
      m_appScope(appScope),
      m_preferences(preferences),
      m_arguments(arguments),
      m_context(context) {}

void KeyBindingsNewBindingPanel::open() {
  beginDraft(InspectorDraftMode::newBinding,
             inspectorNewBindingDraft(m_appScope.scopeForNewBindings(),
                                      m_preferences.defaultLeaderKeyForNewBindings(), m_arguments));
}

void KeyBindingsNewBindingPanel::openWithSelectedRow() {
  auto source = KeyBindingSingleSelectionResolver::sourceRow(
      m_mirror.flatKeysAndActionRows().value_or(std::vector<FlatKeysAndActionRow>{}), m_selection.selectedRowIDs());
  if (!source) {
    reportSoftAssertion(QStringLiteral("duplicate selected row requested without selection"),
                        QStringLiteral(__FILE__), __LINE__);
    return;
  }
  // The row mirror's lookup by id finds the first row with that id, so a copy that kept its
  // source's id could not be told from it.
  source->id = QUuid::createUuid();
  beginDraft(InspectorDraftMode::duplicate, *source);
}

void KeyBindingsNewBindingPanel::openAtTreeNode(const KeyBindingTreePresentation::NodeSelection& selection) {
  if (selection.leaderKey.isTap()) {
    reportSoftAssertion(QStringLiteral("prefix actions require a hold leader"), QStringLiteral(__FILE__), __LINE__);
    return;
  }
  const ApplicationScope scope = m_appScope.scopeForNewBindings();
  const FlatKeysAndActionRow templateRow =
      inspectorNewBindingDraft(scope, m_preferences.defaultLeaderKeyForNewBindings(), m_arguments);
  // Only the enabled flag and the action come from the template. The keys and leader are the
  // node's own, so the preferred default leader does not apply here.
  FlatKeysAndActionRow draft;
  draft.id = QUuid::createUuid();
  draft.enabled = templateRow.enabled;
  draft.applicationScope = scope;
  draft.keys = selection.node.path;
  draft.action = templateRow.action;
  draft.holdContinuationIndexAfterAction = -1;
  draft.leaderKey = selection.leaderKey;
  beginDraft(InspectorDraftMode::newBinding, draft);
}

void KeyBindingsNewBindingPanel::beginDraft(InspectorDraftMode mode, const FlatKeysAndActionRow& draft) {
  // Checked before anything is touched: on read-only files a draft already on show and its token
  // stay as they were.
  if (!m_mirror.confirmKeyBindingsAreWritable()) return;
  m_draftMode = mode;
  // A clearing still pending from an earlier close now finds another token.
  m_dismissalToken = QUuid::createUuid();
  m_wasEdited = false;
  m_selection.dropInspectorReports();
  m_initialDraft = draft;
  m_draft = draft;
  m_isPresented = true;
  m_context.changed();
}

void KeyBindingsNewBindingPanel::setDraft(const FlatKeysAndActionRow& draft) {
  // A panel that writes back the draft it was given neither counts as edited nor causes a change
  // notice.
  if (m_draft && *m_draft == draft) return;
  m_draft = draft;
  m_wasEdited = true;
  m_context.changed();
}

// Keys changed from A to B and back to A leave m_wasEdited true, but the drafts compare equal, so
// only an unsaved shortcut still counts as a change.
bool KeyBindingsNewBindingPanel::hasChanges() const {
  if (!m_draft || !m_initialDraft) return false;
  // Rows compare by their stored text: an edit undone by hand is no change.
  return (m_wasEdited && !(*m_draft == *m_initialDraft)) || m_selection.inspectorUnsavedShortcutDraft().has_value();
}

void KeyBindingsNewBindingPanel::dismiss() {
  const QUuid token = QUuid::createUuid();
  m_dismissalToken = token;
  m_isPresented = false;
  m_selection.setShortcutEditorIsActive(false);
  // The panel slides out with its content; clear it once it is gone.
  m_context.later(clearDelay, [this, token] {
    // Closing sets token A; reopening within the delay sets token B, so A's callback returns here
    // and the new draft survives. After two quick closes only the second one clears.
    if (m_dismissalToken != token) return;
    m_draft.reset();
    m_initialDraft.reset();
    m_wasEdited = false;
    m_selection.dropInspectorReports();
    m_draftMode = InspectorDraftMode::newBinding;
    m_context.changed();
  });
  m_context.changed();
}

void KeyBindingsNewBindingPanel::requestDiscard() {
  // The question is modal, yet a screen reader's press still reaches the
  // panel's Discard under it: one question at a time, or an answered one
  // leaves the other on screen. A panel already closing (a key handed back
  // late while it slides out) has nothing left to discard.
  if (m_isAskingToDiscard || !m_isPresented) return;
  if (hasChanges()) {
    const KeyBindingsAlert alert{KeyBindingsAlert::Style::warning,
                                 discardAlertTitle(m_draftMode),
                                 discardAlertMessage(m_draftMode),
                                 {{localized("Discard"), KeyBindingsAlert::KeyEquivalent::none},
                                  {localized("Cancel"), KeyBindingsAlert::KeyEquivalent::escape}}};
    m_isAskingToDiscard = true;
    // The answer is the pressed button's place in the list above: 0 is Discard, and anything else
    // keeps the panel and its draft.
    const int answer = m_context.alerts().runModal(alert);
    m_isAskingToDiscard = false;
    if (answer != 0) return;
  }
  dismiss();
}

}  // namespace editor
