/*
 * Checks how flat key-binding rows become an outline of sections, one per trigger, with nodes
 * nested by key path. Whole outlines are compared as text through one recursive dump, while
 * smaller trees cover continuation texts, collapsing, keyboard navigation, parent lookup and the
 * structure signature. Node ids are made of the trigger and the path, so the queries can take and
 * return them as plain strings.
 */
#include <gtest/gtest.h>

#include "editor/KeyBindingTreePresentation.h"
#include "editor/EditorTestRows.h"

using namespace editor;
using namespace editor_test;
using Tree = KeyBindingTreePresentation;

namespace {

// A readable dump of a whole presentation: one line per section and node
// with id, group name, hint and actions (row label, continuation, branch).
QString dump(const Tree& tree, const std::map<QUuid, QString>& labels) {
  QStringList lines;
  // A std::function rather than auto, because the lambda has to call itself for the children.
  std::function<void(const Tree::Node&, int)> node = [&](const Tree::Node& n, int depth) {
    QStringList actions;
    for (const auto& a : n.actions) {
      // at() throws for a row that has no label, so an unexpected row cannot pass unnoticed. A
      // star marks a branch action.
      actions << labels.at(a.row.id) + (a.isBranchAction ? "*" : "") +
                     (a.continuationText ? "(" + *a.continuationText + ")" : "");
    }
    lines << QString(depth * 2, ' ') + n.id() + (n.groupName ? " «" + *n.groupName + "»" : "") + " [" +
                 n.fallbackPrefixHintText() + "] " + actions.join(", ");
    for (const auto& c : n.children) node(c, depth + 1);
  };
  for (const auto& s : tree.sections) {
    lines << "# " + s.title();
    for (const auto& n : s.nodes) node(n, 1);
  }
  return lines.join('\n');
}

}  // namespace

TEST(KeyBindingTreePresentation, WholeOutlines) {
  const auto r1 = makeRow({kA, kB, kS});
  const auto r2 = makeRow({kA}, holdSpace(), only({"/Z"}), true, 0);
  const auto r3 = makeRow({kA}, holdSpace(), allApps(), true, -1);
  const auto r4 = makeRow({kA}, holdSpace(), only({"/Y"}));
  const auto r5 = makeRow({12}, tapCommand());
  const auto r6 = makeRow({3}, tapCommand(), allApps(), true, 3);
  // The false flag makes this a different trigger from the other Hold Space rows: it gets a
  // section of its own, hold:49:0, under the same title.
  const auto r7 = makeRow({7}, holdSpace(false));
  // A row without keys still creates its section, which then has no nodes.
  const auto r8 = makeRow({}, LeaderKey::hold(kF, true));
  const auto r9 = makeRow({kK}, tapCommandSpace());
  const std::map<QUuid, QString> labels{{r1.id, "r1"}, {r2.id, "r2"}, {r3.id, "r3"}, {r4.id, "r4"}, {r5.id, "r5"},
                                        {r6.id, "r6"}, {r7.id, "r7"}, {r8.id, "r8"}, {r9.id, "r9"}};
  const std::vector<FlatKeysAndActionRow> rows{r1, r2, r3, r4, r5, r6, r7, r8, r9};
  // The first group is stored with the other Hold Space flag and still names node hold:49:1/0, so
  // that flag plays no part in matching groups. The empty name of the second leaves node 0.11
  // unnamed.
  const std::vector<KeyBindingGroupMetadata> groups{{holdSpace(false), {kA}, "Apps"},
                                                    {holdSpace(true), {kA, kB}, ""}};

  // Within node 0, rows limited to an app come before the all-apps row, and /Y before /Z. Only r4
  // is a branch action: the node has children and r4 stores no continuation. The hint counts the
  // whole subtree, here r4, r2, r3 and r1, which makes 4. Sibling keys sort as numbers, so 3
  // precedes 12.
  const QString expected =
      "# Hold Space\n"
      "  hold:49:0/7 [1 nested shortcut] r7\n"
      "# Hold F\n"
      "# Hold Space\n"
      "  hold:49:1/0 «Apps» [4 nested shortcuts] r4*, r2*(After running: Return to top level), "
      "r3*(After running: Keep listening after A)\n"
      "    hold:49:1/0.11 [1 nested shortcut] \n"
      "      hold:49:1/0.11.1 [1 nested shortcut] r1\n"
      "# Tap Ctrl+Space\n"
      "  tap:49(256)/40 [1 nested shortcut] r9\n"
      "# Tap Ctrl\n"
      "  tap:(55)/3 [1 nested shortcut] r6(After running: Return to top level)\n"
      "  tap:(55)/12 [1 nested shortcut] r5";
  const Tree tree(rows, groups);
  EXPECT_EQ(dump(tree, labels), expected);

  // Any input order gives the same outline, apart from rows that compare equal.
  std::vector<FlatKeysAndActionRow> reversed(rows.rbegin(), rows.rend());
  EXPECT_EQ(dump(Tree(reversed, groups), labels), expected);

  // A scope of its own only prefixes the section ids.
  const Tree scoped(rows, groups, "also-active");
  EXPECT_EQ(scoped.sections[0].nodes[0].id(), "also-active|hold:49:0/7");
  // A non-const copy, since replace() edits the string in place.
  QString scopedDump = dump(scoped, labels);
  EXPECT_EQ(scopedDump.replace("also-active|", ""), expected);
  EXPECT_NE(scoped.outlineStructureSignature(), tree.outlineStructureSignature());

  EXPECT_TRUE(Tree({}, {}).sections.empty());
  // The shortcut text joins the trigger with the full path: this child is node 0.11, hence A and B
  // after Space.
  EXPECT_EQ((Tree::NodeSelection{holdSpace(), tree.sections[2].nodes[0].children[0]}).shortcutText(), "Space A B");
  EXPECT_EQ((Tree::NodeSelection{tapCommand(), tree.sections[4].nodes[0]}).shortcutText(), "Ctrl F");
}

