/*
 * Converts between flat key-binding rows and one tree per leader key, and reads and writes those
 * trees as JSON. Building a tree stores each row's index as the order of its action; flattening
 * walks the trees, collects (order, row) pairs and sorts by that number, which restores the row
 * sequence. Nodes are reached through explicit stacks or a shared walker instead of recursion, so
 * deep trees do not use up the call stack. Rvalue overloads move actions out of their input, while
 * const ones copy and leave it intact. Node and tree ids are made anew on each build, but action
 * ids come from the rows.
 */
#include "model/CommandTree.h"

#include <QJsonArray>
#include <algorithm>
#include <array>
#include <unordered_map>

#include "common/ConfigurationRules.h"
#include "model/FreshId.h"
#include "model/ModelCoding.h"
#include "model/TreeWalk.h"

using modelcoding::fromJSONArray;
using modelcoding::toJSONArray;

namespace {

const QString kId = QStringLiteral("id");
const QString kEnabled = QStringLiteral("enabled");
const QString kApplicationScope = QStringLiteral("applicationScope");
const QString kAction = QStringLiteral("action");
const QString kHoldContinuation = QStringLiteral("holdContinuationIndexAfterAction");
const QString kOrder = QStringLiteral("order");
const QString kKey = QStringLiteral("key");
const QString kActions = QStringLiteral("actions");
const QString kChildren = QStringLiteral("children");
const QString kLeaderKey = QStringLiteral("leaderKey");

// Moves only the scope and the action out of the row. Its keys and leader key stay intact, and
// trees() still reads the keys after this call.
CommandTreeAction treeAction(FlatKeysAndActionRow&& row, int order) {
  return CommandTreeAction{row.id,           row.enabled, std::move(row.applicationScope), std::move(row.action),
                           row.holdContinuationIndexAfterAction, order};
}

// Every field is given, so no fresh identity is made only to be overwritten.
// An action given as an rvalue is moved from.
template <class A>
FlatKeysAndActionRow rowFrom(A&& action, const std::vector<int>& keys, const LeaderKey& leaderKey) {
  return FlatKeysAndActionRow{action.id,
                              action.enabled,
                              std::forward<A>(action).applicationScope,
                              keys,
                              std::forward<A>(action).action,
                              action.holdContinuationIndexAfterAction,
                              leaderKey};
}

template <class A>
void appendRow(std::vector<std::pair<int, FlatKeysAndActionRow>>& out, A& action, const std::vector<int>& keys,
               const LeaderKey& leaderKey) {
  // Constness of the action decides: a const tree deduces a const A and its rows are copies, while
  // a mutable tree gives up its scopes and actions.
  if constexpr (std::is_const_v<A>) {
    out.emplace_back(action.order, rowFrom(action, keys, leaderKey));
  } else {
    out.emplace_back(action.order, rowFrom(std::move(action), keys, leaderKey));
  }
}

QUuid freshNodeId() { return freshRandomUuid(); }

using OrderedRow = std::pair<int, FlatKeysAndActionRow>;

// Tree is CommandTree (its actions are moved out) or const CommandTree.
template <class Tree>
void appendTreeRows(Tree& tree, std::vector<OrderedRow>& out) {
  // Actions on the tree itself belong to the leader key alone, so their rows get an empty key
  // sequence.
  for (auto& action : tree.actions) appendRow(out, action, {}, tree.leaderKey);
  std::vector<int> path;
  model::walkDepthFirst(
      tree.children, [](auto& node) -> auto& { return node.children; },
      [&](auto& node) {
        // The path holds the keys from the top level down to the current node: pushed on entry,
        // popped on leaving. Siblings thus share one vector, and each row takes a copy of it.
        path.push_back(node.key);
        for (auto& action : node.actions) appendRow(out, action, path, tree.leaderKey);
      },
      [&](auto&) { path.pop_back(); });
}

// Trees are first built in flat arenas with an index from (parent, key) to the
// child, so that finding a child costs the same for wide and narrow levels; the
// nested nodes are made once at the end.
struct BuildNode {
  int key = 0;
  std::vector<CommandTreeAction> actions;
  std::vector<size_t> children;
};

struct BuildTree {
  LeaderKey leaderKey;
  std::vector<CommandTreeAction> actions;
  std::vector<size_t> children;  // indexes into the arena
};

struct PairHash {
  size_t operator()(const std::pair<size_t, int>& p) const {
    // The key goes through unsigned first, so a negative one is not sign-extended over the high
    // bits of a wider size_t. The multiplication spreads small parent indexes before the key is
    // mixed in.
    return std::hash<size_t>()(p.first * 0x9E3779B97F4A7C15ULL ^ static_cast<size_t>(static_cast<unsigned>(p.second)));
  }
};

// Turns one arena subtree into nested nodes, moving the actions out, so each arena index can be
// materialized only once. The stack pairs each target node with its arena index; the order in
// which nodes are filled does not matter, since every child already has its place in the parent's
// vector.
CommandTreeNode materialize(std::vector<BuildNode>& arena, size_t index) {
  CommandTreeNode root;
  std::vector<std::pair<CommandTreeNode*, size_t>> stack{{&root, index}};
  while (!stack.empty()) {
    const auto [node, at] = stack.back();
    stack.pop_back();
    BuildNode& built = arena[at];
    node->id = freshNodeId();
    node->key = built.key;
    node->actions = std::move(built.actions);
    // Sized once: the pointers taken below stay valid.
    node->children.resize(built.children.size());
    for (size_t i = 0; i < built.children.size(); ++i) stack.push_back({&node->children[i], built.children[i]});
  }
  return root;
}

// Rows in their order; see bindings().
std::vector<FlatKeysAndActionRow> sortedRows(std::vector<OrderedRow>&& ordered) {
  // flatOrder returns source indexes in output order, so it only reads the rows; they are moved
  // afterwards, each exactly once.
  const std::vector<size_t> slot = CommandTree::flatOrder(
      ordered.size(), [&](size_t i) { return ordered[i].first; },
      [&](size_t i) { return std::span<const int>(ordered[i].second.keys); });
  std::vector<FlatKeysAndActionRow> result;
  result.reserve(ordered.size());
  for (size_t i : slot) result.push_back(std::move(ordered[i].second));
  return result;
}

}  // namespace

