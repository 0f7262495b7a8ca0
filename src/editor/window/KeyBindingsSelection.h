#pragma once
// The selection of the key-bindings window: the selected bindings or outline
// node, the row the list scrolls to, and the guard that keeps a binding
// selected while the inspector holds an unsaved edit of it (the inspector's
// reports of such edits live here too).
//
// Every change of the selected bindings goes through setSelectedRowIDs. It
// applies at once unless the single selected binding holds an unsaved
// inspector edit: then the old selection is presented again and the user is
// asked two turns later. While that question is open every further request
// is refused.
#include <QSet>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "editor/KeyBindingInspectorReports.h"
#include "editor/KeyBindingTreePresentation.h"
#include "editor/SharedRows.h"
#include "editor/window/KeyBindingAppScopeContext.h"
#include "editor/window/KeyBindingsStateContext.h"
#include "editor/window/KeyBindingsWindowPreferences.h"
#include "model/FlatKeysAndActionRow.h"

namespace editor {

class KeyBindingsEditingRoad;
class KeyBindingsRowMirror;

class KeyBindingsSelection {
 public:
  KeyBindingsSelection(KeyBindingsRowMirror& mirror, const KeyBindingsWindowPreferences& preferences,
                       KeyBindingsEditingRoad& editing, KeyBindingsStateContext& context);

  const QSet<QUuid>& selectedRowIDs() const { return m_selectedRowIDs; }
  const std::optional<QString>& selectedTreeNodeID() const { return m_selectedTreeNodeID; }
  const QUuid& selectionPresentationResetID() const { return m_selectionPresentationResetID; }
  bool isSelectionConfirmationPending() const { return m_isSelectionConfirmationPending; }

  // The one way the selection of bindings changes (see above); `afterApply`
  // runs once it did.
  void setSelectedRowIDs(const QSet<QUuid>& ids, std::function<void()> afterApply = {});
  // Makes `ids` the selection without a guard and has the list show it anew.
  void restoreSelectionPresentation(const QSet<QUuid>& ids);
  // Makes `ids` the selection without a guard (the editing road's own
  // changes); a selection of rows ends that of an outline node.
  void applySelectedRowIDs(const QSet<QUuid>& ids);
  // An outline node in place of rows (after the guard let the rows go).
  void selectTreeNodeID(const QString& id);
  void clearSelectedTreeNode() { m_selectedTreeNodeID.reset(); }

  // The row the list scrolls to once.
  const std::optional<QUuid>& scrollTargetRowID() const { return m_scrollTargetRowID; }
  void setScrollTarget(const QUuid& id) { m_scrollTargetRowID = id; }
  // Empties the scroll target when it still holds `id` (the list scrolled).
  void clearScrollTarget(const QUuid& id);

  // The ids whose binding exists and is shown in `context`.
  QSet<QUuid> visibleSelection(const QSet<QUuid>& ids, const KeyBindingAppScopeContext& context) const;
  // The selected rows in stored order. Worked out once for the rows and the
  // selection, and shared: every refresh of the window asks, and a paste
  // selects thousands of bindings.
  SharedRows selectedRows() const;
  // Whether a selected binding exists (without listing them).
  bool hasSelectedRows() const;
  std::optional<FlatKeysAndActionRow> selectedKeyBindingForDetails() const;
  std::optional<KeyBindingTreePresentation::NodeSelection> selectedTreeNodeForDetails() const;
  bool canDeleteSelectedKeyBindings() const;
  // Installs, one turn later, the Edit menu's Delete route for `ids` (the
  // current selection when none are given).
  void refreshDeleteMenuRoute(const std::optional<QSet<QUuid>>& ids = std::nullopt);

  // ---- The inspector's reports of unsaved edits

  const std::optional<KeyBindingInspectorInvalidActionDraft>& inspectorInvalidActionDraft() const {
    return m_invalidActionDraft;
  }
  void setInspectorInvalidActionDraft(const std::optional<KeyBindingInspectorInvalidActionDraft>& draft);
  const std::optional<KeyBindingInspectorUnsavedShortcutDraft>& inspectorUnsavedShortcutDraft() const {
    return m_unsavedShortcutDraft;
  }
  void setInspectorUnsavedShortcutDraft(const std::optional<KeyBindingInspectorUnsavedShortcutDraft>& draft);
  bool shortcutEditorIsActive() const { return m_shortcutEditorIsActive; }
  void setShortcutEditorIsActive(bool active);
  // Forgets both reports (an edit was saved or a new draft begins); with
  // `ids`, only reports about those rows.
  void dropInspectorReports(const std::optional<QSet<QUuid>>& ids = std::nullopt);

 private:
  void confirmSelectionChangeAfterRestoringPresentation(const QSet<QUuid>& oldIDs, const QSet<QUuid>& newIDs,
                                                        std::function<bool()> shouldDiscard,
                                                        std::function<void()> discardDraft,
                                                        std::function<void()> afterApply);
  bool confirmDiscardInvalidActionDraft(const KeyBindingInspectorInvalidActionDraft& draft);
  bool confirmDiscardUnsavedShortcutDraft();

  KeyBindingsRowMirror& m_mirror;
  const KeyBindingsWindowPreferences& m_preferences;
  KeyBindingsEditingRoad& m_editing;
  KeyBindingsStateContext& m_context;

  QSet<QUuid> m_selectedRowIDs;
  std::optional<QString> m_selectedTreeNodeID;
  std::optional<QUuid> m_scrollTargetRowID;
  QUuid m_selectionPresentationResetID = QUuid::createUuid();
  bool m_isSelectionConfirmationPending = false;

  // The selected rows as last listed: for the selection and the rows'
  // generation they were listed from.
  struct SelectedRowsCache {
    QSet<QUuid> ids;
    std::uint64_t rowsGeneration = 0;
    SharedRows rows;
  };
  mutable std::optional<SelectedRowsCache> m_selectedRows;

  std::optional<KeyBindingInspectorInvalidActionDraft> m_invalidActionDraft;
  std::optional<KeyBindingInspectorUnsavedShortcutDraft> m_unsavedShortcutDraft;
  bool m_shortcutEditorIsActive = false;
};

}  // namespace editor
