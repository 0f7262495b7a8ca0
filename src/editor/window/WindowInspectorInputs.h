#pragma once
// The inspector and the new-binding panel on the key-bindings window's
// state: the inspector's inputs (the binding or outline node for details, the
// selection, the conflict maps of the derivations) and the two hosts, which
// take what the inspector and the panel do to the window's editing road.
#include <optional>

#include "editor/inspector/KeyBindingInspectorHost.h"
#include "editor/inspector/KeyBindingInspectorInputs.h"
#include "editor/inspector/NewKeyBindingPanelModel.h"
#include "editor/window/KeyBindingsContentState.h"

namespace editor {

// `reservedTriggerKeyCode` is the global Search Trigger key (none while off).
KeyBindingInspectorInputs windowInspectorInputs(KeyBindingsContentState& state,
                                                std::optional<int> reservedTriggerKeyCode);

// The window's inspector host. The view that shows the inspector redraws it
// (inspectorDidChange); on its own it redraws nothing.
class WindowInspectorHost : public KeyBindingInspectorHost {
 public:
  explicit WindowInspectorHost(KeyBindingsContentState& state) : m_state(state) {}

  void updateRow(const QUuid& id, const QString& undoName, const RowTransform& transform) override;
  void updateGroupName(const LeaderKey& leaderKey, const std::vector<int>& keys, const QString& name) override;
  // The window's inspector edits the stored scope directly: no draft of its own.
  ApplicationScopeDraft applicationScopeDraft() const override;
  void setApplicationScopeDraft(const ApplicationScopeDraft&) override {}
  std::optional<FlatKeysAndActionRow> currentRowForCommands() const override;
  void toggleSelectedEnabledState() override;
  void duplicateSelectedRow() override;
  void deleteRow(const FlatKeysAndActionRow& row) override;
  void deleteSelectedRows() override;
  void exportSelectedRows() override;
  void newKeyBinding() override;
  void newKeyBindingAtTreeNode(const KeyBindingTreePresentation::NodeSelection& selection) override;
  void conflictActionHandler(ShortcutConflictAction action, const FlatKeysAndActionRow& row) override;
  void prefixActionHandler(const FlatKeysAndActionRow& row) override;
  void shortcutConflictActionHandler(const ShortcutConflict&, ShortcutConflictAction) override {}
  void invalidActionDraftChanged(const std::optional<KeyBindingInspectorInvalidActionDraft>& draft) override;
  void unsavedShortcutDraftChanged(const std::optional<KeyBindingInspectorUnsavedShortcutDraft>& draft) override;
  void shortcutRecordingCompleted() override {}
  void shortcutEditingStateChanged(bool isEditing) override;
  void inspectorDidChange() override {}

 protected:
  KeyBindingsContentState& m_state;
};

// The new-binding panel's host on the window's state: the window's draft,
// its save, discard (asking when changed) and dismissal, showing a binding
// and the shortcut editor's activity. One host per draft id, as the panel.
// The view that shows the panel redraws it; on its own it redraws nothing.
class WindowNewKeyBindingPanelHost : public NewKeyBindingPanelHost {
 public:
  explicit WindowNewKeyBindingPanelHost(KeyBindingsContentState& state);

  // The window's draft; once it is gone (the panel slides out after a save
  // or discard) the last one seen stands in.
  FlatKeysAndActionRow draft() const override;
  void setDraft(const FlatKeysAndActionRow& row) override;
  void saveDraft(const FlatKeysAndActionRow& row) override;
  void discardDraft() override;
  void dismissDraft() override;
  void conflictActionHandler(ShortcutConflictAction action, const FlatKeysAndActionRow& row) override;
  void shortcutEditingStateChanged(bool active) override;
  void panelDidChange() override {}
  void inspectorDidChange() override {}

 protected:
  KeyBindingsContentState& m_state;

 private:
  mutable FlatKeysAndActionRow m_lastDraft;
};

// The panel's values from the window: the configuration's bindings and the
// hint flags.
NewKeyBindingPanelModel::Environment newKeyBindingPanelEnvironment(const KeyBindingsContentState& state,
                                                                   std::optional<int> reservedTriggerKeyCode);

}  // namespace editor