// ---- JSON

QJsonObject CommandTreeAction::toJSON() const {
  QJsonObject object{
      {kId, uuidText(id)},
      {kEnabled, enabled},
      {kApplicationScope, applicationScope.toJSON()},
      {kAction, action.toJSON()},
      {kOrder, order},
  };
  // Left out when unset, and fromJSON accordingly asks for it as an optional member.
  if (holdContinuationIndexAfterAction) object.insert(kHoldContinuation, *holdContinuationIndexAfterAction);
  return object;
}

CommandTreeAction CommandTreeAction::fromJSON(const common::JSONDecoder& decoder) {
  CommandTreeAction action;
  action.id = decodeUuid(decoder.member(kId));
  action.enabled = decoder.member(kEnabled).decodeBool();
  action.applicationScope = ApplicationScope::fromJSON(decoder.member(kApplicationScope));
  action.action = Action::fromJSON(decoder.member(kAction));
  if (auto member = decoder.optionalMember(kHoldContinuation)) action.holdContinuationIndexAfterAction = member->decodeInt();
  action.order = decoder.member(kOrder).decodeInt();
  return action;
}

QJsonObject CommandTreeNode::toJSON() const {
  // Depth first with a stack of its own: a node's object is made once its
  // children's are.
  struct Frame {
    const CommandTreeNode* node;
    size_t next;
    QJsonArray children;
  };
  std::vector<Frame> stack{{this, 0, {}}};
  while (true) {
    // Valid only until the stack changes: push_back may relocate the frames, so the loop starts
    // over right after pushing and fetches the top again.
    Frame& frame = stack.back();
    if (frame.next < frame.node->children.size()) {
      const CommandTreeNode* child = &frame.node->children[frame.next++];
      stack.push_back({child, 0, {}});
      continue;
    }
    QJsonObject object{
        {kId, uuidText(frame.node->id)},
        {kKey, frame.node->key},
        {kActions, toJSONArray(frame.node->actions)},
        {kChildren, frame.children},
    };
    stack.pop_back();
    // The node this call started from is the last one left, so an empty stack means its object is
    // complete.
    if (stack.empty()) return object;
    stack.back().children.append(object);
  }
}

