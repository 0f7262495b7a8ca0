#include "editor/KeyBindingTreePresentation.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <memory>

#include "editor/EditorText.h"
#include "editor/KeyBindingConflicts.h"
#include "editor/ModelTexts.h"
#include "model/KeyCodes.h"

namespace editor {

bool scopeDisplayLess(const ApplicationScope& a, const ApplicationScope& b) {
  if (a.kind != b.kind) return a.isOnly();
  if (a.paths.size() != b.paths.size()) {
    return a.isOnly() ? a.paths.size() < b.paths.size() : a.paths.size() > b.paths.size();
  }
  if (a.paths == b.paths) return false;
  const QStringList pathsA = a.sortedPaths();
  const QStringList pathsB = b.sortedPaths();
  return a.isOnly() ? pathsA < pathsB : pathsB < pathsA;
}

namespace {

std::optional<QString> continuationText(const FlatKeysAndActionRow& row) {
  if (!row.holdContinuationIndexAfterAction) return std::nullopt;
  const auto option = HoldContinuationOption::selectedOption(row.holdContinuationIndexAfterAction, row.keys);
  return localized("After running: %1").arg(option ? option->title : QString());
}

QString sectionIDFor(const LeaderKey& leaderKey, const QString& nodeIDScope) {
  const QString token = leaderKey.outlineSectionToken();
  return nodeIDScope.isEmpty() ? token : nodeIDScope + QLatin1Char('|') + token;
}

// One prefix of the trigger keys while the outline is built.
struct PrefixBuilder {
  std::vector<int> rows;  // rows whose keys end here, in group order
  std::map<int, std::unique_ptr<PrefixBuilder>> children;  // ascending key codes
};

class SectionBuilder {
 public:
  SectionBuilder(const std::vector<FlatKeysAndActionRow>& rows, const LeaderKey& leaderKey, QString sectionID,
                 const QHash<QString, KeyBindingGroupMetadata>& lookup)
      : rows_(rows), leaderKey_(leaderKey), sectionID_(std::move(sectionID)), lookup_(lookup) {}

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
    std::vector<int> path;
    return build(root, path);
  }

 private:
  std::vector<KeyBindingTreePresentation::Node> build(const PrefixBuilder& prefix, std::vector<int>& path) {
    std::vector<KeyBindingTreePresentation::Node> result;
    result.reserve(prefix.children.size());
    for (const auto& [key, child] : prefix.children) {
      path.push_back(key);
      KeyBindingTreePresentation::Node node;
      node.sectionID = sectionID_;
      node.path = path;
      node.keyCode = key;
      node.children = build(*child, path);
      std::vector<int> here = child->rows;
      // Same leader and keys: the row order reduces to the scope order.
      std::stable_sort(here.begin(), here.end(), [this](int a, int b) {
        return scopeDisplayLess(rows_[static_cast<size_t>(a)].applicationScope,
                                rows_[static_cast<size_t>(b)].applicationScope);
      });
      const bool hasChildren = !node.children.empty();
      node.actions.reserve(here.size());
      for (int index : here) {
        const auto& row = rows_[static_cast<size_t>(index)];
        node.actions.push_back({row, continuationText(row), hasChildren});
      }
      if (!lookup_.isEmpty()) node.groupName = groupName(path);
      if (node.groupName && node.groupName->isEmpty()) node.groupName.reset();
      node.subtreeActionCount = static_cast<int>(node.actions.size());
      for (const auto& c : node.children) node.subtreeActionCount += c.subtreeActionCount;
      result.push_back(std::move(node));
      path.pop_back();
    }
    return result;
  }

