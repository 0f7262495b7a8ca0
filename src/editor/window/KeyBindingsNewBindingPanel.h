#pragma once
// The new-binding panel of the key-bindings window: the draft it shows (a
// new binding, a duplicate, or a prefix action on an outline node), whether
// it was edited, and its dismissal. Saving the draft is the editing road's.
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

#include "editor/KeyBindingTreePresentation.h"
#include "editor/inspector/InspectorDraftMode.h"
#include "editor/window/KeyBindingsStateContext.h"
#include "model/FlatKeysAndActionRow.h"

class PreferencesManager;

namespace editor {

class KeyBindingsAppScopeOptions;
class KeyBindingsRowMirror;
class KeyBindingsSelection;

class KeyBindingsNewBindingPanel {
 public:
  static constexpr double clearDelay = 0.28;  // seconds after closing

  // `arguments` are the process's launch arguments, which seed new drafts
  // under UI testing.
  KeyBindingsNewBindingPanel(const KeyBindingsRowMirror& mirror, KeyBindingsSelection& selection,
                             const KeyBindingsAppScopeOptions& appScope, PreferencesManager& preferences,
                             const QStringList& arguments, KeyBindingsStateContext& context);

  const std::optional<FlatKeysAndActionRow>& initialDraft() const { return m_initialDraft; }
  const std::optional<FlatKeysAndActionRow>& draft() const { return m_draft; }
  InspectorDraftMode draftMode() const { return m_draftMode; }
  bool isPresented() const { return m_isPresented; }
  const QUuid& dismissalToken() const { return m_dismissalToken; }
  bool wasEdited() const { return m_wasEdited; }

  // Opens the panel with a fresh draft in the scope for new bindings.
  void open();
  // Opens the panel with a copy of the one selected binding under a fresh id.
  void openWithSelectedRow();
  // Opens the panel with a prefix action on the node's key path.
  void openAtTreeNode(const KeyBindingTreePresentation::NodeSelection& selection);
  // Opens the panel with `draft`; with read-only key bindings it alerts and
  // opens nothing.
  void beginDraft(InspectorDraftMode mode, const FlatKeysAndActionRow& draft);
  // The panel wrote its draft; a different draft marks the panel edited.
  void setDraft(const FlatKeysAndActionRow& draft);
  // Closing the panel loses work.
  bool hasChanges() const;
  // Hides the panel; its drafts are cleared a moment later unless it opens again.
  void dismiss();
  // The panel's discard (the scrim too): asks first when it has changes.
  void requestDiscard();

 private:
  const KeyBindingsRowMirror& m_mirror;
  KeyBindingsSelection& m_selection;
  const KeyBindingsAppScopeOptions& m_appScope;
  PreferencesManager& m_preferences;
  const QStringList& m_arguments;
  KeyBindingsStateContext& m_context;

  std::optional<FlatKeysAndActionRow> m_initialDraft;
  std::optional<FlatKeysAndActionRow> m_draft;
  InspectorDraftMode m_draftMode = InspectorDraftMode::newBinding;
  bool m_isPresented = false;
  QUuid m_dismissalToken = QUuid::createUuid();
  bool m_wasEdited = false;
  bool m_isAskingToDiscard = false;
};

}  // namespace editor