CommandTreeNode CommandTreeNode::fromJSON(const common::JSONDecoder& decoder) {
  // Depth first with a stack of its own, in the order a recursive reading
  // would go (so the first failure is the same), and no deeper than the
  // longest sequence allowed.
  struct Pending {
    CommandTreeNode* node;
    common::JSONDecoder decoder;
    int depth;
  };
  CommandTreeNode root;
  std::vector<Pending> stack{{&root, decoder, 1}};
  while (!stack.empty()) {
    Pending pending = std::move(stack.back());
    stack.pop_back();
    // A node's depth equals the length of its key sequence, with 1 for the node being read. The
    // check comes before any of the node's members are read, so nesting beyond the limit is
    // refused without going further down.
    if (pending.depth > common::configurationRules::kMaxSequenceLength) {
      decoder.fail(common::configurationRules::kSequenceTooLong);
    }
    CommandTreeNode& node = *pending.node;
    node.id = decodeUuid(pending.decoder.member(kId));
    node.key = pending.decoder.member(kKey).decodeInt();
    node.actions = fromJSONArray<CommandTreeAction>(pending.decoder.member(kActions));
    const auto children = pending.decoder.member(kChildren).elements();
    // Sized once: the pointers taken below stay valid.
    node.children.resize(children.size());
    // Pushed last to first, so the first child is popped next and its whole subtree is read before
    // its sibling.
    for (size_t i = children.size(); i-- > 0;) stack.push_back({&node.children[i], children[i], pending.depth + 1});
  }
  return root;
}

bool CommandTreeNode::operator==(const CommandTreeNode& other) const {
  // Node by node with a stack of its own.
  std::vector<std::pair<const CommandTreeNode*, const CommandTreeNode*>> stack{{this, &other}};
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    // Ids take part, so two trees built separately from the same rows differ. The child counts
    // must match before the loop below indexes both vectors with the same i.
    if (a->id != b->id || a->key != b->key || a->actions != b->actions || a->children.size() != b->children.size()) {
      return false;
    }
    for (size_t i = 0; i < a->children.size(); ++i) stack.push_back({&a->children[i], &b->children[i]});
  }
  return true;
}

QJsonObject CommandTree::toJSON() const {
  return QJsonObject{
      {kId, uuidText(id)},
      {kLeaderKey, leaderKey.toJSON()},
      {kActions, toJSONArray(actions)},
      {kChildren, toJSONArray(children)},
  };
}

CommandTree CommandTree::fromJSON(const common::JSONDecoder& decoder) {
  CommandTree tree;
  tree.id = decodeUuid(decoder.member(kId));
  tree.leaderKey = LeaderKey::fromJSON(decoder.member(kLeaderKey));
  tree.actions = fromJSONArray<CommandTreeAction>(decoder.member(kActions));
  tree.children = fromJSONArray<CommandTreeNode>(decoder.member(kChildren));
  return tree;
}

// ---- Conversion

std::vector<CommandTree> CommandTree::trees(const std::vector<FlatKeysAndActionRow>& rows) {
  // Works on a copy, because the rvalue overload empties parts of its rows.
  return trees(std::vector<FlatKeysAndActionRow>(rows));
}

