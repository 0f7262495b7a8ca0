/*
 * Checks the conversion between a flat list of bindings and trees with one root per leader key.
 * trees() files each row under its key path and stores its place in the input as the order of the
 * action; bindings() walks the trees and uses those orders to give back the original list. Most
 * tests make this round trip and compare the rows. The others cover orders that are all equal and
 * the members that the JSON form requires.
 */
#include "model/CommandTree.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// This leader and the next share key code 49 and differ only in the flag, which is enough to make
// them separate leaders with separate trees.
const LeaderKey kSpace = LeaderKey::hold(49, true);
const LeaderKey kSpaceNoTap = LeaderKey::hold(49, false);
const LeaderKey kCmdSpace = LeaderKey::tap(HotKey::combo(49, 0x100));

FlatKeysAndActionRow row(LeaderKey leader, std::vector<int> keys, const QString& command = QStringLiteral("x")) {
  FlatKeysAndActionRow r;
  r.leaderKey = leader;
  r.keys = std::move(keys);
  r.action = Action(Action::Kind::RunShellCommand{command});
  return r;
}

TEST(CommandTree, EmptyInputsGiveEmptyOutputs) {
  EXPECT_TRUE(CommandTree::trees({}).empty());
  EXPECT_TRUE(CommandTree::bindings({}).empty());
}

TEST(CommandTree, OneTreePerLeaderInOrderOfFirstAppearance) {
  const std::vector<FlatKeysAndActionRow> rows{row(kSpace, {4}, "a"), row(kCmdSpace, {4}, "b"),
                                               row(kSpace, {5}, "c"), row(kSpaceNoTap, {4}, "d")};
  const auto trees = CommandTree::trees(rows);
  ASSERT_EQ(trees.size(), 3u);
  EXPECT_EQ(trees[0].leaderKey, kSpace);
  EXPECT_EQ(trees[1].leaderKey, kCmdSpace);
  EXPECT_EQ(trees[2].leaderKey, kSpaceNoTap);
  ASSERT_EQ(trees[0].children.size(), 2u);
  EXPECT_EQ(trees[0].children[0].key, 4);
  EXPECT_EQ(trees[0].children[1].key, 5);
  // Tree 0 holds a and c, while b sits in tree 1. Joining tree after tree would give a, c, b, d;
  // the stored orders bring back a, b, c, d.
  EXPECT_EQ(CommandTree::bindings(trees), rows);
}

TEST(CommandTree, SharedPathsKeepEveryBindingInInputOrder) {
  const std::vector<FlatKeysAndActionRow> rows{row(kSpace, {4}, "on4"), row(kSpace, {4, 5}, "first"),
                                               row(kSpace, {}, "leader"), row(kSpace, {4, 5}, "second")};
  const auto trees = CommandTree::trees(rows);
  ASSERT_EQ(trees.size(), 1u);
  const CommandTree& tree = trees[0];
  ASSERT_EQ(tree.actions.size(), 1u);
  // Orders are places in the input, counted from 0. The row without keys is the third, so its
  // action has order 2 and sits on the tree itself and not on a node.
  EXPECT_EQ(tree.actions[0].order, 2);
  ASSERT_EQ(tree.children.size(), 1u);
  const CommandTreeNode& four = tree.children[0];
  ASSERT_EQ(four.actions.size(), 1u);
  EXPECT_EQ(four.actions[0].id, rows[0].id);
  ASSERT_EQ(four.children.size(), 1u);
  const CommandTreeNode& five = four.children[0];
  EXPECT_EQ(five.key, 5);
  // Two rows with the path 4, 5 share one node, and neither replaces the other.
  ASSERT_EQ(five.actions.size(), 2u);
  EXPECT_EQ(five.actions[0].id, rows[1].id);
  EXPECT_EQ(five.actions[1].id, rows[3].id);
  EXPECT_EQ(CommandTree::bindings(trees), rows);
}

