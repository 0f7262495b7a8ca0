/*
 * Groups flat binding rows by leader key into sections and turns the trigger keys of each section
 * into a prefix tree, so bindings that begin with the same keys share a branch. SectionBuilder
 * first files row indices under their prefixes, then builds the nodes from the leaves upward with
 * their actions, group names and totals. The constructor builds every section, while
 * rebuildTopLevelNodes replaces chosen top-level branches and relies on sections and nodes being
 * sorted. The queries at the end only read the tree, the structure signature with a loop of its
 * own and the others through walk.
 */
#include "editor/KeyBindingTreePresentation.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <memory>
#include <span>

#include "editor/EditorText.h"
#include "editor/KeyBindingConflicts.h"
#include "editor/ModelTexts.h"
#include "model/KeyCodes.h"

namespace editor {

// Orders scopes as a strict weak ordering, which the stable sort in finish needs. When the kinds
// differ, the scope for which isOnly() holds comes first. Within that kind fewer paths come first,
// so 1 path precedes 3; within the other kind the order is reversed, and 3 paths precede 1.
bool scopeDisplayLess(const ApplicationScope& a, const ApplicationScope& b) {
  if (a.kind != b.kind) return a.isOnly();
  if (a.paths.size() != b.paths.size()) {
    return a.isOnly() ? a.paths.size() < b.paths.size() : a.paths.size() > b.paths.size();
  }
  // Equal scopes must compare as not less in both directions. Testing this first also avoids
  // building two sorted lists for them.
  if (a.paths == b.paths) return false;
  const QStringList pathsA = a.sortedPaths();
  const QStringList pathsB = b.sortedPaths();
  return a.isOnly() ? pathsA < pathsB : pathsB < pathsA;
}

namespace {

std::optional<QString> continuationText(const FlatKeysAndActionRow& row) {
  if (!row.holdContinuationIndexAfterAction) return std::nullopt;
  // An index that matches no option for these keys still yields the text, with an empty title in
  // it.
  const auto option = HoldContinuationOption::selectedOption(row.holdContinuationIndexAfterAction, row.keys);
  return localized("After running: %1").arg(option ? option->title : QString());
}

// The scope prefix keeps node ids of separately scoped trees apart: scope "x" and token "t" give
// "x|t", and an empty scope gives just "t".
QString sectionIDFor(const LeaderKey& leaderKey, const QString& nodeIDScope) {
  const QString token = leaderKey.outlineSectionToken();
  return nodeIDScope.isEmpty() ? token : nodeIDScope + QLatin1Char('|') + token;
}

// One prefix of the trigger keys while the outline is built.
struct PrefixBuilder {
  // Indices into the full row vector rather than copies; several rows can end at one prefix, for
  // instance with different application scopes.
  std::vector<int> rows;  // rows whose keys end here, in group order
  std::map<int, std::unique_ptr<PrefixBuilder>> children;  // ascending key codes
};

// Builds the nodes of one leader key. It keeps references to the rows, the leader key and the
// lookup, so all three must outlive the builder; the section id is its own copy.
class SectionBuilder {
 public:
  SectionBuilder(const std::vector<FlatKeysAndActionRow>& rows, const LeaderKey& leaderKey, QString sectionID,
                 const QHash<QString, KeyBindingGroupMetadata>& lookup)
      : rows_(rows), leaderKey_(leaderKey), sectionID_(std::move(sectionID)), lookup_(lookup) {}

  // Takes indices into rows_, not rows. For the key sequences {4} and {4, 7}, the root gets one
  // child 4 that holds the first row, and below it a child 7 that holds the second.
  std::vector<KeyBindingTreePresentation::Node> nodes(const std::vector<int>& groupRows) {
    PrefixBuilder root;
    for (int index : groupRows) {
      PrefixBuilder* at = &root;
      for (int key : rows_[static_cast<size_t>(index)].keys) {
        auto& child = at->children[key];
        if (!child) child = std::make_unique<PrefixBuilder>();
        at = child.get();
      }
      // A row without keys belongs to no node.
      if (at != &root) at->rows.push_back(index);
    }
    return build(root);
  }