std::vector<CommandTree> CommandTree::trees(std::vector<FlatKeysAndActionRow>&& rows) {
  std::vector<BuildTree> buildTrees;
  std::unordered_map<LeaderKey, size_t> treeByLeader;
  std::vector<BuildNode> arena;
  // (parent, key) -> child. Parents are arena indexes for nodes and
  // SIZE_MAX - tree index for trees, so the two never collide.
  std::unordered_map<std::pair<size_t, int>, size_t, PairHash> childByKey;
  childByKey.reserve(rows.size() * 2);

  for (size_t j = 0; j < rows.size(); ++j) {
    FlatKeysAndActionRow& row = rows[j];
    // The first row with a leader key creates its tree, so trees come out in the order in which
    // leader keys first appear.
    auto [treeIt, isNewTree] = treeByLeader.try_emplace(row.leaderKey, buildTrees.size());
    if (isNewTree) buildTrees.push_back(BuildTree{row.leaderKey, {}, {}});
    const size_t treeIndex = treeIt->second;
    // The order is the index in the whole list, not within one tree; this lets bindings()
    // interleave rows of different leader keys again.
    CommandTreeAction action = treeAction(std::move(row), static_cast<int>(j));
    if (row.keys.empty()) {
      buildTrees[treeIndex].actions.push_back(std::move(action));
      continue;
    }
    size_t parent = SIZE_MAX - treeIndex;
    for (int key : row.keys) {
      // Reuses the child for this key or claims the next arena index, which the push below must
      // fill at once. Under one leader, the rows [1, 2] and [1, 3] create key 1 at index 0, key 2
      // at 1 and key 3 at 2; the second row finds index 0 again, whose children become {1, 2}.
      auto [it, isNew] = childByKey.try_emplace({parent, key}, arena.size());
      if (isNew) {
        arena.push_back(BuildNode{key, {}, {}});
        // True just for tree parents. With two trees they are SIZE_MAX and SIZE_MAX - 1, both
        // above SIZE_MAX - 2, while arena indexes stay far below.
        if (parent > SIZE_MAX - buildTrees.size()) {
          buildTrees[SIZE_MAX - parent].children.push_back(it->second);
        } else {
          arena[parent].children.push_back(it->second);
        }
      }
      parent = it->second;
    }
    // After the loop, parent is the node of the last key. Rows with the same sequence gather here
    // in row order instead of replacing one another.
    arena[parent].actions.push_back(std::move(action));
  }

  std::vector<CommandTree> result;
  result.reserve(buildTrees.size());
  for (BuildTree& built : buildTrees) {
    CommandTree tree;
    tree.id = freshNodeId();
    tree.leaderKey = built.leaderKey;
    tree.actions = std::move(built.actions);
    tree.children.reserve(built.children.size());
    for (size_t child : built.children) tree.children.push_back(materialize(arena, child));
    result.push_back(std::move(tree));
  }
  return result;
}

std::vector<size_t> CommandTree::flatOrder(size_t n, const std::function<int(size_t)>& orderAt,
                                           const std::function<std::span<const int>(size_t)>& keysAt) {
  // Trees built from rows carry the orders 0..n-1 exactly once; then each row
  // goes straight to its place.
  std::vector<size_t> slot(n, SIZE_MAX);
  bool isPermutation = true;
  // Fills slot[order] with the index of the row: the orders 2, 0, 1 give {1, 2, 0}, so row 1 comes
  // first. A negative, too large or repeated order ends the attempt, as can happen with trees read
  // from a document.
  for (size_t i = 0; i < n && isPermutation; ++i) {
    const int order = orderAt(i);
    if (order < 0 || static_cast<size_t>(order) >= n || slot[static_cast<size_t>(order)] != SIZE_MAX) {
      isPermutation = false;
    } else {
      slot[static_cast<size_t>(order)] = i;
    }
  }
  if (isPermutation) return slot;

  // The failed attempt may have left slot partly filled, so it is reset to 0..n-1 before sorting.
  // Equal orders fall back to comparing key sequences, where a prefix such as [1] precedes [1, 2];
  // rows equal in both keep their collection order.
  for (size_t i = 0; i < n; ++i) slot[i] = i;
  std::stable_sort(slot.begin(), slot.end(), [&](size_t a, size_t b) {
    const int orderA = orderAt(a);
    const int orderB = orderAt(b);
    if (orderA != orderB) return orderA < orderB;
    const auto keysA = keysAt(a);
    const auto keysB = keysAt(b);
    return std::lexicographical_compare(keysA.begin(), keysA.end(), keysB.begin(), keysB.end());
  });
  return slot;
}

// Returns the rows in walk order, the tree's own actions first, each paired with its stored order;
// no sorting happens here.
std::vector<std::pair<int, FlatKeysAndActionRow>> CommandTree::orderedRows() const {
  std::vector<OrderedRow> out;
  appendTreeRows(*this, out);
  return out;
}

std::vector<FlatKeysAndActionRow> CommandTree::bindings(const std::vector<CommandTree>& trees) {
  std::vector<OrderedRow> ordered;
  // All trees are collected before the one sort, since their orders share a single numbering.
  // Sorting tree by tree would lose the interleaving.
  for (const CommandTree& tree : trees) appendTreeRows(tree, ordered);
  return sortedRows(std::move(ordered));
}

std::vector<FlatKeysAndActionRow> CommandTree::bindings(std::vector<CommandTree>&& trees) {
  std::vector<OrderedRow> ordered;
  for (CommandTree& tree : trees) appendTreeRows(tree, ordered);
  // The walk has moved the actions out, so the emptied trees are dropped instead of being left to
  // the caller half filled.
  trees.clear();
  return sortedRows(std::move(ordered));
}

