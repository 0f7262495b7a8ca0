// The outline's update roads, expansion sync, scrolling, click selection and
// disclosure hits, against a fake outline of fixed-height rows.
#include <gtest/gtest.h>

#include <map>

#include "editor/EditorTestRows.h"
#include "editor/list/KeyBindingOutlineCoordinator.h"

using namespace editor;
using namespace editor_test;

namespace {

// With one height for every row, row r covers 30 * r up to 30 * r + 30, so the tests can work out
// offsets and click positions themselves.
constexpr double kRowHeight = 30;

// Rows are the items the data source gives for expanded items, depth first.
struct FakeOutline final : KeyBindingOutlineSurface {
  KeyBindingOutlineCoordinator& coordinator;
  // The outline's own idea of what is open, kept by item pointer. It survives an update only if
  // the coordinator keeps the same item objects.
  std::set<const OutlineItem*> expanded;
  std::vector<OutlineItem*> rows;
  std::vector<int> levels;
  std::set<int> loadedRows;  // rows that have a view
  double origin = 0;
  // Room for three rows, less than the test trees need, so there is always something to scroll.
  double clip = 90;
  int fullReloads = 0, itemReloads = 0, endEditings = 0;
  std::vector<int> refreshed, scrolledTo;

  // Creating the outline is what attaches it to the coordinator, so a test without a FakeOutline
  // runs the coordinator with no surface.
  explicit FakeOutline(KeyBindingOutlineCoordinator& c) : coordinator(c) { coordinator.setSurface(this); }

  // Rebuilds rows and levels together, so the same index fits both. It starts from the root items
  // at level 0 and goes into an item only if it is expanded: a section is level 0, a node A in it
  // level 1, and A's children level 2.
  void flatten() {
    rows.clear();
    levels.clear();
    std::function<void(const OutlineItem*, int)> add = [&](const OutlineItem* parent, int level) {
      for (OutlineItem* item : coordinator.children(parent)) {
        rows.push_back(item);
        levels.push_back(level);
        if (expanded.count(item)) add(item, level + 1);
      }
    };
    add(nullptr, 0);
    for (int r = 0; r < numberOfRows(); ++r) loadedRows.insert(r);
  }
  // A full reload forgets every expansion and leaves only the root items. The rows below them come
  // back only when the coordinator expands the items again.
  void reloadData() override {
    ++fullReloads;
    expanded.clear();
    flatten();
  }
  void reloadItem(OutlineItem*) override {
    ++itemReloads;
    flatten();
  }
  // The coordinator is asked first, also when it made the call itself. It must therefore tell its
  // own updates from a user's, or each update would come back to the window as a toggle.
  void expandItem(OutlineItem* item) override {
    if (coordinator.shouldExpand(item)) expanded.insert(item);
    flatten();
  }
  void collapseItem(OutlineItem* item) override {
    if (coordinator.shouldCollapse(item)) expanded.erase(item);
    flatten();
  }
  bool isItemExpanded(const OutlineItem* item) const override { return expanded.count(item) > 0; }
  int rowForItem(const OutlineItem* item) const override {
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] == item) return static_cast<int>(i);
    }
    return -1;
  }
  OutlineItem* itemAtRow(int row) const override {
    return row >= 0 && row < numberOfRows() ? rows[static_cast<size_t>(row)] : nullptr;
  }
  int numberOfRows() const override { return static_cast<int>(rows.size()); }
  // The cast cuts towards zero, so y = -5 would give row 0; that is why y is tested as well. With
  // three rows, y = 95 gives row 3, which does not exist, and so -1.
  int rowAtPoint(QPointF p) const override {
    const int row = static_cast<int>(p.y() / kRowHeight);
    return p.y() >= 0 && row < numberOfRows() ? row : -1;
  }
  QRectF rectOfRow(int row) const override { return QRectF(0, row * kRowHeight, 400, kRowHeight); }
  // Each level moves the cell 18 to the right and takes the same amount off its width: at level 1
  // it starts at 18 and is 382 wide.
  QRectF cellFrameOfRow(int row) const override {
    return QRectF(levelForRow(row) * 18, row * kRowHeight, 400 - levelForRow(row) * 18, kRowHeight);
  }
  int levelForRow(int row) const override { return levels[static_cast<size_t>(row)]; }
  void layoutNow() override {}
  void scrollRowToVisible(int row) override { scrolledTo.push_back(row); }
  bool hasScrollView() const override { return true; }
  QPointF clipOrigin() const override { return QPointF(0, origin); }
  // The offset is stored as given, without limits, so a test sees whether the coordinator limited
  // it.
  void scrollClipTo(QPointF p) override { origin = p.y(); }
  void reflectScrolledClipView() override {}
  double documentHeight() const override { return numberOfRows() * kRowHeight; }
  double clipHeight() const override { return clip; }
  bool refreshRowIfLoaded(int row) override { return loadedRows.count(row) > 0; }
  void noteHeightOfRowsChanged(const std::vector<int>& r) override { refreshed = r; }
  void endEditing() override { ++endEditings; }
};

