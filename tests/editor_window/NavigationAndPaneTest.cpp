// Keyboard navigation over the list and the outline, and the inspector
// pane's width.
#include "EditorWindowFixture.h"
#include "editor/EditorTestRows.h"

using namespace editor_test;
using namespace editor_window_test;
using editor::KeyBindingsContentState;
using Entry = KeyBindingsContentState::NavigationEntry;
using Move = KeyBindingsContentState::SelectionMove;

namespace {

// Under Space: A, A S, A S D (a leaf below A S), and B (a top-level leaf).
class NavigationTest : public EditorWindowTest {
 protected:
  void SetUp() override { start(std::vector<FlatKeysAndActionRow>{a, as, asd, b}); }
  void outline() { state->setKeyBindingsViewMode(editor::KeyBindingsViewMode::tree); }
  KeyBindingsContentState::Node node(const std::vector<int>& path) const {
    for (const auto& section : state->derivations().treePresentation.sections) {
      std::vector<const KeyBindingsContentState::Node*> stack;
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
  state->moveKeyBindingSelection(Move::up);
  EXPECT_EQ(state->selectedRowIDs(), QSet<QUuid>{b.id}) << "Up with nothing selected selects the last";
  EXPECT_EQ(state->scrollTargetRowID(), b.id);
  for (const Step& step : {Step{Move::down, b.id}, Step{Move::up, asd.id}, Step{Move::up, as.id},
                           Step{Move::up, a.id}, Step{Move::up, a.id}}) {
    state->moveKeyBindingSelection(step.move);
    EXPECT_EQ(state->selectedRowIDs(), QSet<QUuid>{step.expected});
  }
  state->setSelectedRowIDs({a.id, b.id});
  state->moveKeyBindingSelection(Move::down);
  EXPECT_EQ(state->selectedRowIDs(), QSet<QUuid>{a.id}) << "several selected: no current entry";
}

TEST_F(NavigationTest, OutlineEntriesSkipLeafNodesAndCollapsedChildren) {
  outline();
  const QString nodeA = nodeID({kA}), nodeAS = nodeID({kA, kS});
  EXPECT_EQ(state->navigationEntries(), (std::vector<Entry>{Entry::node(nodeA), Entry::action(a.id), Entry::node(nodeAS),
                                                            Entry::action(as.id), Entry::action(asd.id), Entry::action(b.id)}));
  state->selectNavigationEntry(Entry::node(nodeA));
  EXPECT_EQ(state->currentNavigationEntry(), Entry::node(nodeA));
  state->collapseFocusedOutlineNode();
  EXPECT_EQ(state->navigationEntries(), (std::vector<Entry>{Entry::node(nodeA), Entry::action(a.id), Entry::action(b.id)}))
      << "a collapsed node keeps its own bindings";
  state->expandFocusedOutlineNode();
  EXPECT_EQ(state->navigationEntries().size(), 6u);
}

TEST_F(NavigationTest, CollapseClimbsFromTheRowToItsParents) {
  outline();
  const QString nodeA = nodeID({kA}), nodeAS = nodeID({kA, kS});
  state->setSelectedRowIDs({asd.id});
  state->collapseFocusedOutlineNode();  // the row's holding leaf has no children: its parent
  EXPECT_EQ(state->selectedTreeNodeID(), nodeAS);
  EXPECT_TRUE(state->selectedRowIDs().isEmpty());
  EXPECT_TRUE(state->collapsedTreeNodeIDs().contains(nodeAS));
  state->collapseFocusedOutlineNode();  // collapsed already: then the parent
  EXPECT_EQ(state->selectedTreeNodeID(), nodeA);
  EXPECT_EQ(state->collapsedTreeNodeIDs(), (QSet<QString>{nodeA, nodeAS}));
  state->collapseFocusedOutlineNode();  // top level: nothing more
  EXPECT_EQ(state->selectedTreeNodeID(), nodeA);

  state->setSelectedRowIDs({b.id});
  state->collapseFocusedOutlineNode();
  EXPECT_EQ(state->selectedRowIDs(), QSet<QUuid>{b.id}) << "a top-level leaf's row has nowhere to go";
}

TEST_F(NavigationTest, CollapsingKeepsVisibleRowsOrSelectsWhereTheHiddenOnesWent) {
  outline();
  const QString nodeA = nodeID({kA});
  state->setSelectedRowIDs({asd.id, b.id});
  state->collapseAllOutlineNodes();
  EXPECT_EQ(state->selectedRowIDs(), QSet<QUuid>{b.id}) << "only the rows still shown stay";

  state->setSelectedRowIDs({asd.id});
  state->collapseAllOutlineNodes();
  EXPECT_EQ(state->selectedTreeNodeID(), nodeA) << "the nearest shown ancestor";

}

TEST_F(NavigationTest, TheDisclosureToggleSelectsTheNodeItHidRowsUnder) {
  outline();
  const auto nodeAS = node({kA, kS});
  state->setSelectedRowIDs({as.id});
  state->toggleTreeNode(nodeAS);
  EXPECT_EQ(state->selectedRowIDs(), QSet<QUuid>{as.id}) << "the node's own binding stays shown";
  state->toggleTreeNode(nodeAS);
  EXPECT_FALSE(state->collapsedTreeNodeIDs().contains(nodeAS.id()));
  state->setSelectedRowIDs({asd.id});
  state->toggleTreeNode(nodeAS);
  EXPECT_EQ(state->selectedTreeNodeID(), nodeAS.id());
}

TEST_F(EditorWindowTest, EmptyListMovesNowhere) {
  start(std::vector<FlatKeysAndActionRow>{});
  state->moveKeyBindingSelection(Move::down);
  state->selectEdge(KeyBindingsContentState::SelectionEdge::last);
  EXPECT_TRUE(state->selectedRowIDs().isEmpty());
}

// ---- Inspector pane

struct ClampCase {
  double container;
  double stored;
  double shown;
};

TEST(InspectorPaneWidth, ClampsToTheRangeAndToWhatTheListLeaves) {
  // List at least 500 wide, inspector 280 to 560, a 1-point divider.
  const editor::ResizableTrailingPaneLayoutState pane({280, 560}, 500);
  for (const ClampCase& c : {ClampCase{900, 450, 399}, ClampCase{900, 200, 280}, ClampCase{900, 320, 320},
                             ClampCase{1200, 900, 560}, ClampCase{600, 450, 280}}) {
    EXPECT_EQ(pane.clampedTrailingWidth(c.container, c.stored), c.shown) << c.container << " " << c.stored;
  }
}

TEST_F(EditorWindowTest, ADragWritesTheWidthOnceWhenItEnds) {
  start(std::vector<FlatKeysAndActionRow>{});
  int writes = 0;
  const auto listener = defaults().addChangeListener([&] { ++writes; });
  EXPECT_EQ(state->inspectorPaneWidth(1400), 320);
  state->inspectorPaneDragChanged(-10, 1400);
  state->inspectorPaneDragChanged(-50, 1400);
  EXPECT_EQ(state->inspectorPaneWidth(1400), 370) << "the pane follows the drag";
  EXPECT_EQ(state->inspectorPanelWidth(), 320);
  EXPECT_EQ(writes, 0);
  state->inspectorPaneDragEnded();
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(state->inspectorPanelWidth(), 370);

  state->inspectorPaneDragEnded();  // a click on the strip: nothing to write
  EXPECT_EQ(writes, 1);
  // A narrow window: the lower bound wins, also while dragging.
  state->inspectorPaneDragChanged(-100, 700);
  EXPECT_EQ(state->inspectorPaneWidth(700), 280);
  defaults().removeChangeListener(listener);
}

}  // namespace