TEST(CommandTree, RoundTripKeepsEveryFieldAndOrder) {
  std::vector<FlatKeysAndActionRow> rows;
  const std::vector<LeaderKey> leaders{kSpace, kCmdSpace, kSpaceNoTap,
                                       LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option))};
  for (int i = 0; i < 200; ++i) {
    auto r = row(leaders[static_cast<size_t>(i % 4)], {i % 7, (i * 3) % 5, i % 2}, QString::number(i));
    // The length i % 4 goes with the leader i % 4, so each leader has paths of one length: rows of
    // kSpace have no keys, those of kCmdSpace have one, and so on up to three.
    r.keys.resize(static_cast<size_t>(i % 4));
    r.enabled = i % 3 != 0;
    // The remainder gives the values 0, -1 and -2, so zero and negative indexes are both carried
    // through the trees.
    if (i % 5 == 0) r.holdContinuationIndexAfterAction = -(i % 3);
    if (i % 6 == 0) r.applicationScope = ApplicationScope::only({QStringLiteral("/app/%1").arg(i)});
    if (i % 4 == 1) r.action.actionDescription = QStringLiteral("d%1").arg(i);
    rows.push_back(r);
  }
  const auto trees = CommandTree::trees(rows);
  EXPECT_EQ(trees.size(), 4u);
  EXPECT_EQ(CommandTree::bindings(trees), rows);

  // Building twice differs only in tree and node identities.
  const auto again = CommandTree::trees(rows);
  EXPECT_NE(trees[0].id, again[0].id);
  // Tree 1 is used because its rows have one key each. Tree 0 has only actions on the leader
  // itself and no child to compare.
  ASSERT_FALSE(trees[1].children.empty());
  EXPECT_NE(trees[1].children[0].id, again[1].children[0].id);
  EXPECT_EQ(trees[1].children[0].key, again[1].children[0].key);
}

TEST(CommandTree, EqualOrdersFallBackToKeyPathsThenTreeOrder) {
  // As read from a hand-written file: all orders equal.
  auto trees = CommandTree::trees({row(kSpace, {5}, "a"), row(kSpace, {4, 9}, "b"), row(kSpace, {4}, "c"),
                                   row(kCmdSpace, {4}, "d")});
  for (auto& tree : trees) {
    for (auto& a : tree.actions) a.order = 0;
    // The lambda calls itself for the child nodes, so it needs the named std::function that it
    // captures by reference.
    std::function<void(CommandTreeNode&)> zero = [&](CommandTreeNode& n) {
      for (auto& a : n.actions) a.order = 0;
      for (auto& c : n.children) zero(c);
    };
    for (auto& c : tree.children) zero(c);
  }
  // With all orders 0 the key paths decide, compared key by key with the shorter prefix first: 4,
  // then 4, 9, then 5. Both c and d have the path 4, and there the earlier tree wins.
  const auto rows = CommandTree::bindings(trees);
  QStringList commands;
  // getIf is used without a null check because row() makes no other kind of action.
  for (const auto& r : rows) commands << r.action.kind.getIf<Action::Kind::RunShellCommand>()->command;
  // [4] (space), [4] (cmd-space) keep tree order; then [4, 9]; then [5].
  EXPECT_EQ(commands, (QStringList{"c", "d", "b", "a"}));
}

TEST(CommandTree, JSONRequiresEveryTreeMember) {
  const auto trees = CommandTree::trees({row(kSpace, {4, 5}, "a")});
  const QJsonObject json = trees[0].toJSON();
  // Decoded actions get fresh ids, so compare what is stored.
  EXPECT_EQ(CommandTree::fromJSON(common::JSONDecoder(json)).toJSON(), json);

  // Removes one member from the node for key 4, or from the action on the node for key 5 below it,
  // and decodes the result. Qt's JSON getters return copies, so each changed piece has to be put
  // back into its parent, from the inside out. No value is returned when the tree still decodes.
  auto decodeWithout = [&](const QString& member, bool inAction) -> std::optional<common::DecodingError> {
    QJsonObject tree = json;
    QJsonArray children = tree["children"].toArray();
    QJsonObject node = children[0].toObject();
    if (inAction) {
      QJsonObject inner = node["children"].toArray()[0].toObject();
      QJsonArray actions = inner["actions"].toArray();
      QJsonObject action = actions[0].toObject();
      action.remove(member);
      actions[0] = action;
      inner["actions"] = actions;
      node["children"] = QJsonArray{inner};
    } else {
      node.remove(member);
    }
    children[0] = node;
    tree["children"] = children;
    try {
      CommandTree::fromJSON(common::JSONDecoder(tree));
    } catch (const common::DecodingError& e) {
      return e;
    }
    return std::nullopt;
  };
  for (const char* member : {"id", "key", "actions", "children"}) {
    auto error = decodeWithout(QString::fromLatin1(member), false);
    ASSERT_TRUE(error.has_value()) << member;
    EXPECT_EQ(error->kind(), common::DecodingError::Kind::KeyNotFound);
  }
  for (const char* member : {"id", "enabled", "applicationScope", "action", "order"}) {
    auto error = decodeWithout(QString::fromLatin1(member), true);
    ASSERT_TRUE(error.has_value()) << member;
    // The path names the object that lacks the member, not the member: first child, its first
    // child, its first action.
    EXPECT_EQ(error->pathString(), "children.Index 0.children.Index 0.actions.Index 0");
  }
  // This member may be absent: the action then simply has no continuation index.
  EXPECT_FALSE(decodeWithout(QStringLiteral("holdContinuationIndexAfterAction"), true).has_value());
}

}  // namespace