// Plays the window but only records what it is asked for. A toggle request does not change
// collapsedNodeIDs and a selection does not reach selectedRowIDs; a test that wants the change
// sets it in inputs and calls configure() again.
struct Window {
  std::vector<FlatKeysAndActionRow> bindings;
  KeyBindingOutlineInputs inputs;
  std::vector<QString> toggles;
  std::vector<QSet<QUuid>> selections;
  std::vector<QUuid> handledTargets;

  Window() {
    // Space: A -> {A S, A B}, D, F; tap Command: A (display order).
    bindings = {makeRow({kA, kS}), makeRow({kA, kB}), makeRow({kD}), makeRow({kF}), makeRow({kA}, tapCommand())};
    inputs.presentation = KeyBindingTreePresentation(bindings, {});
    inputs.toggleNode = [this](const TreeNode& node) { toggles.push_back(node.id()); };
    inputs.selectRows = [this](const QSet<QUuid>& ids) { selections.push_back(ids); };
    inputs.noteScrollTargetHandled = [this](const QUuid& id) { handledTargets.push_back(id); };
  }
  // Finds a node by its keys, so no test spells out an id. The leader is needed because A exists
  // under both sections. If no node has the path, the result is an empty string.
  QString nodeID(std::vector<int> path, LeaderKey leader = holdSpace()) const {
    for (const auto& section : inputs.presentation.sections) {
      if (!(section.leaderKey == leader)) continue;
      std::function<std::optional<QString>(const std::vector<TreeNode>&)> find =
          [&](const std::vector<TreeNode>& nodes) -> std::optional<QString> {
        for (const auto& node : nodes) {
          if (node.path == path) return node.id();
          if (auto found = find(node.children)) return found;
        }
        return std::nullopt;
      };
      if (auto id = find(section.nodes)) return *id;
    }
    return {};
  }
};

}  // namespace

