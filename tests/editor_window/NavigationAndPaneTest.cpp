// Keyboard navigation over the list and the outline, and the inspector
// pane's width.
#include "EditorWindowFixture.h"
#include "editor/EditorTestRows.h"

using namespace editor_test;
using namespace editor_window_test;
using editor::KeyBindingsContentState;
using editor::KeyBindingsNavigation;
using Entry = KeyBindingsNavigation::NavigationEntry;
using Move = KeyBindingsNavigation::SelectionMove;

namespace {

// Under Space: A, A S, A S D (a leaf below A S), and B (a top-level leaf).
class NavigationTest : public EditorWindowTest {
 protected:
  // The rows are members, built before SetUp runs, so the ids the tests compare are the ones the
  // store was started with.
  void SetUp() override { start(std::vector<FlatKeysAndActionRow>{a, as, asd, b}); }
  void outline() { state->preferences().setKeyBindingsViewMode(editor::KeyBindingsViewMode::tree); }
  // Walks each section's nodes depth first with its own stack and returns a copy of the node whose
  // path matches. A path that is not found fails the test without stopping it, and the caller goes
  // on with a default node.
  KeyBindingsNavigation::Node node(const std::vector<int>& path) const {
    for (const auto& section : state->mirror().derivations().treePresentation.sections) {
      std::vector<const KeyBindingsNavigation::Node*> stack;
      for (const auto& n : section.nodes) stack.push_back(&n);
      while (!stack.empty()) {
        const auto* n = stack.back();
        stack.pop_back();
        if (n->path == path) return *n;
        for (const auto& child : n->children) stack.push_back(&child);
      }
    }
    ADD_FAILURE() << "no node";
    return {};
  }
  QString nodeID(const std::vector<int>& path) const { return node(path).id(); }
  FlatKeysAndActionRow a = makeRow({kA}), as = makeRow({kA, kS}), asd = makeRow({kA, kS, kD}), b = makeRow({kB});
};

TEST_F(NavigationTest, UpAndDownStartAtTheEndsAndStopThere) {
  struct Step {
    Move move;
    QUuid expected;
  };
  // List order: by trigger text (A, A S, A S D, B).
  state->navigation().moveKeyBindingSelection(Move::up);
  EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{b.id}) << "Up with nothing selected selects the last";
  EXPECT_EQ(state->selection().scrollTargetRowID(), b.id);
  // Each step starts from the selection the one before it left, so the order matters. The first
  // Down stays on B and the last Up stays on A: neither end wraps round.
  for (const Step& step : {Step{Move::down, b.id}, Step{Move::up, asd.id}, Step{Move::up, as.id},
                           Step{Move::up, a.id}, Step{Move::up, a.id}}) {
    state->navigation().moveKeyBindingSelection(step.move);
    EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{step.expected});
  }
  // Going down from A would give A S, and from B it would stay on B. Getting A shows that neither
  // selected row served as the start.
  state->selection().setSelectedRowIDs({a.id, b.id});
  state->navigation().moveKeyBindingSelection(Move::down);
  EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{a.id}) << "several selected: no current entry";
}

TEST_F(NavigationTest, OutlineEntriesSkipLeafNodesAndCollapsedChildren) {
  outline();
  const QString nodeA = nodeID({kA}), nodeAS = nodeID({kA, kS});
  // Two nodes with children and four bindings make six entries. The leaves for A S D and B add
  // only their bindings.
  EXPECT_EQ(state->navigation().navigationEntries(), (std::vector<Entry>{Entry::node(nodeA), Entry::action(a.id), Entry::node(nodeAS),
                                                            Entry::action(as.id), Entry::action(asd.id), Entry::action(b.id)}));
  // Collapse and expand act on the focused entry, so the node has to be selected first.
  state->navigation().selectNavigationEntry(Entry::node(nodeA));
  EXPECT_EQ(state->navigation().currentNavigationEntry(), Entry::node(nodeA));
  state->navigation().collapseFocusedOutlineNode();
  EXPECT_EQ(state->navigation().navigationEntries(), (std::vector<Entry>{Entry::node(nodeA), Entry::action(a.id), Entry::action(b.id)}))
      << "a collapsed node keeps its own bindings";
  // A S was not collapsed itself, so opening A alone brings all six entries back.
  state->navigation().expandFocusedOutlineNode();
  EXPECT_EQ(state->navigation().navigationEntries().size(), 6u);
}

TEST_F(NavigationTest, CollapseClimbsFromTheRowToItsParents) {
  outline();
  const QString nodeA = nodeID({kA}), nodeAS = nodeID({kA, kS});
  state->selection().setSelectedRowIDs({asd.id});
  state->navigation().collapseFocusedOutlineNode();  // the row's holding leaf has no children: its parent
  EXPECT_EQ(state->selection().selectedTreeNodeID(), nodeAS);
  // Moving to a node clears the row selection, so a row and a node are not selected together here.
  EXPECT_TRUE(state->selection().selectedRowIDs().isEmpty());
  EXPECT_TRUE(state->navigation().collapsedTreeNodeIDs().contains(nodeAS));
  state->navigation().collapseFocusedOutlineNode();  // collapsed already: then the parent
  EXPECT_EQ(state->selection().selectedTreeNodeID(), nodeA);
  // Climbing does not reopen what was collapsed on the way, so both ids stay in the set.
  EXPECT_EQ(state->navigation().collapsedTreeNodeIDs(), (QSet<QString>{nodeA, nodeAS}));
  state->navigation().collapseFocusedOutlineNode();  // top level: nothing more
  EXPECT_EQ(state->selection().selectedTreeNodeID(), nodeA);

  state->selection().setSelectedRowIDs({b.id});
  state->navigation().collapseFocusedOutlineNode();
  EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{b.id}) << "a top-level leaf's row has nowhere to go";
}