  // KeyBindingGroupMetadata::nameFor, with the leader's part of the id built once.
  std::optional<QString> groupName(const std::vector<int>& path) {
    if (groupIDLeader_.isNull()) groupIDLeader_ = KeyBindingGroupMetadata::id(leaderKey_, {});
    QString id = groupIDLeader_;
    for (size_t i = 0; i < path.size(); ++i) {
      if (i > 0) id += QLatin1Char('.');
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

void KeyBindingTreePresentation::rebuildTopLevelNodes(const std::vector<FlatKeysAndActionRow>& rows,
                                                      const std::vector<std::pair<LeaderKey, int>>& groups,
                                                      const QHash<QString, KeyBindingGroupMetadata>& groupLookup,
                                                      const QString& nodeIDScope) {
  // The rows of each group in outline order, and which leaders still have rows.
  std::map<LeaderKey, std::map<int, std::vector<int>>> members;
  for (const auto& [leaderKey, key] : groups) members[leaderKey][key];
  std::map<LeaderKey, bool> present;
  for (size_t i = 0; i < rows.size(); ++i) {
    const FlatKeysAndActionRow& row = rows[i];
    const auto leader = members.find(row.leaderKey);
    if (leader == members.end()) continue;
    present[row.leaderKey] = true;
    if (row.keys.empty()) continue;
    const auto group = leader->second.find(row.keys.front());
    if (group != leader->second.end()) group->second.push_back(static_cast<int>(i));
  }
  for (auto& [leaderKey, keyGroups] : members) {
    auto section = std::lower_bound(sections.begin(), sections.end(), leaderKey,
                                    [](const Section& s, const LeaderKey& key) { return s.leaderKey < key; });
    const bool exists = section != sections.end() && section->leaderKey == leaderKey;
    if (!present.contains(leaderKey)) {
      if (exists) sections.erase(section);
      continue;
    }
    if (!exists) section = sections.insert(section, Section{leaderKey, {}});
    SectionBuilder builder(rows, leaderKey, sectionIDFor(leaderKey, nodeIDScope), groupLookup);
    auto& nodes = section->nodes;
    for (const auto& [key, indices] : keyGroups) {
      auto at = std::lower_bound(nodes.begin(), nodes.end(), key,
                                 [](const Node& node, int k) { return node.keyCode < k; });
      if (at != nodes.end() && at->keyCode == key) at = nodes.erase(at);
      if (indices.empty()) continue;
      std::vector<Node> built = builder.nodes(indices);
      nodes.insert(at, std::make_move_iterator(built.begin()), std::make_move_iterator(built.end()));
    }
  }
}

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

KeyBindingTreePresentation::OutlineStructureNode structureOf(const Node& node) {
  KeyBindingTreePresentation::OutlineStructureNode result;
  result.id = node.id();
  result.actionIDs.reserve(node.actions.size());
  for (const auto& item : node.actions) result.actionIDs.push_back(item.row.id);
  result.children.reserve(node.children.size());
  for (const auto& child : node.children) result.children.push_back(structureOf(child));
  return result;
}

void collectVisibleActions(const Node& node, const QSet<QString>& collapsed, std::vector<QUuid>& out) {
  for (const auto& item : node.actions) out.push_back(item.row.id);
  if (node.children.empty() || collapsed.contains(node.id())) return;
  for (const auto& child : node.children) collectVisibleActions(child, collapsed, out);
}

void collectCollapsible(const Node& node, QSet<QString>& out) {
  if (node.children.empty()) return;
  out.insert(node.id());
  for (const auto& child : node.children) collectCollapsible(child, out);
}

const Node* findNode(const QString& id, const std::vector<Node>& nodes) {
  for (const auto& node : nodes) {
    if (node.id() == id) return &node;
    if (const Node* found = findNode(id, node.children)) return found;
  }
  return nullptr;
}

void collectNavigation(const Node& node, const QSet<QString>& collapsed,
                       std::vector<KeyBindingTreePresentation::NavigationEntry>& out) {
  const bool hasChildren = !node.children.empty();
  const QString id = hasChildren ? node.id() : QString();
  if (hasChildren) out.push_back(KeyBindingTreePresentation::NavigationEntry::node(id));
  for (const auto& item : node.actions) out.push_back(KeyBindingTreePresentation::NavigationEntry::action(item.row.id));
  if (!hasChildren || collapsed.contains(id)) return;
  for (const auto& child : node.children) collectNavigation(child, collapsed, out);
}

// Walks depth first; `visit(node, parent)` returns true to stop.
template <class Visit>
bool walk(const std::vector<Node>& nodes, const Node* parent, Visit& visit) {
  for (const auto& node : nodes) {
    if (visit(node, parent)) return true;
    if (walk(node.children, &node, visit)) return true;
  }
  return false;
}

}  // namespace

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
  for (const auto& section : sections) {
    for (const auto& node : section.nodes) collectVisibleActions(node, collapsedNodeIDs, result);
  }
  return result;
}

QSet<QString> KeyBindingTreePresentation::collapsibleNodeIDs() const {
  QSet<QString> result;
  for (const auto& section : sections) {
    for (const auto& node : section.nodes) collectCollapsible(node, result);
  }
  return result;
}

std::optional<KeyBindingTreePresentation::Node> KeyBindingTreePresentation::node(const QString& id,
                                                                                 const std::vector<Node>& nodes) {
  if (const Node* found = findNode(id, nodes)) return *found;
  return std::nullopt;
}

std::vector<KeyBindingTreePresentation::NavigationEntry> KeyBindingTreePresentation::visibleNavigationEntries(
    const QSet<QString>& collapsedNodeIDs) const {
  std::vector<NavigationEntry> result;
  for (const auto& section : sections) {
    for (const auto& node : section.nodes) collectNavigation(node, collapsedNodeIDs, result);
  }
  return result;
}

std::optional<QString> KeyBindingTreePresentation::branchParentNodeID(const QString& nodeID) const {
  std::optional<QString> result;
  bool found = false;
  auto visit = [&](const Node& node, const Node* parent) {
    if (node.id() != nodeID) return false;
    found = true;
    if (parent) result = parent->id();
    return true;
  };
  for (const auto& section : sections) {
    if (walk(section.nodes, nullptr, visit) || found) break;
  }
  return result;
}

std::optional<QString> KeyBindingTreePresentation::branchParentNodeID(const QUuid& actionID) const {
  std::optional<QString> result;
  auto visit = [&](const Node& node, const Node* parent) {
    const bool holds = std::any_of(node.actions.begin(), node.actions.end(),
                                   [&](const ActionItem& item) { return item.row.id == actionID; });
    if (!holds) return false;
    if (!node.children.empty()) {
      result = node.id();
    } else if (parent) {
      result = parent->id();
    }
    return true;
  };
  for (const auto& section : sections) {
    if (walk(section.nodes, nullptr, visit)) break;
  }
  return result;
}

}  // namespace editor