// configure() compares the new inputs with the last ones, so each step builds on the one before it
// and the counters run on through the whole test.
TEST(OutlineCoordinator, ConfigureTakesTheRoadTheChangeNeeds) {
  Window window;
  KeyBindingOutlineCoordinator coordinator;
  FakeOutline outline(coordinator);

  coordinator.configure(window.inputs);
  EXPECT_EQ(coordinator.lastRoad(), KeyBindingOutlineCoordinator::Road::fullReload);
  EXPECT_EQ(outline.fullReloads, 1);
  EXPECT_EQ(outline.origin, 0);
  EXPECT_EQ(outline.numberOfRows(), 2 + 6);  // two sections, A, A B, A S, D, F, and A under Command
  // The address is kept to compare it later: equal pointers prove that the item was reused and not
  // built again with the same content.
  const OutlineItem* nodeA = coordinator.nodeItem(window.nodeID({kA}));

  // Nothing changed: rows refreshed in place, no reload, no scrolling.
  coordinator.configure(window.inputs);
  EXPECT_EQ(coordinator.lastRoad(), KeyBindingOutlineCoordinator::Road::refresh);
  EXPECT_EQ(outline.refreshed.size(), 8u);
  EXPECT_TRUE(outline.scrolledTo.empty());

  // A group name is content, not structure: the items keep their identity.
  window.inputs.presentation = KeyBindingTreePresentation(
      window.bindings, {KeyBindingGroupMetadata{holdSpace(), {kA}, QString("Apps")}});
  coordinator.configure(window.inputs);
  EXPECT_EQ(coordinator.lastRoad(), KeyBindingOutlineCoordinator::Road::refresh);
  EXPECT_EQ(coordinator.nodeItem(window.nodeID({kA})), nodeA);
  EXPECT_EQ(nodeA->nodeContent()->node.groupName, QString("Apps"));
  EXPECT_EQ(outline.fullReloads, 1);

  // One node toggled: that node alone is reloaded.
  window.inputs.collapsedNodeIDs = {window.nodeID({kA})};
  coordinator.configure(window.inputs);
  EXPECT_EQ(coordinator.lastRoad(), KeyBindingOutlineCoordinator::Road::singleNodeReload);
  EXPECT_EQ(outline.itemReloads, 1);
  // Of the eight rows, the two children of A are gone.
  EXPECT_EQ(outline.numberOfRows(), 6);
  // The coordinator collapses A itself here and must keep quiet about it, but only for that time.
  // If the suppression stayed on, the user's next collapse would not reach the window.
  EXPECT_FALSE(coordinator.suppressesCollapseCallbacks());

  // Several toggled at once: a full reload.
  window.inputs.collapsedNodeIDs = {};
  window.bindings.push_back(makeRow({kD, kS}));
  window.bindings.push_back(makeRow({kD, kB}));
  window.inputs.presentation = KeyBindingTreePresentation(window.bindings, {});
  // This step changes the structure, as D gets two children, and accounts for the second full
  // reload. The two nodes collapsed next cause the third.
  coordinator.configure(window.inputs);
  window.inputs.collapsedNodeIDs = {window.nodeID({kA}), window.nodeID({kD})};
  coordinator.configure(window.inputs);
  EXPECT_EQ(coordinator.lastRoad(), KeyBindingOutlineCoordinator::Road::fullReload);
  EXPECT_EQ(outline.fullReloads, 3);

  // A toggle while a scroll target is pending: full reload, then the target.
  window.inputs.collapsedNodeIDs = {window.nodeID({kA})};
  // Only D differs from the last collapsed set, which would be a single node reload on its own.
  // The pending target, the F binding, is what makes it a full one.
  window.inputs.scrollTargetRowID = window.bindings[3].id;
  coordinator.configure(window.inputs);
  EXPECT_EQ(coordinator.lastRoad(), KeyBindingOutlineCoordinator::Road::fullReload);
  EXPECT_EQ(window.handledTargets, std::vector<QUuid>{window.bindings[3].id});
  // The expansion mirrors the collapsed set, and no toggle echoed back.
  EXPECT_FALSE(outline.isItemExpanded(coordinator.nodeItem(window.nodeID({kA}))));
  EXPECT_TRUE(outline.isItemExpanded(coordinator.nodeItem(window.nodeID({kD}))));
  EXPECT_TRUE(window.toggles.empty());
}

TEST(OutlineCoordinator, ToggledNodeKeepsItsDistanceFromTheTopClamped) {
  Window window;
  // Three more nodes make eleven rows, or 330 in height, so there is room to scroll before and
  // after the collapse.
  for (int key : {kK, kSemicolon, kSlash}) window.bindings.push_back(makeRow({key}));
  window.inputs.presentation = KeyBindingTreePresentation(window.bindings, {});
  KeyBindingOutlineCoordinator coordinator;
  FakeOutline outline(coordinator);
  coordinator.configure(window.inputs);
  const int rowA = outline.rowForItem(coordinator.nodeItem(window.nodeID({kA})));
  outline.origin = rowA * kRowHeight - 10;  // node A 10 points below the top

  window.inputs.collapsedNodeIDs = {window.nodeID({kA})};
  coordinator.configure(window.inputs);
  ASSERT_EQ(coordinator.lastRoad(), KeyBindingOutlineCoordinator::Road::singleNodeReload);
  // The content shrank below the old offset: clamped to the end.
  const double maximum = outline.documentHeight() - outline.clip;
  // Nine rows are left, 270 in height, so with a clip of 90 the offset can be at most 180. The old
  // offset is kept if it is smaller than that.
  EXPECT_EQ(outline.origin, std::min(maximum, rowA * kRowHeight - 10));

  // With a clip of one row the limit for the eleven rows is 330 - 30 = 300, above any offset used
  // here. No limit interferes, so the distance of 10 must come out exactly.
  outline.clip = 30;
  outline.origin = rowA * kRowHeight - 10;
  window.inputs.collapsedNodeIDs = {};
  coordinator.configure(window.inputs);
  EXPECT_EQ(outline.origin, rowA * kRowHeight - 10);
}

