#pragma once
// What the key-binding inspector asks of whoever shows it: the key-bindings
// window (its side panel) or the new-binding panel (its body). Values come in
// through KeyBindingInspectorInputs; everything the inspector does or reports
// leaves through this interface. The window and the panel implement it;
// tests record the calls.
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

#include "editor/ApplicationScopeDraft.h"
#include "editor/KeyBindingConflicts.h"
#include "editor/KeyBindingInspectorReports.h"
#include "editor/KeyBindingTreePresentation.h"
#include "editor/action/KeyBindingInspectorActionContext.h"
#include "model/FlatKeysAndActionRow.h"

namespace editor {

class KeyBindingInspectorHost {
 public:
  using RowTransform = KeyBindingInspectorActionContext::RowTransform;

  virtual ~KeyBindingInspectorHost() = default;

  // ---- Edits
  // The only road by which a section changes a binding.
  virtual void updateRow(const QUuid& id, const QString& undoName, const RowTransform& transform) = 0;
  virtual void updateGroupName(const LeaderKey& leaderKey, const std::vector<int>& keys, const QString& name) = 0;
  // The scope draft of the new-binding panel; the window's inspector derives
  // its draft from the stored scope and is never asked.
  virtual ApplicationScopeDraft applicationScopeDraft() const = 0;
  virtual void setApplicationScopeDraft(const ApplicationScopeDraft& draft) = 0;

  // ---- Commands
  // The binding the row commands act on: the one selected binding, else none.
  virtual std::optional<FlatKeysAndActionRow> currentRowForCommands() const = 0;
  virtual void toggleSelectedEnabledState() = 0;
  virtual void duplicateSelectedRow() = 0;
  virtual void deleteRow(const FlatKeysAndActionRow& row) = 0;
  virtual void deleteSelectedRows() = 0;
  virtual void exportSelectedRows() = 0;
  virtual void newKeyBinding() = 0;
  virtual void newKeyBindingAtTreeNode(const KeyBindingTreePresentation::NodeSelection& selection) = 0;

  // ---- Other bindings
  virtual void conflictActionHandler(ShortcutConflictAction action, const FlatKeysAndActionRow& row) = 0;
  virtual void prefixActionHandler(const FlatKeysAndActionRow& row) = 0;
  virtual void shortcutConflictActionHandler(const ShortcutConflict& conflict, ShortcutConflictAction action) = 0;

  // ---- Reports of the inspector's own editing state. A change of the
  // inspected binding's identity in setInputs resets that state and reports
  // it here; the host records it and hands in no inputs from inside.
  virtual void invalidActionDraftChanged(const std::optional<KeyBindingInspectorInvalidActionDraft>& draft) = 0;
  virtual void unsavedShortcutDraftChanged(const std::optional<KeyBindingInspectorUnsavedShortcutDraft>& draft) = 0;
  virtual void shortcutRecordingCompleted() = 0;
  virtual void shortcutEditingStateChanged(bool isEditing) = 0;

  // ---- The view
  // The user acted in the inspector's view: hand in fresh inputs.
  virtual void inspectorDidChange() = 0;
};

}  // namespace editor