 private:
  // Depth first with a stack of its own: a node is finished once all its
  // children are.
  std::vector<KeyBindingTreePresentation::Node> build(const PrefixBuilder& root) {
    using Children = std::map<int, std::unique_ptr<PrefixBuilder>>;
    // The siblings at one depth: the iterators mark what is still to be visited, and nodes
    // collects those already finished, in ascending key order.
    struct Level {
      Children::const_iterator next, end;
      std::vector<KeyBindingTreePresentation::Node> nodes;
    };
    // A node whose children are still being built, with the prefix that finish later reads its
    // rows from.
    struct Open {
      KeyBindingTreePresentation::Node node;
      const PrefixBuilder* prefix;
    };
    std::vector<int> path;
    std::vector<Level> levels;
    std::vector<Open> open;  // open[i] owns levels[i + 1]
    levels.push_back({root.children.begin(), root.children.end(), {}});
    levels.back().nodes.reserve(root.children.size());
    while (true) {
      Level& level = levels.back();
      if (level.next != level.end) {
        const auto& [key, child] = *level.next;
        // Advance before pushing: the push onto levels may reallocate and leave the level
        // reference dangling, which is why the loop restarts right after it.
        ++level.next;
        path.push_back(key);
        KeyBindingTreePresentation::Node node;
        node.sectionID = sectionID_;
        // Each node stores the whole key sequence from the leader down, so its id can be formed
        // without a link to its parent.
        node.path = path;
        node.keyCode = key;
        open.push_back({std::move(node), child.get()});
        levels.push_back({child->children.begin(), child->children.end(), {}});
        levels.back().nodes.reserve(child->children.size());
        continue;
      }
      std::vector<KeyBindingTreePresentation::Node> done = std::move(level.nodes);
      levels.pop_back();
      // Only the root level has no open node above it, so when that level is used up its nodes are
      // the result.
      if (levels.empty()) return done;
      Open finished = std::move(open.back());
      open.pop_back();
      finished.node.children = std::move(done);
      // Must run after the children are attached and before the path is shortened, because it
      // reads both. For {4} and {4, 7}, node 7 finishes with path {4, 7}, then node 4 with path
      // {4}.
      finish(finished.node, *finished.prefix, path);
      path.pop_back();
      levels.back().nodes.push_back(std::move(finished.node));
    }
  }

  // The node's own bindings and totals, once its children are built.
  void finish(KeyBindingTreePresentation::Node& node, const PrefixBuilder& prefix, const std::vector<int>& path) {
    std::vector<int> here = prefix.rows;
    // Same leader and keys: the row order reduces to the scope order.
    std::stable_sort(here.begin(), here.end(), [this](int a, int b) {
      return scopeDisplayLess(rows_[static_cast<size_t>(a)].applicationScope,
                              rows_[static_cast<size_t>(b)].applicationScope);
    });
    const bool hasChildren = !node.children.empty();
    node.actions.reserve(here.size());
    for (int index : here) {
      const auto& row = rows_[static_cast<size_t>(index)];
      // The action carries a copy of its row, so the finished tree does not depend on the input
      // vector.
      node.actions.push_back({row, continuationText(row), hasChildren});
    }
    if (!lookup_.isEmpty()) node.groupName = groupName(path);
    if (node.groupName && node.groupName->isEmpty()) node.groupName.reset();
    node.subtreeActionCount = static_cast<int>(node.actions.size());
    // The children already hold their own totals, so adding the direct ones is enough: one own
    // action and children with 2 and 3 make 6.
    for (const auto& c : node.children) node.subtreeActionCount += c.subtreeActionCount;
  }

  // KeyBindingGroupMetadata::nameFor, with the leader's part of the id built once.
  std::optional<QString> groupName(const std::vector<int>& path) {
    // A null string marks the leader part as not built yet; later nodes of this builder reuse it.
    if (groupIDLeader_.isNull()) groupIDLeader_ = KeyBindingGroupMetadata::id(leaderKey_, {});
    QString id = groupIDLeader_;
    for (size_t i = 0; i < path.size(); ++i) {
      if (i > 0) id += QLatin1Char('.');
      // Key codes are joined by dots, so the path {4, 7} appends "4.7" to the leader part. The
      // result has to match the ids used as keys in the lookup.
      id += QString::number(path[i]);
    }
    const auto it = lookup_.constFind(id);
    if (it == lookup_.constEnd() || it->name.isEmpty()) return std::nullopt;
    return it->name;
  }