TEST(OutlineCoordinator, SingleToggledNodeIDNeedsExactlyOneDifference) {
  using C = KeyBindingOutlineCoordinator;
  EXPECT_EQ(C::singleToggledNodeID(std::nullopt, {"a"}), std::nullopt);
  // A node that was added and one that was taken away both count as one toggle.
  EXPECT_EQ(C::singleToggledNodeID(QSet<QString>{"a"}, {"a", "b"}), QString("b"));
  EXPECT_EQ(C::singleToggledNodeID(QSet<QString>{"a", "b"}, {"b"}), QString("a"));
  // Both sets have one entry, but a has gone and b has come, which makes two differences.
  // Comparing sizes would not notice this.
  EXPECT_EQ(C::singleToggledNodeID(QSet<QString>{"a"}, {"b"}), std::nullopt);
  EXPECT_EQ(C::singleToggledNodeID(QSet<QString>{"a"}, {"a"}), std::nullopt);
}

TEST(OutlineCoordinator, SelectionCursorAndScrollTargets) {
  Window window;
  KeyBindingOutlineCoordinator coordinator;
  FakeOutline outline(coordinator);
  // Exactly one selected binding, D, gives the coordinator a cursor. It lies in the first section,
  // so only that section shows its leader as selected.
  window.inputs.selectedRowIDs = {window.bindings[2].id};
  coordinator.configure(window.inputs);
  ASSERT_TRUE(coordinator.selectedActionRow());
  EXPECT_EQ(outline.scrolledTo.size(), 2u);  // scrolled, laid out, scrolled again
  EXPECT_TRUE(coordinator.sectionRowModel(*coordinator.rootItems()[0]).isSelectedLeader);
  EXPECT_FALSE(coordinator.sectionRowModel(*coordinator.rootItems()[1]).isSelectedLeader);

  // An unchanged cursor does not pull the user back.
  coordinator.configure(window.inputs);
  EXPECT_EQ(outline.scrolledTo.size(), 2u);

  // With two bindings selected there is no single cursor, so no action row is reported and the
  // section loses its mark.
  window.inputs.selectedRowIDs = {window.bindings[2].id, window.bindings[3].id};
  coordinator.configure(window.inputs);
  EXPECT_FALSE(coordinator.selectedActionRow());
  EXPECT_FALSE(coordinator.sectionRowModel(*coordinator.rootItems()[0]).isSelectedLeader);

  // A target that is not shown stays pending; one inside a collapsed node is
  // reported handled without scrolling.
  window.inputs.scrollTargetRowID = QUuid::createUuid();
  coordinator.configure(window.inputs);
  // The random id belongs to no binding. Reporting it as handled would make the window drop a
  // target that may still appear with later rows.
  EXPECT_TRUE(window.handledTargets.empty());
  window.inputs.collapsedNodeIDs = {window.nodeID({kA})};
  // This binding is A S, whose node is hidden while A is collapsed. The target exists but has no
  // row to scroll to, and leaving it pending would hold it forever.
  window.inputs.scrollTargetRowID = window.bindings[0].id;
  const size_t before = outline.scrolledTo.size();
  coordinator.configure(window.inputs);
  EXPECT_EQ(window.handledTargets, std::vector<QUuid>{window.bindings[0].id});
  EXPECT_EQ(outline.scrolledTo.size(), before);
}

