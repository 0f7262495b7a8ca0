#pragma once
// The seam between the action editor and the key-binding inspector: the
// inspector owns the binding, the kept action draft and the validation
// message; the action section reads and writes them through this interface and
// leaves every edit through updateRow.
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

#include "editor/KeyBindingConflicts.h"
#include "editor/KeyBindingInspectorReports.h"
#include "editor/action/ActionEditorDraft.h"
#include "model/FlatKeysAndActionRow.h"

namespace editor {

// The Ctrl-digit numbers of the inspector's focus targets (absent: none). The
// Shortcut section is always 1; Availability and After Running follow the
// Description field (After Running keeps its number while hidden).
struct InspectorNumberedShortcutLayout {
  std::optional<int> action;
  std::optional<int> params;
  std::optional<int> secondaryParams;
  int description = 2;

  int scope() const { return description + 1; }
  int afterRunning() const { return description + 2; }

  // The numbers for a binding whose newest action is `action` and whose
  // action editor holds `draft`: read-only actions have no action numbers;
  // a draft without parameters for its kind has no parameter number; only
  // the open-application editor has a second parameter number.
  static InspectorNumberedShortcutLayout forAction(const Action& action, const ActionEditorDraft& draft);

  bool operator==(const InspectorNumberedShortcutLayout&) const = default;
};

enum class InspectorSectionFocus { shortcut, action, params, secondaryParams, description, scope, afterRunning };

// Where the inspector is shown: the window's side panel, editing stored
// bindings, or the body of the new-binding panel, editing its draft row.
enum class KeyBindingInspectorPurpose { inspector, draftPanel };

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

  // ---- The rest of the inspector (shortcut editing). The defaults suit an
  // action editor hosted alone.

  virtual KeyBindingInspectorPurpose purpose() const { return KeyBindingInspectorPurpose::inspector; }
  // Every binding the inspector compares against (conflicts, availability
  // keyboard, the manual shortcut editor's row), the inspected one included.
  virtual const std::vector<FlatKeysAndActionRow>& rows() const;
  // The new-binding panel's gate for shortcut messages and conflict rows.
  virtual bool showsShortcutValidationMessages() const { return false; }
  // The global Search Trigger key; none while it is off.
  virtual std::optional<int> reservedTriggerKeyCode() const { return std::nullopt; }
  // Reports a recorded but unsaved shortcut of a binding (or that there is none).
  virtual void unsavedShortcutDraftChanged(const std::optional<KeyBindingInspectorUnsavedShortcutDraft>&) {}
  // A shortcut editor of the inspector became active (true) or inactive.
  virtual void shortcutEditingStateChanged(bool) {}
  // The new-binding panel's draft took a recorded shortcut.
  virtual void shortcutRecordingCompleted() {}
  // "Show" on a conflict row: reveal the other binding.
  virtual void conflictActionHandler(ShortcutConflictAction, const FlatKeysAndActionRow&) {}
  // The shortcut section's own conflict rows (new-binding panel).
  virtual void shortcutConflictActionHandler(const ShortcutConflict&, ShortcutConflictAction) {}

  // The kept draft when it belongs to this row, else a fresh draft of the
  // newest stored action.
  ActionEditorDraft currentActionDraft(const FlatKeysAndActionRow& row) const;
};

}  // namespace editor
