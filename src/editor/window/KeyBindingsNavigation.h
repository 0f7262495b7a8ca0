#pragma once
// Keyboard navigation over the key-bindings window's list and outline, the
// outline's collapsed nodes, and revealing a binding (from a notice, a
// conflict or the Find-by-Shortcut panel). Selections go through the
// selection's guard.
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

#include "editor/KeyBindingTreePresentation.h"
#include "editor/window/KeyBindingsStateContext.h"
#include "editor/window/KeyBindingsWindowPreferences.h"

namespace editor {

class KeyBindingsAppScopeOptions;
class KeyBindingsRowMirror;
class KeyBindingsSelection;
class KeyBindingsViewOptions;

class KeyBindingsNavigation {
 public:
  using NavigationEntry = KeyBindingTreePresentation::NavigationEntry;
  using Node = KeyBindingTreePresentation::Node;
  enum class SelectionMove { up, down };
  enum class SelectionEdge { first, last };

  KeyBindingsNavigation(KeyBindingsSelection& selection, const KeyBindingsRowMirror& mirror,
                        const KeyBindingsWindowPreferences& preferences, KeyBindingsAppScopeOptions& appScope,
                        KeyBindingsViewOptions& view, KeyBindingsStateContext& context);

  // Up/Down stops in display order; none while no rows are loaded.
  std::vector<NavigationEntry> navigationEntries() const;
  std::optional<NavigationEntry> currentNavigationEntry() const;
  void selectNavigationEntry(const NavigationEntry& entry);
  void selectKeyBindingRow(const QUuid& id);
  // Selects a group node of the outline in place of rows, through the guard.
  void selectTreeNode(const Node& node);
  void moveKeyBindingSelection(SelectionMove move);
  void selectEdge(SelectionEdge edge);
  // The ids of the rows the current view shows, in display order.
  std::vector<QUuid> visibleKeyBindingIDs() const;

  // ---- The outline's collapsed nodes

  const QSet<QString>& collapsedTreeNodeIDs() const { return m_collapsedTreeNodeIDs; }
  void collapseFocusedOutlineNode();
  void expandFocusedOutlineNode();
  void collapseAllOutlineNodes();
  void expandAllOutlineNodes();
  // The disclosure triangle of one node.
  void toggleTreeNode(const Node& node);

  // ---- Revealing bindings

  // Reveals one binding: all scopes, no filter, selected, scrolled to, focused.
  void showRow(const QUuid& id);
  // The Find-by-Shortcut panel's result: closes the panel and, when rows
  // matched, lists every one of them (no filter, all scopes in the debug
  // scope mode), selects them, scrolls to the first and focuses the list.
  void locateRecordedShortcut(const std::vector<QUuid>& ids);

 private:
  void collapseTreeNodeAndSelect(const QString& nodeID, const KeyBindingTreePresentation& presentation);
  void preserveTreeSelectionAfterCollapse(const std::optional<Node>& fallbackNode,
                                          const KeyBindingTreePresentation& presentation);
  std::optional<Node> nearestVisibleAncestorNode(const QSet<QUuid>& actionIDs,
                                                 const KeyBindingTreePresentation& presentation) const;
  QSet<QString> visibleNodeIDSet(const KeyBindingTreePresentation& presentation) const;
  std::optional<Node> findNode(const QString& id, const KeyBindingTreePresentation& presentation) const;

  KeyBindingsSelection& m_selection;
  const KeyBindingsRowMirror& m_mirror;
  const KeyBindingsWindowPreferences& m_preferences;
  KeyBindingsAppScopeOptions& m_appScope;
  KeyBindingsViewOptions& m_view;
  KeyBindingsStateContext& m_context;

  QSet<QString> m_collapsedTreeNodeIDs;
};

}  // namespace editor