TEST(OutlineCoordinator, SelectRowWithModifiers) {
  Window window;
  KeyBindingOutlineCoordinator coordinator;
  FakeOutline outline(coordinator);
  coordinator.configure(window.inputs);
  const auto& b = window.bindings;  // display order
  // Closes the circle the window normally closes: the reported selection goes back in through
  // configure(). Without that, the next Shift or Control click would work from an old selection.
  auto click = [&](int index, Qt::KeyboardModifiers modifiers) {
    coordinator.selectRow(b[static_cast<size_t>(index)], modifiers);
    window.inputs.selectedRowIDs = window.selections.back();
    coordinator.configure(window.inputs);
    return window.selections.back();
  };

  EXPECT_EQ(click(1, Qt::NoModifier), QSet<QUuid>{b[1].id});
  EXPECT_EQ(coordinator.selectionAnchorID(), b[1].id);
  EXPECT_EQ(click(3, Qt::ShiftModifier), (QSet<QUuid>{b[1].id, b[2].id, b[3].id}));
  EXPECT_EQ(coordinator.selectionAnchorID(), b[1].id);
  // The anchor is still row 1, so the range now runs from 1 back to 0 and replaces the former one;
  // rows 2 and 3 drop out.
  EXPECT_EQ(click(0, Qt::ShiftModifier), (QSet<QUuid>{b[0].id, b[1].id}));
  // Control adds one row without touching the others and moves the anchor there, while the Shift
  // clicks above left it alone.
  EXPECT_EQ(click(4, Qt::ControlModifier), (QSet<QUuid>{b[0].id, b[1].id, b[4].id}));
  EXPECT_EQ(coordinator.selectionAnchorID(), b[4].id);
  EXPECT_EQ(click(2, Qt::NoModifier), QSet<QUuid>{b[2].id});
  // With both modifiers held, the range from the anchor counts: row 2 was clicked last, so rows 2
  // and 3 are selected.
  EXPECT_EQ(click(3, Qt::ShiftModifier | Qt::ControlModifier), (QSet<QUuid>{b[2].id, b[3].id}));
  EXPECT_EQ(click(2, Qt::NoModifier), QSet<QUuid>{b[2].id});
  // A Control click on the only selected row takes it out, and the empty set is reported like any
  // other selection.
  EXPECT_EQ(click(2, Qt::ControlModifier), QSet<QUuid>{});
}

TEST(OutlineCoordinator, ShiftClickWithoutAnchorUsesTheResolverFallback) {
  Window window;
  KeyBindingOutlineCoordinator coordinator;
  FakeOutline outline(coordinator);
  window.inputs.selectedRowIDs = {window.bindings[0].id};
  coordinator.configure(window.inputs);
  // The selection came in through the inputs and not from a click, so there is no anchor yet. The
  // range starts at the selected row 0 and ends at the clicked row 2, which then becomes the
  // anchor.
  coordinator.selectRow(window.bindings[2], Qt::ShiftModifier);
  EXPECT_EQ(window.selections.back(), (QSet<QUuid>{window.bindings[0].id, window.bindings[1].id, window.bindings[2].id}));
  EXPECT_EQ(coordinator.selectionAnchorID(), window.bindings[2].id);
}