TEST(KeyBindingTreePresentation, ContinuationTextsAndEqualRows) {
  // For the two-key path A B, 1 keeps the first key and -1 keeps the complete path. 0 returns to
  // the top, and so do 3 and -4, which lie outside the path. An absent value gives no text.
  const std::vector<std::pair<std::optional<int>, std::optional<QString>>> cases = {
      {std::nullopt, std::nullopt},
      {0, "After running: Return to top level"},
      {-1, "After running: Keep listening after A B"},
      {1, "After running: Keep listening after A"},
      {3, "After running: Return to top level"},
      {-4, "After running: Return to top level"}};
  for (const auto& [stored, text] : cases) {
    const Tree tree({makeRow({kA, kB}, holdSpace(), allApps(), true, stored)}, {});
    EXPECT_EQ(tree.sections[0].nodes[0].children[0].actions[0].continuationText, text);
  }
  // Rows that compare equal share one node, keep their input order and are both counted in the
  // hint.
  const auto first = makeRow({kA});
  const auto second = makeRow({kA});
  const Tree tree({first, second}, {});
  ASSERT_EQ(tree.sections[0].nodes[0].actions.size(), 2u);
  EXPECT_EQ(tree.sections[0].nodes[0].actions[0].row.id, first.id);
  EXPECT_EQ(tree.sections[0].nodes[0].fallbackPrefixHintText(), "2 nested shortcuts");
}

TEST(KeyBindingTreeQueries, VisibilityNavigationAndParents) {
  // [1] with actions and children [1,2] (leaf) and [1,3] -> [1,3,4]; [5] leaf.
  const auto a1 = makeRow({1});
  const auto a12 = makeRow({1, 2});
  const auto a134 = makeRow({1, 3, 4});
  const auto a5 = makeRow({5});
  const Tree tree({a5, a134, a12, a1}, {});
  const QString n1 = "hold:49:1/1", n13 = "hold:49:1/1.3";

  // The argument holds the collapsed node ids; an empty set shows every action, in path order
  // rather than input order.
  EXPECT_EQ(tree.visibleActionIDs({}), (std::vector<QUuid>{a1.id, a12.id, a134.id, a5.id}));
  // Collapsing a node hides its descendants but leaves its own action a1 visible.
  EXPECT_EQ(tree.visibleActionIDs({n1}), (std::vector<QUuid>{a1.id, a5.id}));
  EXPECT_EQ(tree.visibleActionIDs({n13, "no-such-node"}), (std::vector<QUuid>{a1.id, a12.id, a5.id}));
  // Only nodes with children can collapse; n13 qualifies although it has no action of its own.
  EXPECT_EQ(tree.collapsibleNodeIDs(), (QSet<QString>{n1, n13}));

  using E = Tree::NavigationEntry;
  // A node gets an entry of its own only if it has children, placed before its actions. The leaves
  // [1,2] and [5] appear through their actions alone.
  EXPECT_EQ(tree.visibleNavigationEntries({}),
            (std::vector<E>{E::node(n1), E::action(a1.id), E::action(a12.id), E::node(n13), E::action(a134.id),
                            E::action(a5.id)}));
  EXPECT_EQ(tree.visibleNavigationEntries({n1}), (std::vector<E>{E::node(n1), E::action(a1.id), E::action(a5.id)}));

  EXPECT_EQ(Tree::node(n13, tree.sections[0].nodes)->path, (std::vector<int>{1, 3}));
  EXPECT_FALSE(Tree::node("hold:49:1/9", tree.sections[0].nodes).has_value());

  EXPECT_EQ(tree.branchParentNodeID(QString(n1)), std::nullopt);
  EXPECT_EQ(tree.branchParentNodeID(QString(n13)), n1);
  // An action on a branch belongs to that branch, while one on a leaf, such as a12 below, belongs
  // to the nearest branch above it.
  EXPECT_EQ(tree.branchParentNodeID(a1.id), n1);
  EXPECT_EQ(tree.branchParentNodeID(a12.id), n1);
  EXPECT_EQ(tree.branchParentNodeID(a134.id), n13);
  EXPECT_EQ(tree.branchParentNodeID(a5.id), std::nullopt);
  EXPECT_EQ(tree.branchParentNodeID(QUuid::createUuid()), std::nullopt);

  // The signature ignores names and content, not structure.
  auto renamed = a1;
  renamed.enabled = false;
  renamed.action = Action(Action::Kind::OpenFinder{});
  // Differs from the first tree in the enabled flag, the action and a group name, none of which
  // may alter the signature.
  const Tree edited({a5, a134, a12, renamed}, {{holdSpace(), {1}, "Group"}});
  EXPECT_EQ(edited.outlineStructureSignature(), tree.outlineStructureSignature());
  auto moved = a12;
  moved.keys = {1, 6};
  EXPECT_NE(Tree({a5, a134, moved, a1}, {}).outlineStructureSignature(), tree.outlineStructureSignature());

  const Tree empty;
  EXPECT_TRUE(empty.visibleActionIDs({}).empty());
  EXPECT_TRUE(empty.collapsibleNodeIDs().isEmpty());
  EXPECT_TRUE(empty.visibleNavigationEntries({}).empty());
  EXPECT_EQ(empty.branchParentNodeID(QString(n1)), std::nullopt);
}
