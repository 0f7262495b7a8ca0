#pragma once
// The inspector's side of the action editor and the shortcut editing state
// (KeyBindingInspectorActionContext): the kept action draft with its
// validation message and the single editors' state, the inspected binding and
// its neighbours read from the inputs, and the edits and reports passed on to
// the host.
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

#include "editor/action/ActionEditorDraft.h"
#include "editor/action/KeyBindingInspectorActionContext.h"
#include "editor/inspector/KeyBindingInspectorHost.h"
#include "editor/inspector/KeyBindingInspectorInputs.h"
#include "model/FlatKeysAndActionRow.h"

namespace editor {

class KeyBindingInspectorActionState final : public KeyBindingInspectorActionContext {
 public:
  // The host and the inputs outlive the state.
  KeyBindingInspectorActionState(KeyBindingInspectorHost& host, const KeyBindingInspectorInputs& inputs)
      : m_host(host), m_inputs(inputs) {}
  KeyBindingInspectorActionState(const KeyBindingInspectorActionState&) = delete;
  KeyBindingInspectorActionState& operator=(const KeyBindingInspectorActionState&) = delete;

  // The draft starts from the binding's action (read-only kinds edit as open
  // application), without a message; the host hears there is no invalid draft.
  void resetActionDraft(const FlatKeysAndActionRow& row);
  // No binding: no draft and no message, unreported.
  void clearActionDraft();
  // Whether the action draft of the shown row saves as `stored` (the change
  // came from this inspector's own edit).
  bool draftExplains(const Action::Kind& stored) const;

  // ---- KeyBindingInspectorActionContext

  std::optional<FlatKeysAndActionRow> currentRow(const QUuid& rowID) const override;
  std::optional<ActionEditorDraft> actionDraft() const override { return m_actionDraft; }
  std::optional<QUuid> actionDraftRowID() const override { return m_actionDraftRowID; }
  void setActionDraft(const ActionEditorDraft& draft, const QUuid& rowID) override;
  std::optional<QString> actionValidationMessage() const override { return m_actionValidationMessage; }
  void setActionValidationMessage(const std::optional<QString>& message) override;
  void updateRow(const QUuid& rowID, const QString& undoName, const RowTransform& transform) override;
  void invalidActionDraftChanged(const std::optional<KeyBindingInspectorInvalidActionDraft>& draft) override;
  bool canEditKeyBindings() const override { return m_inputs.canEditKeyBindings; }
  bool showsValidationMessages() const override { return m_inputs.showsValidationMessages; }
  bool sectionShortcutsEnabled() const override { return m_inputs.sectionShortcutsEnabled; }
  bool showsSectionShortcutHints() const override { return m_inputs.showsSectionShortcutHints; }
  // The numbers follow the newest stored action and the kept draft.
  InspectorNumberedShortcutLayout numberedShortcutLayout(const FlatKeysAndActionRow& row) const override;
  bool showsOpenAppOptions() const override { return m_showsOpenAppOptions; }
  void setShowsOpenAppOptions(bool shows) override { m_showsOpenAppOptions = shows; }
  std::optional<QString> copiedBrimblePreviewURLString() const override { return m_copiedBrimblePreviewURLString; }
  void setCopiedBrimblePreviewURLString(const std::optional<QString>& url) override {
    m_copiedBrimblePreviewURLString = url;
  }
  KeyBindingInspectorPurpose purpose() const override { return m_inputs.purpose; }
  const std::vector<FlatKeysAndActionRow>& rows() const override { return m_inputs.rows; }
  bool showsShortcutValidationMessages() const override { return m_inputs.showsShortcutValidationMessages; }
  std::optional<int> reservedTriggerKeyCode() const override { return m_inputs.reservedTriggerKeyCode; }
  void unsavedShortcutDraftChanged(const std::optional<KeyBindingInspectorUnsavedShortcutDraft>& draft) override;
  void shortcutEditingStateChanged(bool isEditing) override;
  void shortcutRecordingCompleted() override;
  void conflictActionHandler(ShortcutConflictAction action, const FlatKeysAndActionRow& row) override;
  void shortcutConflictActionHandler(const ShortcutConflict& conflict, ShortcutConflictAction action) override;

 private:
  KeyBindingInspectorHost& m_host;
  const KeyBindingInspectorInputs& m_inputs;

  std::optional<ActionEditorDraft> m_actionDraft;
  std::optional<QUuid> m_actionDraftRowID;
  std::optional<QString> m_actionValidationMessage;
  bool m_showsOpenAppOptions = false;
  std::optional<QString> m_copiedBrimblePreviewURLString;
};

}  // namespace editor