TEST(OutlineCoordinator, DisclosureHitsExpansionRequestsAndSections) {
  Window window;
  KeyBindingOutlineCoordinator coordinator;
  FakeOutline outline(coordinator);
  coordinator.configure(window.inputs);
  const OutlineItem* nodeA = coordinator.nodeItem(window.nodeID({kA}));
  const int rowA = outline.rowForItem(nodeA);  // level 1 under its section
  // The cell starts at 18 for level 1, and the box 15 + 18 further in, at 51. It ends at 75 and
  // covers the upper 22 of the row's 30, so the offsets +2 and +3 hit it, while +25 down and -2
  // across miss it.
  const double left = outline.cellFrameOfRow(rowA).left() + 15 + 18;

  // Inside the 24 x 22 box at the node's top left: toggled, editing ended.
  EXPECT_TRUE(coordinator.handleDisclosureClick(QPointF(left + 2, rowA * kRowHeight + 3)));
  EXPECT_EQ(window.toggles, std::vector<QString>{window.nodeID({kA})});
  EXPECT_EQ(outline.endEditings, 1);
  // Below the box (where the node's bindings are drawn) or left of it: not handled.
  EXPECT_FALSE(coordinator.handleDisclosureClick(QPointF(left + 2, rowA * kRowHeight + 25)));
  EXPECT_FALSE(coordinator.handleDisclosureClick(QPointF(left - 2, rowA * kRowHeight + 3)));
  // A node without children is not toggled from the box.
  const int rowD = outline.rowForItem(coordinator.nodeItem(window.nodeID({kD})));
  // D stands at the same level as A, so the point does lie where its box would be; only the lack
  // of children makes the click unhandled.
  EXPECT_FALSE(coordinator.handleDisclosureClick(QPointF(left + 2, rowD * kRowHeight + 3)));
  EXPECT_EQ(window.toggles.size(), 1u);

  // The row itself comes first, then the one above, then the one below, and neighbours outside the
  // list are left out. Row 0 of 1 has none, and -1, a point on no row, gives no candidates.
  EXPECT_EQ(KeyBindingOutlineCoordinator::disclosureCandidateRows(3, 5), (std::vector<int>{3, 2, 4}));
  EXPECT_EQ(KeyBindingOutlineCoordinator::disclosureCandidateRows(0, 1), (std::vector<int>{0}));
  EXPECT_TRUE(KeyBindingOutlineCoordinator::disclosureCandidateRows(-1, 5).empty());
  // The left edge is 10 + 15 = 25, so the negative -2 takes nothing off. In height the box runs
  // from 118 to 140, the lower edge of the cell at 100 + 40, and not from its top as in the clicks
  // above.
  EXPECT_EQ(KeyBindingOutlineCoordinator::disclosureHitBox(QRectF(10, 100, 200, 40), QRectF(0, 100, 300, 40), -2,
                                                           false, 18),
            QRectF(25, 118, 24, 22));

  // Keyboard expansion: sections refuse to collapse; a node asks once, and
  // not when the window already agrees.
  EXPECT_FALSE(coordinator.shouldCollapse(coordinator.rootItems()[0].get()));
  EXPECT_TRUE(coordinator.shouldCollapse(nodeA));
  // One toggle came from the click and one from this collapse.
  EXPECT_EQ(window.toggles.size(), 2u);
  // The window only recorded the requests, so its collapsed set is still empty and A counts as
  // expanded. Expanding it is allowed but asks for nothing.
  EXPECT_TRUE(coordinator.shouldExpand(nodeA));
  EXPECT_EQ(window.toggles.size(), 2u);

  // Without an outline, a disclosure click is not handled.
  coordinator.setSurface(nullptr);
  EXPECT_FALSE(coordinator.toggleDisclosure(rowA));
}

TEST(OutlineCoordinator, CollapsedNodeHasNoChildrenButStaysExpandable) {
  Window window;
  window.inputs.collapsedNodeIDs = {window.nodeID({kA})};
  KeyBindingOutlineCoordinator coordinator;
  // The items are built from the inputs alone, so the questions below have answers before an
  // outline is attached.
  coordinator.configure(window.inputs);  // no outline at all yet
  const OutlineItem* nodeA = coordinator.nodeItem(window.nodeID({kA}));
  EXPECT_TRUE(coordinator.children(nodeA).empty());
  // Whether a node can be opened depends on the node's own children and not on the empty list
  // given for it while collapsed. Otherwise a collapsed node would lose its disclosure arrow and
  // could not be opened again.
  EXPECT_TRUE(KeyBindingOutlineCoordinator::isExpandable(nodeA));
  EXPECT_FALSE(coordinator.nodeRowModel(*nodeA).isExpanded);
  EXPECT_TRUE(KeyBindingOutlineCoordinator::isGroupItem(coordinator.rootItems()[0].get()));
}
