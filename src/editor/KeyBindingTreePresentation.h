#pragma once
// The outline of the key bindings: one section per leader key, one node per
// trigger-key prefix, each binding at the node its whole key list reaches;
// with the read-only queries the outline view and the editor window use.
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

#include "model/FlatKeysAndActionRow.h"
#include "model/KeyGroupNames.h"
#include "model/LeaderKey.h"

namespace editor {

struct KeyBindingTreePresentation {
  struct ActionItem {
    FlatKeysAndActionRow row;
    // "After running: …" when the row stores a continuation index.
    std::optional<QString> continuationText;
    // The node holding the item has children (longer bindings start here).
    bool isBranchAction = false;

    QUuid id() const { return row.id; }
    bool operator==(const ActionItem&) const = default;
  };

  struct Node {
    QString sectionID;  // "[scope|]<leader token>"
    std::vector<int> path;
    int keyCode = 0;
    std::optional<QString> groupName;
    std::vector<ActionItem> actions;
    std::vector<Node> children;
    int subtreeActionCount = 0;

    // "hold:49:1/3.14".
    QString id() const;
    // "1 nested shortcut" / "%d nested shortcuts".
    QString fallbackPrefixHintText() const;

    bool operator==(const Node&) const = default;
  };

  struct Section {
    LeaderKey leaderKey;
    std::vector<Node> nodes;

    const LeaderKey& id() const { return leaderKey; }
    // "Hold Space", "Tap Ctrl", "Tap Alt+Super+K".
    QString title() const;

    bool operator==(const Section&) const = default;
  };

  // The group node selected in the editor, as the inspector receives it.
  struct NodeSelection {
    LeaderKey leaderKey;
    Node node;

    // The leader's short name and the path's key names: "Space A B".
    QString shortcutText() const;

    bool operator==(const NodeSelection&) const = default;
  };

  // One stop of keyboard navigation: a node by id or a binding by row id.
  struct NavigationEntry {
    enum class Kind { node, action };
    Kind kind = Kind::node;
    QString nodeID;
    QUuid actionID;

    static NavigationEntry node(QString id) { return {Kind::node, std::move(id), {}}; }
    static NavigationEntry action(QUuid id) { return {Kind::action, {}, id}; }
    bool operator==(const NavigationEntry&) const = default;
  };

  struct OutlineStructureNode {
    QString id;
    std::vector<QUuid> actionIDs;
    std::vector<OutlineStructureNode> children;
    bool operator==(const OutlineStructureNode&) const = default;
  };

  struct OutlineStructureSection {
    LeaderKey leaderKey;
    std::vector<OutlineStructureNode> nodes;
    bool operator==(const OutlineStructureSection&) const = default;
  };

  std::vector<Section> sections;

  KeyBindingTreePresentation() = default;
  KeyBindingTreePresentation(const std::vector<FlatKeysAndActionRow>& rows,
                             const std::vector<KeyBindingGroupMetadata>& groupMetadata,
                             const QString& nodeIDScope = QString());

  // After some rows changed: builds again, from `rows` (all the rows the
  // outline shows, in their order), the top-level nodes of each (leader key,
  // first trigger key) in `groups`, and adds or drops the sections of their
  // leaders. The outline then equals one built from `rows`.
  void rebuildTopLevelNodes(const std::vector<FlatKeysAndActionRow>& rows,
                            const std::vector<std::pair<LeaderKey, int>>& groups,
                            const QHash<QString, KeyBindingGroupMetadata>& groupLookup,
                            const QString& nodeIDScope = QString());

  // ---- Queries

  // Node ids and the row ids per node: changes only with the structure.
  std::vector<OutlineStructureSection> outlineStructureSignature() const;
  // Row ids shown with these nodes collapsed, in display order.
  std::vector<QUuid> visibleActionIDs(const QSet<QString>& collapsedNodeIDs) const;
  // Every node that has child nodes.
  QSet<QString> collapsibleNodeIDs() const;
  // The first node with this id, depth first.
  static std::optional<Node> node(const QString& id, const std::vector<Node>& nodes);
  // Up/Down stops: nodes with children, and bindings.
  std::vector<NavigationEntry> visibleNavigationEntries(const QSet<QString>& collapsedNodeIDs) const;
  // The parent of a node; nothing for a top-level or unknown node.
  std::optional<QString> branchParentNodeID(const QString& nodeID) const;
  // The nearest node with children that holds the binding.
  std::optional<QString> branchParentNodeID(const QUuid& actionID) const;

  bool operator==(const KeyBindingTreePresentation&) const = default;
};

// Display order of bindings that share leader and keys: `only` scopes before
// `allBut` scopes, fewer `only` paths first, more `allBut` paths first, then
// the sorted path lists (a fixed order, so one set of rows always gives one
// outline).
bool scopeDisplayLess(const ApplicationScope& a, const ApplicationScope& b);

}  // namespace editor
