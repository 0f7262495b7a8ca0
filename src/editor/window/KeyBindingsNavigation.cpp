/*
 * Moves the selection through the bindings as a flat list or an outline, and keeps the set of
 * collapsed outline nodes. Keyboard moves build the visible entries, find the current one among
 * them and select a neighbour. Rows and a tree node are selected through the shared selection
 * object, which may hold a change back; work that depends on the change is passed to it as a
 * callback. Changes to the collapsed set come before any visibility query, because those queries
 * read it, and are reported through the context.
 */
#include "editor/window/KeyBindingsNavigation.h"

#include <algorithm>

#include "editor/window/KeyBindingsAppScopeOptions.h"
#include "editor/window/KeyBindingsRowMirror.h"
#include "editor/window/KeyBindingsSelection.h"
#include "editor/window/KeyBindingsViewOptions.h"

namespace editor {

KeyBindingsNavigation::KeyBindingsNavigation(KeyBindingsSelection& selection, const KeyBindingsRowMirror& mirror,
                                             const KeyBindingsWindowPreferences& preferences,
                                             KeyBindingsAppScopeOptions& appScope, KeyBindingsViewOptions& view,
                                             KeyBindingsStateContext& context)
    : m_selection(selection),
      m_mirror(mirror),
      m_preferences(preferences),
      m_appScope(appScope),
      m_view(view),
      m_context(context) {}

// Covers the main rows only; the also-active ones are left out, so arrow keys do not reach them.
// Without filtered rows the result is empty in both modes.
std::vector<KeyBindingsNavigation::NavigationEntry> KeyBindingsNavigation::navigationEntries() const {
  const KeyBindingDerivations& derivations = m_mirror.derivations();
  if (!derivations.filteredRows) return {};
  if (m_preferences.keyBindingsViewMode() == KeyBindingsViewMode::tree) {
    return derivations.treePresentation.visibleNavigationEntries(m_collapsedTreeNodeIDs);
  }
  std::vector<NavigationEntry> entries;
  entries.reserve(derivations.filteredRows->size());
  for (const auto& row : *derivations.filteredRows) entries.push_back(NavigationEntry::action(row.id));
  return entries;
}

// A selected tree node wins over rows. Several selected rows, or none, give no current entry, and
// a move then starts from an edge.
std::optional<KeyBindingsNavigation::NavigationEntry> KeyBindingsNavigation::currentNavigationEntry() const {
  if (m_selection.selectedTreeNodeID()) return NavigationEntry::node(*m_selection.selectedTreeNodeID());
  const QSet<QUuid>& selected = m_selection.selectedRowIDs();
  if (selected.size() == 1) return NavigationEntry::action(*selected.constBegin());
  return std::nullopt;
}

std::optional<KeyBindingsNavigation::Node> KeyBindingsNavigation::findNode(
    const QString& id, const KeyBindingTreePresentation& presentation) const {
  for (const auto& section : presentation.sections) {
    if (auto node = KeyBindingTreePresentation::node(id, section.nodes)) return node;
  }
  return std::nullopt;
}

// A node entry is looked up again in the present tree and ignored if it is no longer there.
void KeyBindingsNavigation::selectNavigationEntry(const NavigationEntry& entry) {
  switch (entry.kind) {
    case NavigationEntry::Kind::action: selectKeyBindingRow(entry.actionID); return;
    case NavigationEntry::Kind::node:
      if (const auto node = findNode(entry.nodeID, m_mirror.derivations().treePresentation)) selectTreeNode(*node);
      return;
  }
}

void KeyBindingsNavigation::selectKeyBindingRow(const QUuid& id) {
  m_selection.setSelectedRowIDs({id});
  // The list scrolls at once, whatever the guard decides; the outline keeps its place.
  if (m_preferences.keyBindingsViewMode() == KeyBindingsViewMode::list) {
    m_selection.setScrollTarget(id);
    m_context.changed();
  }
}

// The row selection is cleared first and the node selected in the callback, so a refused clearing
// leaves the selection as it was. The id is copied because the callback may outlive the node
// reference.
void KeyBindingsNavigation::selectTreeNode(const Node& node) {
  const QString id = node.id();
  m_selection.setSelectedRowIDs({}, [this, id] { m_selection.selectTreeNodeID(id); });
}

// Without a visible current entry, down picks the first and up the last. Otherwise the move stops
// at the ends: with 3 entries, down from index 2 gives min(3, 2) = 2.
void KeyBindingsNavigation::moveKeyBindingSelection(SelectionMove move) {
  const auto entries = navigationEntries();
  if (entries.empty()) return;
  const auto current = currentNavigationEntry();
  const auto it = current ? std::find(entries.begin(), entries.end(), *current) : entries.end();
  if (it == entries.end()) {
    selectNavigationEntry(move == SelectionMove::down ? entries.front() : entries.back());
    return;
  }
  const auto index = static_cast<size_t>(it - entries.begin());
  // The index is unsigned, so 0 is tested before subtracting; 0 - 1 would wrap to a huge value.
  const size_t next = move == SelectionMove::down ? std::min(index + 1, entries.size() - 1) : (index == 0 ? 0 : index - 1);
  selectNavigationEntry(entries[next]);
}

void KeyBindingsNavigation::selectEdge(SelectionEdge edge) {
  const auto entries = navigationEntries();
  if (entries.empty()) return;
  selectNavigationEntry(edge == SelectionEdge::first ? entries.front() : entries.back());
}

// Unlike navigationEntries(), this appends the also-active bindings after the main ones, even when
// there are no filtered rows.
std::vector<QUuid> KeyBindingsNavigation::visibleKeyBindingIDs() const {
  const KeyBindingDerivations& derivations = m_mirror.derivations();
  std::vector<QUuid> ids;
  if (m_preferences.keyBindingsViewMode() == KeyBindingsViewMode::tree) {
    ids = derivations.treePresentation.visibleActionIDs(m_collapsedTreeNodeIDs);
    const auto more = derivations.alsoActiveTreePresentation.visibleActionIDs(m_collapsedTreeNodeIDs);
    ids.insert(ids.end(), more.begin(), more.end());
    return ids;
  }
  if (derivations.filteredRows) {
    for (const auto& row : *derivations.filteredRows) ids.push_back(row.id);
  }
  for (const auto& row : derivations.alsoActiveRows) ids.push_back(row.id);
  return ids;
}

// ---- The outline's collapsed nodes

void KeyBindingsNavigation::collapseFocusedOutlineNode() {
  if (m_preferences.keyBindingsViewMode() != KeyBindingsViewMode::tree) return;
  const auto current = currentNavigationEntry();
  if (!current) return;
  const KeyBindingTreePresentation& presentation = m_mirror.derivations().treePresentation;
  if (current->kind == NavigationEntry::Kind::action) {
    if (const auto parent = presentation.branchParentNodeID(current->actionID)) {
      collapseTreeNodeAndSelect(*parent, presentation);
    }
    return;
  }
  const auto node = findNode(current->nodeID, presentation);
  if (node && !node->children.empty() && !m_collapsedTreeNodeIDs.contains(current->nodeID)) {
    m_collapsedTreeNodeIDs.insert(current->nodeID);
    m_context.changed();
    return;
  }
  if (const auto parent = presentation.branchParentNodeID(current->nodeID)) {
    collapseTreeNodeAndSelect(*parent, presentation);
  }
}

// Opens just the focused node and leaves the selection alone. Nodes that are already open or have
// no children are ignored.
void KeyBindingsNavigation::expandFocusedOutlineNode() {
  if (m_preferences.keyBindingsViewMode() != KeyBindingsViewMode::tree) return;
  const auto current = currentNavigationEntry();
  if (!current || current->kind != NavigationEntry::Kind::node) return;
  if (!m_collapsedTreeNodeIDs.contains(current->nodeID)) return;
  const auto node = findNode(current->nodeID, m_mirror.derivations().treePresentation);
  if (!node || node->children.empty()) return;
  m_collapsedTreeNodeIDs.remove(current->nodeID);
  m_context.changed();
}

void KeyBindingsNavigation::collapseAllOutlineNodes() {
  m_collapsedTreeNodeIDs = m_mirror.derivations().treePresentation.collapsibleNodeIDs();
  m_context.changed();
  // Has to follow the assignment above, as it works out what is still visible from the new set. No
  // single node was closed, so there is no fallback to pass.
  preserveTreeSelectionAfterCollapse(std::nullopt, m_mirror.derivations().treePresentation);
}

void KeyBindingsNavigation::expandAllOutlineNodes() {
  m_collapsedTreeNodeIDs.clear();
  m_context.changed();
}

void KeyBindingsNavigation::toggleTreeNode(const Node& node) {
  const QString id = node.id();
  // remove() reports whether the id was in the set, so one call both tests for a collapsed node
  // and opens it. Opening hides nothing, so the selection needs no repair.
  if (m_collapsedTreeNodeIDs.remove(id)) {
    m_context.changed();
    return;
  }
  m_collapsedTreeNodeIDs.insert(id);
  m_context.changed();
  preserveTreeSelectionAfterCollapse(node, m_mirror.derivations().treePresentation);
}

void KeyBindingsNavigation::collapseTreeNodeAndSelect(const QString& nodeID,
                                                      const KeyBindingTreePresentation& presentation) {
  const auto node = findNode(nodeID, presentation);
  if (!node || node->children.empty()) return;
  m_collapsedTreeNodeIDs.insert(nodeID);
  m_context.changed();
  selectTreeNode(*node);
}

QSet<QString> KeyBindingsNavigation::visibleNodeIDSet(const KeyBindingTreePresentation& presentation) const {
  QSet<QString> ids;
  for (const auto& entry : presentation.visibleNavigationEntries(m_collapsedTreeNodeIDs)) {
    if (entry.kind == NavigationEntry::Kind::node) ids.insert(entry.nodeID);
  }
  return ids;
}

// Starts from one arbitrary id of the set and climbs parent by parent. With A above B above C and
// only A visible, a binding under C tries C, then B, and returns A.
std::optional<KeyBindingsNavigation::Node> KeyBindingsNavigation::nearestVisibleAncestorNode(
    const QSet<QUuid>& actionIDs, const KeyBindingTreePresentation& presentation) const {
  if (actionIDs.isEmpty()) return std::nullopt;
  const QSet<QString> visible = visibleNodeIDSet(presentation);
  std::optional<QString> candidate = presentation.branchParentNodeID(*actionIDs.constBegin());
  while (candidate) {
    if (visible.contains(*candidate)) return findNode(*candidate, presentation);
    candidate = presentation.branchParentNodeID(*candidate);
  }
  return std::nullopt;
}

// Keeps the selected bindings that are still visible: of a and b with b hidden, a stays. If none
// is left, the selection moves to the fallback node or the nearest visible ancestor. A selected
// tree node is left as it is.
void KeyBindingsNavigation::preserveTreeSelectionAfterCollapse(const std::optional<Node>& fallbackNode,
                                                               const KeyBindingTreePresentation& presentation) {
  const QSet<QUuid>& selected = m_selection.selectedRowIDs();
  if (m_selection.selectedTreeNodeID() || selected.isEmpty()) return;
  QSet<QUuid> kept;
  for (const QUuid& id : presentation.visibleActionIDs(m_collapsedTreeNodeIDs)) {
    if (selected.contains(id)) kept.insert(id);
  }
  if (!kept.isEmpty()) {
    // An unchanged selection is not set again, which spares a needless pass through the
    // selection's guard.
    if (kept != selected) m_selection.setSelectedRowIDs(kept);
    return;
  }
  const std::optional<Node> node = fallbackNode ? fallbackNode : nearestVisibleAncestorNode(selected, presentation);
  if (node) selectTreeNode(*node);
}

// ---- Revealing bindings

void KeyBindingsNavigation::showRow(const QUuid& id) {
  // Scope and search are reset first, since either could be filtering out the row to be shown.
  m_appScope.showAllScopes();
  m_view.clearAndHideSearch();
  m_selection.setSelectedRowIDs({id});
  // Also when a question held the selection back.
  m_selection.setScrollTarget(id);
  m_context.host().focusKeyBindingsList();
  m_context.changed();
}

void KeyBindingsNavigation::locateRecordedShortcut(const std::vector<QUuid>& ids) {
  // The locator closes even when no binding matched; scope and search are then left untouched.
  m_view.setShortcutLocatorPresented(false);
  if (ids.empty()) return;
  // Taken from the vector because the set built below has no order, and copied because the
  // callback may run later.
  const QUuid first = ids.front();
  m_appScope.showAllScopes();
  m_view.clearAndHideSearch();
  // Held back by a question, the selection moves (and scrolls) only if the
  // user lets it.
  m_selection.setSelectedRowIDs(QSet<QUuid>(ids.begin(), ids.end()), [this, first] {
    m_selection.setScrollTarget(first);
    m_context.host().focusKeyBindingsList();
    m_context.changed();
  });
  // Reports the reset scope and search right away, even if the callback has not run.
  m_context.changed();
}

}  // namespace editor