  const std::vector<FlatKeysAndActionRow>& rows_;
  const LeaderKey& leaderKey_;
  QString groupIDLeader_;
  QString sectionID_;
  const QHash<QString, KeyBindingGroupMetadata>& lookup_;
};

}  // namespace

// A leader whose rows all lack trigger keys still gets a section, with no nodes in it.
KeyBindingTreePresentation::KeyBindingTreePresentation(const std::vector<FlatKeysAndActionRow>& rows,
                                                       const std::vector<KeyBindingGroupMetadata>& groupMetadata,
                                                       const QString& nodeIDScope) {
  // Leader keys in their total order; rows keep input order per leader.
  std::map<LeaderKey, std::vector<int>> groups;
  for (size_t i = 0; i < rows.size(); ++i) groups[rows[i].leaderKey].push_back(static_cast<int>(i));
  const auto lookup = KeyBindingGroupMetadata::lookup(groupMetadata);
  sections.reserve(groups.size());
  for (const auto& [leaderKey, groupRows] : groups) {
    SectionBuilder builder(rows, leaderKey, sectionIDFor(leaderKey, nodeIDScope), lookup);
    sections.push_back({leaderKey, builder.nodes(groupRows)});
  }
}

// Updates only the branches named by pairs of leader key and first trigger key. A caller that
// moves a binding has to pass both its old and its new pair, since a branch that is not named
// keeps its former content. The row indices refer to the complete rows passed in.
void KeyBindingTreePresentation::rebuildTopLevelNodes(const std::vector<FlatKeysAndActionRow>& rows,
                                                      const std::vector<std::pair<LeaderKey, int>>& groups,
                                                      const QHash<QString, KeyBindingGroupMetadata>& groupLookup,
                                                      const QString& nodeIDScope) {
  // The rows of each group in outline order, and which leaders still have rows.
  std::map<LeaderKey, std::map<int, std::vector<int>>> members;
  // Creates an empty entry for every named pair, so a branch that has lost its last row is still
  // visited below and removed.
  for (const auto& [leaderKey, key] : groups) members[leaderKey][key];
  std::map<LeaderKey, bool> present;
  for (size_t i = 0; i < rows.size(); ++i) {
    const FlatKeysAndActionRow& row = rows[i];
    const auto leader = members.find(row.leaderKey);
    if (leader == members.end()) continue;
    // Set before the key checks, so a leader counts as present through a row without keys or in
    // another branch, as it does in a full build.
    present[row.leaderKey] = true;
    if (row.keys.empty()) continue;
    const auto group = leader->second.find(row.keys.front());
    if (group != leader->second.end()) group->second.push_back(static_cast<int>(i));
  }
  for (auto& [leaderKey, keyGroups] : members) {
    // The binary search needs the sections in ascending leader order, which the constructor's map
    // establishes and inserting at the found position preserves.
    auto section = std::lower_bound(sections.begin(), sections.end(), leaderKey,
                                    [](const Section& s, const LeaderKey& key) { return s.leaderKey < key; });
    const bool exists = section != sections.end() && section->leaderKey == leaderKey;
    if (!present.contains(leaderKey)) {
      // With no row left for this leader the whole section goes, including branches that were not
      // named.
      if (exists) sections.erase(section);
      continue;
    }
    // Inserting can move the sections, so the returned iterator replaces the old one before the
    // nodes reference is taken.
    if (!exists) section = sections.insert(section, Section{leaderKey, {}});
    SectionBuilder builder(rows, leaderKey, sectionIDFor(leaderKey, nodeIDScope), groupLookup);
    auto& nodes = section->nodes;
    for (const auto& [key, indices] : keyGroups) {
      auto at = std::lower_bound(nodes.begin(), nodes.end(), key,
                                 [](const Node& node, int k) { return node.keyCode < k; });
      // Erasing returns the position of the following node, which is where the rebuilt branch
      // belongs. With nodes 2, 4, 9 and key 4, the new branch goes in before 9.
      if (at != nodes.end() && at->keyCode == key) at = nodes.erase(at);
      if (indices.empty()) continue;
      // All these rows share their first key, so the result is a single top-level node.
      std::vector<Node> built = builder.nodes(indices);
      nodes.insert(at, std::make_move_iterator(built.begin()), std::make_move_iterator(built.end()));
    }
  }
}

// Depends only on the section id and the key path, so a rebuilt node with the same path keeps its
// id and a set of collapsed ids still applies to it.
QString KeyBindingTreePresentation::Node::id() const {
  QString text = sectionID;
  text += QLatin1Char('/');
  for (size_t i = 0; i < path.size(); ++i) {
    if (i > 0) text += QLatin1Char('.');
    text += QString::number(path[i]);
  }
  return text;
}

QString KeyBindingTreePresentation::Node::fallbackPrefixHintText() const {
  return subtreeActionCount == 1 ? localized("%1 nested shortcut").arg(subtreeActionCount)
                                 : localized("%1 nested shortcuts").arg(subtreeActionCount);
}

QString KeyBindingTreePresentation::Section::title() const {
  if (const auto* hold = leaderKey.holdInfo()) return localized("Hold %1").arg(displayString(hold->keyCode));
  // Reached only without hold info; the dereference relies on a leader key being either a hold or
  // a tap.
  return localized("Tap %1").arg(hotKeyText(leaderKey.tapInfo()->hotKey));
}

QString KeyBindingTreePresentation::NodeSelection::shortcutText() const {
  QStringList parts{leaderKey.keyShortName()};
  for (int key : node.path) parts << displayString(key);
  return parts.join(QLatin1Char(' '));
}

// ---- Queries

namespace {

using Node = KeyBindingTreePresentation::Node;

// Copies ids only, pairing every source node with the slot it fills. The stack takes the last
// child first, but the order of the result is unaffected because each child has a fixed slot.
KeyBindingTreePresentation::OutlineStructureNode structureOf(const Node& top) {
  KeyBindingTreePresentation::OutlineStructureNode root;
  std::vector<std::pair<const Node*, KeyBindingTreePresentation::OutlineStructureNode*>> stack{{&top, &root}};
  while (!stack.empty()) {
    const auto [node, result] = stack.back();
    stack.pop_back();
    result->id = node->id();
    result->actionIDs.reserve(node->actions.size());
    for (const auto& item : node->actions) result->actionIDs.push_back(item.row.id);
    // Sized once: the pointers taken below stay valid.
    result->children.resize(node->children.size());
    for (size_t i = 0; i < node->children.size(); ++i) stack.push_back({&node->children[i], &result->children[i]});
  }
  return root;
}

enum class Step { descend, skipChildren, stop };

// Walks depth first, in order, with a stack of its own: `visit(node, parent)`
// says whether to go into the node's children, pass them by, or stop. True
// when a visit stopped the walk.
template <class Visit>
bool walk(std::span<const Node> nodes, Visit&& visit) {
  std::vector<std::pair<const Node*, const Node*>> stack;
  // Pushed in reverse so that the first node is popped first; the same below lets children 7 and 9
  // of a node come out as 7, then 9, before the node's next sibling. Top-level nodes have a null
  // parent.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) stack.push_back({&*it, nullptr});
  while (!stack.empty()) {
    const auto [node, parent] = stack.back();
    stack.pop_back();
    const Step step = visit(*node, parent);
    if (step == Step::stop) return true;
    if (step == Step::skipChildren) continue;
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back({&*it, node});
  }
  return false;
}

// Collapsing hides a node's children but not its own actions, so these are added before the
// decision to descend. The id string is built only for nodes that have children.
void collectVisibleActions(const std::vector<Node>& nodes, const QSet<QString>& collapsed, std::vector<QUuid>& out) {
  walk(nodes, [&](const Node& node, const Node*) {
    for (const auto& item : node.actions) out.push_back(item.row.id);
    return node.children.empty() || collapsed.contains(node.id()) ? Step::skipChildren : Step::descend;
  });
}

void collectCollapsible(const std::vector<Node>& nodes, QSet<QString>& out) {
  walk(nodes, [&](const Node& node, const Node*) {
    if (node.children.empty()) return Step::skipChildren;
    out.insert(node.id());
    return Step::descend;
  });
}

// The pointer refers into the vector passed in and is valid only while that vector stays
// unchanged.
const Node* findNode(const QString& id, const std::vector<Node>& nodes) {
  const Node* found = nullptr;
  walk(nodes, [&](const Node& node, const Node*) {
    if (node.id() != id) return Step::descend;
    found = &node;
    return Step::stop;
  });
  return found;
}

void collectNavigation(const std::vector<Node>& nodes, const QSet<QString>& collapsed,
                       std::vector<KeyBindingTreePresentation::NavigationEntry>& out) {
  // A node with children gets an entry of its own ahead of its actions; a leaf is represented by
  // its actions alone. The id is built once and serves both the entry and the collapse test.
  walk(nodes, [&](const Node& node, const Node*) {
    const bool hasChildren = !node.children.empty();
    const QString id = hasChildren ? node.id() : QString();
    if (hasChildren) out.push_back(KeyBindingTreePresentation::NavigationEntry::node(id));
    for (const auto& item : node.actions) out.push_back(KeyBindingTreePresentation::NavigationEntry::action(item.row.id));
    return !hasChildren || collapsed.contains(id) ? Step::skipChildren : Step::descend;
  });
}

}  // namespace

// Holds leader keys, node ids and action ids in outline order, so a changed group name or
// continuation text makes no difference to it.
std::vector<KeyBindingTreePresentation::OutlineStructureSection>
KeyBindingTreePresentation::outlineStructureSignature() const {
  std::vector<OutlineStructureSection> result;
  result.reserve(sections.size());
  for (const auto& section : sections) {
    OutlineStructureSection s{section.leaderKey, {}};
    s.nodes.reserve(section.nodes.size());
    for (const auto& node : section.nodes) s.nodes.push_back(structureOf(node));
    result.push_back(std::move(s));
  }
  return result;
}

std::vector<QUuid> KeyBindingTreePresentation::visibleActionIDs(const QSet<QString>& collapsedNodeIDs) const {
  std::vector<QUuid> result;
  for (const auto& section : sections) collectVisibleActions(section.nodes, collapsedNodeIDs, result);
  return result;
}

QSet<QString> KeyBindingTreePresentation::collapsibleNodeIDs() const {
  QSet<QString> result;
  for (const auto& section : sections) collectCollapsible(section.nodes, result);
  return result;
}

std::optional<KeyBindingTreePresentation::Node> KeyBindingTreePresentation::node(const QString& id,
                                                                                 const std::vector<Node>& nodes) {
  // Returns a copy of the node with its whole subtree, so the result stays usable after the tree
  // is rebuilt.
  if (const Node* found = findNode(id, nodes)) return *found;
  return std::nullopt;
}

std::vector<KeyBindingTreePresentation::NavigationEntry> KeyBindingTreePresentation::visibleNavigationEntries(
    const QSet<QString>& collapsedNodeIDs) const {
  std::vector<NavigationEntry> result;
  for (const auto& section : sections) collectNavigation(section.nodes, collapsedNodeIDs, result);
  return result;
}

// Empty both for an unknown id and for a top-level node, so a caller can't tell the two apart by
// the result.
std::optional<QString> KeyBindingTreePresentation::branchParentNodeID(const QString& nodeID) const {
  std::optional<QString> result;
  bool found = false;
  auto visit = [&](const Node& node, const Node* parent) {
    if (node.id() != nodeID) return Step::descend;
    found = true;
    if (parent) result = parent->id();
    return Step::stop;
  };
  for (const auto& section : sections) {
    if (walk(section.nodes, visit) || found) break;
  }
  return result;
}

std::optional<QString> KeyBindingTreePresentation::branchParentNodeID(const QUuid& actionID) const {
  std::optional<QString> result;
  auto visit = [&](const Node& node, const Node* parent) {
    const bool holds = std::any_of(node.actions.begin(), node.actions.end(),
                                   [&](const ActionItem& item) { return item.row.id == actionID; });
    if (!holds) return Step::descend;
    // An action on a node with children belongs to that node itself. With the paths 4 and 4.7,
    // actions on either one give the id of node 4, while an action on a childless top-level node
    // gives nothing.
    if (!node.children.empty()) {
      result = node.id();
    } else if (parent) {
      result = parent->id();
    }
    return Step::stop;
  };
  for (const auto& section : sections) {
    if (walk(section.nodes, visit)) break;
  }
  return result;
}

}  // namespace editor
