#pragma once
// The seam between the action editor and the key-binding inspector: the
// inspector owns the binding, the kept action draft and the validation
// message; the action section reads and writes them through this interface and
// leaves every edit through updateRow.
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

#include "editor/KeyBindingInspectorReports.h"
#include "editor/action/ActionEditorDraft.h"
#include "model/FlatKeysAndActionRow.h"

namespace editor {

// The Command-digit numbers of the inspector's focus targets (absent: none).
struct InspectorNumberedShortcutLayout {
  std::optional<int> action;
  std::optional<int> params;
  std::optional<int> secondaryParams;
  bool operator==(const InspectorNumberedShortcutLayout&) const = default;
};

enum class InspectorSectionFocus { shortcut, action, params, secondaryParams, description, scope, afterRunning };

class KeyBindingInspectorActionContext {
 public:
  using RowTransform = std::function<FlatKeysAndActionRow(const FlatKeysAndActionRow&)>;

  virtual ~KeyBindingInspectorActionContext() = default;

  // The inspector's own, newest copy of the row with that identifier, if any.
  virtual std::optional<FlatKeysAndActionRow> currentRow(const QUuid& rowID) const = 0;

  virtual std::optional<ActionEditorDraft> actionDraft() const = 0;
  virtual std::optional<QUuid> actionDraftRowID() const = 0;
  virtual void setActionDraft(const ActionEditorDraft& draft, const QUuid& rowID) = 0;
  virtual std::optional<QString> actionValidationMessage() const = 0;
  virtual void setActionValidationMessage(const std::optional<QString>& message) = 0;

  // Writes the transformed binding into the configuration with an undo step
  // under that name.
  virtual void updateRow(const QUuid& rowID, const QString& undoName, const RowTransform& transform) = 0;
  // Tells the inspector's owner about an invalid draft (or that there is none).
  virtual void invalidActionDraftChanged(const std::optional<KeyBindingInspectorInvalidActionDraft>& draft) = 0;

  virtual bool canEditKeyBindings() const = 0;
  virtual bool showsValidationMessages() const = 0;
  // Both on: the Command-digit hint badges are active.
  virtual bool sectionShortcutsEnabled() const = 0;
  virtual bool showsSectionShortcutHints() const = 0;
  virtual InspectorNumberedShortcutLayout numberedShortcutLayout(const FlatKeysAndActionRow& row) const = 0;

  // State of single editors kept by the inspector.
  virtual bool showsOpenAppOptions() const = 0;
  virtual void setShowsOpenAppOptions(bool shows) = 0;
  virtual std::optional<QString> copiedBrimblePreviewURLString() const = 0;
  virtual void setCopiedBrimblePreviewURLString(const std::optional<QString>& url) = 0;

  // The kept draft when it belongs to this row, else a fresh draft of the
  // newest stored action.
  ActionEditorDraft currentActionDraft(const FlatKeysAndActionRow& row) const;
};

}  // namespace editor
