/*
 * Decides whether a requested selection may replace the current one, and answers what is selected
 * for the details, the list and the Delete menu. A request goes straight on to being applied or,
 * while a draft belongs to the one selected row, waits for an answer with the old set still in
 * force. Ids are kept as given and looked up in the mirror when a query needs the row, so the set
 * may name rows that are gone.
 */
#include "editor/window/KeyBindingsSelection.h"

#include <algorithm>

#include "editor/window/KeyBindingsEditingRoad.h"
#include "editor/window/KeyBindingsRowMirror.h"

namespace editor {

KeyBindingsSelection::KeyBindingsSelection(KeyBindingsRowMirror& mirror,
                                           const KeyBindingsWindowPreferences& preferences,
                                           KeyBindingsEditingRoad& editing, KeyBindingsStateContext& context)
    : m_mirror(mirror), m_preferences(preferences), m_editing(editing), m_context(context) {}

void KeyBindingsSelection::clearScrollTarget(const QUuid& id) {
  // The comparison protects a newer target: if A was the target and B was set before the report
  // about A arrives, B stays.
  if (m_scrollTargetRowID == id) {
    m_scrollTargetRowID.reset();
    m_context.changed();
  }
}

void KeyBindingsSelection::applySelectedRowIDs(const QSet<QUuid>& ids) {
  // Compared before the assignment below, as afterwards the two sets would be equal and a run of
  // typing would carry on into another selection.
  if (ids != m_selectedRowIDs) m_editing.endContinuousTyping();
  // An empty set leaves the outline node alone, so clearing the rows does not clear the node.
  if (!ids.isEmpty()) m_selectedTreeNodeID.reset();
  m_selectedRowIDs = ids;
  refreshDeleteMenuRoute(ids);
  m_context.changed();
}

void KeyBindingsSelection::selectTreeNodeID(const QString& id) {
  m_selectedTreeNodeID = id;
  // An explicit empty set turns Delete off for an outline node; passing nothing would fall back to
  // the selected rows.
  refreshDeleteMenuRoute(QSet<QUuid>{});
  m_context.changed();
}

void KeyBindingsSelection::restoreSelectionPresentation(const QSet<QUuid>& ids) {
  applySelectedRowIDs(ids);
  // A fresh id marks a new presentation even when the set is the same as before. It is made after
  // applySelectedRowIDs has announced its change, hence the second changed() below.
  m_selectionPresentationResetID = QUuid::createUuid();
  m_context.host().disableUnderlyingTableTypeSelect();
  m_context.changed();
}

void KeyBindingsSelection::setSelectedRowIDs(const QSet<QUuid>& ids, std::function<void()> afterApply) {
  // Nothing to guard when the set stays the same, so the callback runs at once, even while a
  // question is open.
  if (ids == m_selectedRowIDs) {
    if (afterApply) afterApply();
    return;
  }
  if (m_isSelectionConfirmationPending) {
    // One question at a time: this request is dropped.
    restoreSelectionPresentation(m_selectedRowIDs);
    return;
  }
  // With {A} selected and a draft about A, a request for {B} asks first. With {A, C} selected the
  // same draft is forgotten and {B} is applied at once.
  if (m_invalidActionDraft) {
    if (m_selectedRowIDs == QSet<QUuid>{m_invalidActionDraft->rowID}) {
      // Copied because the question comes later, when the member may hold another draft or none;
      // the alert shows the message of the draft that caused it.
      const KeyBindingInspectorInvalidActionDraft draft = *m_invalidActionDraft;
      confirmSelectionChangeAfterRestoringPresentation(
          m_selectedRowIDs, ids, [this, draft] { return confirmDiscardInvalidActionDraft(draft); },
          [this] { m_invalidActionDraft.reset(); }, std::move(afterApply));
      return;
    }
    m_invalidActionDraft.reset();  // a report about a row no longer alone in the selection
  } else if (m_unsavedShortcutDraft) {
    if (m_selectedRowIDs == QSet<QUuid>{m_unsavedShortcutDraft->rowID}) {
      confirmSelectionChangeAfterRestoringPresentation(
          m_selectedRowIDs, ids, [this] { return confirmDiscardUnsavedShortcutDraft(); },
          [this] { m_unsavedShortcutDraft.reset(); }, std::move(afterApply));
      return;
    }
    m_unsavedShortcutDraft.reset();
  }
  applySelectedRowIDs(ids);
  if (afterApply) afterApply();
}

void KeyBindingsSelection::confirmSelectionChangeAfterRestoringPresentation(
    const QSet<QUuid>& oldIDs, const QSet<QUuid>& newIDs, std::function<bool()> shouldDiscard,
    std::function<void()> discardDraft, std::function<void()> afterApply) {
  // Raised before anything is presented, so a differing request that arrives from here until the
  // decision ends is refused.
  m_isSelectionConfirmationPending = true;
  // The list may already show the new selection: show the old one again.
  restoreSelectionPresentation(oldIDs);
  // Both sets are captured by value: the callers pass m_selectedRowIDs itself as oldIDs, and that
  // member changes when the new selection is applied.
  auto decide = [this, oldIDs, newIDs, shouldDiscard = std::move(shouldDiscard),
                 discardDraft = std::move(discardDraft), afterApply = std::move(afterApply)] {
    if (shouldDiscard()) {
      // The draft goes first, so the change announced by applySelectedRowIDs no longer comes with
      // a draft of the row being left.
      discardDraft();
      applySelectedRowIDs(newIDs);
      // Still runs with the pending flag up: a differing setSelectedRowIDs call from this callback
      // would be refused, while selectTreeNodeID works.
      if (afterApply) afterApply();
    } else {
      restoreSelectionPresentation(oldIDs);
    }
    m_isSelectionConfirmationPending = false;
    m_context.changed();
  };
  // Two turns later: the list has presented the old selection by then.
  m_context.later(0, [this, decide = std::move(decide)]() mutable { m_context.later(0, std::move(decide)); });
}

bool KeyBindingsSelection::confirmDiscardInvalidActionDraft(const KeyBindingInspectorInvalidActionDraft& draft) {
  // Result 0 counts as consent to discard; any other result keeps the draft and the old selection.
  return m_context.alerts().runModal(KeyBindingsAlert::discardInvalidActionDraft(draft.message)) == 0;
}

bool KeyBindingsSelection::confirmDiscardUnsavedShortcutDraft() {
  return m_context.alerts().runModal(KeyBindingsAlert::discardUnsavedShortcutDraft()) == 0;
}

QSet<QUuid> KeyBindingsSelection::visibleSelection(const QSet<QUuid>& ids,
                                                   const KeyBindingAppScopeContext& context) const {
  QSet<QUuid> result;
  for (const QUuid& id : ids) {
    const FlatKeysAndActionRow* row = m_mirror.rowWithID(id);
    if (!row) continue;
    // Without a scope every existing row passes. With one, a row passes by its own scope or when
    // alsoActiveRows, given a list of just this row, returns something.
    if (!context.scope || row->applicationScope == *context.scope ||
        !KeyBindingAppScopeContextPresentation::alsoActiveRows({*row}, context.scope).empty()) {
      result.insert(id);
    }
  }
  return result;
}

SharedRows KeyBindingsSelection::selectedRows() const {
  const auto& rows = m_mirror.flatKeysAndActionRows();
  if (!rows || m_selectedRowIDs.isEmpty()) return {};
  // Both parts of the key must match: the same ids at generation 8 are listed again if the cache
  // was made at generation 7, since the rows' contents may differ.
  if (m_selectedRows && m_selectedRows->rowsGeneration == m_mirror.rowsGeneration() &&
      m_selectedRows->ids == m_selectedRowIDs) {
    return m_selectedRows->rows;
  }
  std::vector<FlatKeysAndActionRow> result;
  // Walks the rows rather than the ids, because a QSet has no order of its own and the result must
  // follow the stored one.
  for (const auto& row : *rows) {
    if (m_selectedRowIDs.contains(row.id)) result.push_back(row);
  }
  m_selectedRows = SelectedRowsCache{m_selectedRowIDs, m_mirror.rowsGeneration(), std::move(result)};
  return m_selectedRows->rows;
}

bool KeyBindingsSelection::hasSelectedRows() const {
  // Uses the mirror's id index and stops at the first hit, so no rows are walked or copied.
  return std::any_of(m_selectedRowIDs.begin(), m_selectedRowIDs.end(),
                     [this](const QUuid& id) { return m_mirror.rowWithID(id) != nullptr; });
}

std::optional<FlatKeysAndActionRow> KeyBindingsSelection::selectedKeyBindingForDetails() const {
  // Also makes the dereference of constBegin() below valid. A single id whose row is gone gives
  // none as well.
  if (m_selectedRowIDs.size() != 1) return std::nullopt;
  const FlatKeysAndActionRow* row = m_mirror.rowWithID(*m_selectedRowIDs.constBegin());
  return row ? std::optional(*row) : std::nullopt;
}

std::optional<KeyBindingTreePresentation::NodeSelection> KeyBindingsSelection::selectedTreeNodeForDetails() const {
  // Outside tree mode the node id is kept but not reported, so it can count again when the mode
  // returns to tree.
  if (m_preferences.keyBindingsViewMode() != KeyBindingsViewMode::tree || !m_selectedTreeNodeID) return std::nullopt;
  const KeyBindingDerivations& derivations = m_mirror.derivations();
  // The main outline is searched before the also-active one; an id found in both would resolve to
  // the main one.
  for (const KeyBindingTreePresentation* presentation :
       {&derivations.treePresentation, &derivations.alsoActiveTreePresentation}) {
    for (const auto& section : presentation->sections) {
      if (auto node = KeyBindingTreePresentation::node(*m_selectedTreeNodeID, section.nodes)) {
        return KeyBindingTreePresentation::NodeSelection{section.leaderKey, std::move(*node)};
      }
    }
  }
  return std::nullopt;
}

bool KeyBindingsSelection::canDeleteSelectedKeyBindings() const {
  return !m_mirror.keyBindingsAreReadOnly() && !m_selectedRowIDs.isEmpty();
}

void KeyBindingsSelection::refreshDeleteMenuRoute(const std::optional<QSet<QUuid>>& ids) {
  // The ids and the permission are both fixed now, not when the deferred call runs, so each later
  // change of selection needs a new route. No ids means the current selection; an empty set means
  // nothing to delete.
  const QSet<QUuid> captured = ids.value_or(m_selectedRowIDs);
  const bool canDelete = !m_mirror.keyBindingsAreReadOnly() && !captured.isEmpty();
  m_context.later(0, [this, captured, canDelete] {
    m_context.host().installDeleteMenuRoute(canDelete, [this, captured, alive = m_context.aliveToken()] {
      // The host may keep this route longer than the window's state lives, so the token is checked
      // before any member is touched.
      if (alive.lock()) m_editing.deleteRowsFromMenu(captured);
    });
  });
}

// ---- The inspector's reports of unsaved edits

void KeyBindingsSelection::setInspectorInvalidActionDraft(
    const std::optional<KeyBindingInspectorInvalidActionDraft>& draft) {
  m_invalidActionDraft = draft;
  m_context.changed();
}

void KeyBindingsSelection::setInspectorUnsavedShortcutDraft(
    const std::optional<KeyBindingInspectorUnsavedShortcutDraft>& draft) {
  m_unsavedShortcutDraft = draft;
  // Clearing a report leaves a run of typing intact; a draft being reported ends it.
  if (draft) m_editing.endContinuousTyping();
  m_context.changed();
}

void KeyBindingsSelection::setShortcutEditorIsActive(bool active) {
  m_shortcutEditorIsActive = active;
  // Recording a shortcut is not typing: the next change is a step of its own.
  if (active) m_editing.endContinuousTyping();
  m_context.changed();
}

void KeyBindingsSelection::dropInspectorReports(const std::optional<QSet<QUuid>>& ids) {
  // No ids drops both reports, while an empty set drops neither. Unlike the setters above, this
  // announces no change, so a caller that needs a refresh must ask for it.
  if (m_invalidActionDraft && (!ids || ids->contains(m_invalidActionDraft->rowID))) m_invalidActionDraft.reset();
  if (m_unsavedShortcutDraft && (!ids || ids->contains(m_unsavedShortcutDraft->rowID))) m_unsavedShortcutDraft.reset();
}

}  // namespace editor