TEST_F(NavigationTest, CollapsingKeepsVisibleRowsOrSelectsWhereTheHiddenOnesWent) {
  outline();
  const QString nodeA = nodeID({kA});
  state->selection().setSelectedRowIDs({asd.id, b.id});
  state->navigation().collapseAllOutlineNodes();
  EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{b.id}) << "only the rows still shown stay";

  state->selection().setSelectedRowIDs({asd.id});
  state->navigation().collapseAllOutlineNodes();
  // A S is itself hidden once A is collapsed, so the selection goes up to A and not to the direct
  // parent.
  EXPECT_EQ(state->selection().selectedTreeNodeID(), nodeA) << "the nearest shown ancestor";

}

TEST_F(NavigationTest, TheDisclosureToggleSelectsTheNodeItHidRowsUnder) {
  outline();
  // Taken as a copy once and used for all three toggles: collapse, expand, collapse.
  const auto nodeAS = node({kA, kS});
  state->selection().setSelectedRowIDs({as.id});
  state->navigation().toggleTreeNode(nodeAS);
  EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{as.id}) << "the node's own binding stays shown";
  state->navigation().toggleTreeNode(nodeAS);
  EXPECT_FALSE(state->navigation().collapsedTreeNodeIDs().contains(nodeAS.id()));
  state->selection().setSelectedRowIDs({asd.id});
  state->navigation().toggleTreeNode(nodeAS);
  // A is still open here, so A S is shown and takes the selection from the row hidden below it.
  EXPECT_EQ(state->selection().selectedTreeNodeID(), nodeAS.id());
}

// Uses the base fixture because NavigationTest would already have started with four rows.
TEST_F(EditorWindowTest, EmptyListMovesNowhere) {
  start(std::vector<FlatKeysAndActionRow>{});
  state->navigation().moveKeyBindingSelection(Move::down);
  state->navigation().selectEdge(KeyBindingsNavigation::SelectionEdge::last);
  EXPECT_TRUE(state->selection().selectedRowIDs().isEmpty());
}

// ---- Inspector pane

struct ClampCase {
  double container;
  // The width asked for, before any limit is applied.
  double stored;
  double shown;
};

TEST(InspectorPaneWidth, ClampsToTheRangeAndToWhatTheListLeaves) {
  // List at least 500 wide, inspector 280 to 560, a 1-point divider.
  const editor::ResizableTrailingPaneLayoutState pane({280, 560}, 500);
  // At 900 the list and divider leave 900 - 500 - 1 = 399, which cuts 450 down, while 200 is
  // raised to 280 and 320 fits. At 1200 there is room for 699, so the maximum of 560 decides. At
  // 600 only 99 is left, and the inspector's minimum wins over the list's.
  for (const ClampCase& c : {ClampCase{900, 450, 399}, ClampCase{900, 200, 280}, ClampCase{900, 320, 320},
                             ClampCase{1200, 900, 560}, ClampCase{600, 450, 280}}) {
    EXPECT_EQ(pane.clampedTrailingWidth(c.container, c.stored), c.shown) << c.container << " " << c.stored;
  }
}

TEST_F(EditorWindowTest, ADragWritesTheWidthOnceWhenItEnds) {
  start(std::vector<FlatKeysAndActionRow>{});
  int writes = 0;
  // Counts change notices from the defaults, so a write during the drag would show up before the
  // drag ends.
  const auto listener = defaults().addChangeListener([&] { ++writes; });
  EXPECT_EQ(state->inspectorPane().width(1400), 320);
  // Offsets are measured from where the drag began and a negative one widens the pane: 320 + 50 =
  // 370, where adding both moves would give 380.
  state->inspectorPane().dragChanged(-10, 1400);
  state->inspectorPane().dragChanged(-50, 1400);
  EXPECT_EQ(state->inspectorPane().width(1400), 370) << "the pane follows the drag";
  EXPECT_EQ(state->preferences().inspectorPanelWidth(), 320);
  EXPECT_EQ(writes, 0);
  state->inspectorPane().dragEnded();
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(state->preferences().inspectorPanelWidth(), 370);

  state->inspectorPane().dragEnded();  // a click on the strip: nothing to write
  EXPECT_EQ(writes, 1);
  // A narrow window: the lower bound wins, also while dragging.
  state->inspectorPane().dragChanged(-100, 700);
  // The drag asks for 370 + 100 = 470, but 700 - 500 - 1 leaves 199, which is below the minimum of
  // 280.
  EXPECT_EQ(state->inspectorPane().width(700), 280);
  // The listener refers to a local counter, and the defaults belong to the fixture and outlive
  // this body, so it has to go before the test returns.
  defaults().removeChangeListener(listener);
}

}  // namespace
