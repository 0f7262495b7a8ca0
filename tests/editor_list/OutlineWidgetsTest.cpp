// The outline on screen: rows kept by id and updated in place, the group
// name's rename, clicks on rows and disclosure boxes, and the action rows.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "editor/EditorTestRows.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/list/KeyBindingTreeView.h"

using namespace editor;
using namespace editor_test;

namespace {

// The window's side of the outline (its Part of the callbacks): collapsed
// set, selection and group names, passed in again after each change.
struct OutlineHost {
  std::vector<FlatKeysAndActionRow> rows;
  std::vector<KeyBindingGroupMetadata> groups;
  KeyBindingOutlineInputs inputs;
  std::vector<std::tuple<LeaderKey, std::vector<int>, QString>> renames;
  std::vector<QString> selectedNodes;
  std::vector<QString> duplicated;
  KeyBindingTreeView view;

  OutlineHost() {
    rows = {makeRow({kA, kS}), makeRow({kA, kB}), makeRow({kD})};
    inputs.canEditKeyBindings = true;
    inputs.toggleNode = [this](const TreeNode& node) {
      if (!inputs.collapsedNodeIDs.remove(node.id())) inputs.collapsedNodeIDs.insert(node.id());
      refresh();
    };
    inputs.selectRows = [this](const QSet<QUuid>& ids) {
      inputs.selectedRowIDs = ids;
      refresh();
    };
    inputs.selectNode = [this](const TreeNode& node) {
      selectedNodes.push_back(node.id());
      inputs.selectedNodeID = node.id();
      refresh();
    };
    inputs.updateGroupName = [this](const LeaderKey& leader, const std::vector<int>& keys, const QString& name) {
      renames.emplace_back(leader, keys, name);
    };
    inputs.duplicateRow = [this](const FlatKeysAndActionRow& row) { duplicated.push_back(row.id.toString()); };
    view.resize(480, 400);
    view.show();
    refresh();
  }
  void refresh() {
    inputs.presentation = KeyBindingTreePresentation(rows, groups);
    view.setInputs(inputs);
  }
  QString nodeA() const { return inputs.presentation.sections.front().nodes.front().id(); }
};

}  // namespace

TEST(KeyBindingTreeView, RowsAreUpdatedInPlaceAndGroupEditsSurviveRefreshes) {
  OutlineHost host;
  KeyBindingTreeNodeRow* row = host.view.nodeRow(host.nodeA());
  ASSERT_TRUE(row);
  KeyBindingTreeGroupNameField* field = row->groupNameField();
  ASSERT_TRUE(field);
  EXPECT_EQ(field->display()->text(), "2 nested shortcuts");

  field->click();
  ASSERT_TRUE(field->state().isEditing());
  EXPECT_EQ(host.selectedNodes, std::vector<QString>{host.nodeA()});
  QCoreApplication::processEvents();  // the focus request runs on the next turn
  QTest::keyClicks(field->editor(), "Apps");

  // Selection, findings and a new name elsewhere: the same widgets, still editing.
  host.inputs.selectedRowIDs = {host.rows[2].id};
  host.refresh();
  host.groups = {KeyBindingGroupMetadata{holdSpace(), {kD}, "Dee"}};
  host.refresh();
  EXPECT_EQ(host.view.nodeRow(host.nodeA()), row);
  EXPECT_EQ(row->groupNameField(), field);
  EXPECT_TRUE(field->state().isEditing());
  EXPECT_EQ(field->editor()->text(), "Apps");

  // Return commits once; the focus loss that follows adds nothing.
  QTest::keyClick(field->editor(), Qt::Key_Return);
  host.view.setFocus();
  field->editor()->clearFocus();
  ASSERT_EQ(host.renames.size(), 1u);
  EXPECT_EQ(std::get<1>(host.renames[0]), (std::vector<int>{kA}));
  EXPECT_EQ(std::get<2>(host.renames[0]), "Apps");
  EXPECT_FALSE(field->state().isEditing());
}

TEST(KeyBindingTreeView, ClickOnABindingEndsARenameFirstThenSelects) {
  OutlineHost host;
  auto* field = host.view.nodeRow(host.nodeA())->groupNameField();
  field->click();
  QApplication::setActiveWindow(&host.view);
  field->editor()->setFocus();
  field->editor()->setText("  Launch  ");
  field->editor()->textEdited("  Launch  ");

  KeyBindingTreeNodeRow* nodeD = host.view.nodeRow(host.inputs.presentation.sections.front().nodes.back().id());
  ASSERT_TRUE(nodeD);
  KeyBindingTreeActionRow* action = nodeD->actionRow(host.rows[2].id);
  ASSERT_TRUE(action);
  QTest::mouseClick(action, Qt::LeftButton, {}, QPoint(action->width() / 2, action->height() - 4));
  ASSERT_EQ(host.renames.size(), 1u);
  EXPECT_EQ(std::get<2>(host.renames[0]), "Launch");
  EXPECT_EQ(host.inputs.selectedRowIDs, QSet<QUuid>{host.rows[2].id});
  EXPECT_TRUE(action->isSelected());
  EXPECT_EQ(nodeD->actionRow(host.rows[2].id), action);
}

// A screen reader meets the outline as a tree of rows that say whether they
// are selected and, while the outline has the focus, which one the keyboard
// is on (that row also wears the focus frame); each row named as it reads.
TEST(KeyBindingTreeView, RowsTellTheirSelectedAndFocusedStates) {
  OutlineHost host;
  host.view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host.view));
  host.view.setFocus();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&host.view)->role(), QAccessible::Tree);
  host.inputs.selectedRowIDs = {host.rows[2].id};
  host.refresh();
  KeyBindingTreeNodeRow* node = host.view.nodeRow(host.nodeA());
  KeyBindingTreeActionRow* action =
      host.view.nodeRow(host.inputs.presentation.sections.front().nodes.back().id())->actionRow(host.rows[2].id);
  ASSERT_TRUE(node && action);
  const auto states = [](QWidget* row) {
    const QAccessible::State state = QAccessible::queryAccessibleInterface(row)->state();
    return std::pair<bool, bool>{state.selected, state.focused};
  };
  QAccessibleInterface* actionInterface = QAccessible::queryAccessibleInterface(action);
  EXPECT_EQ(actionInterface->role(), QAccessible::TreeItem);
  EXPECT_EQ(actionInterface->text(QAccessible::Name),
            ActionListPresentation(host.rows[2].action).kindText + ", hold Space, then D, All applications");
  EXPECT_EQ(states(action), std::make_pair(true, true));
  EXPECT_EQ(states(node), std::make_pair(false, false));
  EXPECT_EQ(host.view.cursorRow(), action);
  EXPECT_TRUE(action->showsFocus());

  // A group node: its row, named by its shortcut so far.
  host.inputs.selectedRowIDs.clear();
  host.inputs.selectedNodeID = host.nodeA();
  host.refresh();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(node)->text(QAccessible::Name), "hold Space, then A");
  EXPECT_EQ(states(node), std::make_pair(true, true));
  EXPECT_EQ(states(action), std::make_pair(false, false));
  EXPECT_TRUE(node->showsFocus());
  EXPECT_FALSE(action->showsFocus());

  // Without the focus the row is selected only, and unframed.
  host.view.clearFocus();
  EXPECT_EQ(states(node), std::make_pair(true, false));
  EXPECT_FALSE(node->showsFocus());
}

TEST(KeyBindingTreeView, ReadOnlyGroupNamesOnlySelectAndContextMenusAreDisabled) {
  OutlineHost host;
  host.inputs.canEditKeyBindings = false;
  host.refresh();
  auto* field = host.view.nodeRow(host.nodeA())->groupNameField();
  field->click();
  EXPECT_FALSE(field->state().isEditing());
  EXPECT_EQ(host.selectedNodes.size(), 1u);
  auto* action = host.view.nodeRow(host.inputs.presentation.sections.front().nodes.back().id())->actionRows().front();
  for (QAction* item : action->contextMenuActions()) EXPECT_FALSE(item->isEnabled());
}

TEST(KeyBindingTreeView, DisclosureBoxTogglesBeforeTheRowSeesTheClick) {
  OutlineHost host;
  KeyBindingTreeNodeRow* row = host.view.nodeRow(host.nodeA());
  ASSERT_TRUE(row->disclosureButton()->isVisible());
  EXPECT_EQ(row->disclosureButton()->toolTip(), "Collapse branch");
  const int rowsBefore = host.view.numberOfRows();
  // The box covers the indicator, the gap and the chip's first points.
  QWidget* target = row->childAt(row->chip()->x() + 2, 6);
  ASSERT_EQ(target, row->disclosureButton());
  QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, 5));
  EXPECT_TRUE(host.inputs.collapsedNodeIDs.contains(host.nodeA()));
  EXPECT_TRUE(host.selectedNodes.empty());
  EXPECT_EQ(host.view.numberOfRows(), rowsBefore - 2);
  EXPECT_EQ(host.view.coordinator().lastRoad(), KeyBindingOutlineCoordinator::Road::singleNodeReload);
  EXPECT_EQ(host.view.nodeRow(host.nodeA()), row);
  EXPECT_EQ(row->disclosureButton()->toolTip(), "Expand branch");

  // Further right on the chip: a plain selection of the node.
  QTest::mouseClick(row->chip(), Qt::LeftButton, {}, QPoint(20, 5));
  EXPECT_EQ(host.selectedNodes, std::vector<QString>{host.nodeA()});
}

// Collapsing or expanding every node at once reloads the whole outline: the
// rows made before show, and tell a screen reader, the state the nodes have now.
TEST(KeyBindingTreeView, DisclosureBoxesFollowCollapseAllAndExpandAll) {
  OutlineHost host;
  host.rows = {makeRow({kA, kS, kD}), makeRow({kA, kS, kB}), makeRow({kA, kB}), makeRow({kD, kS}), makeRow({kD, kB})};
  host.refresh();
  QStringList nodes;
  std::vector<const TreeNode*> stack;
  for (const auto& node : host.inputs.presentation.sections.front().nodes) stack.push_back(&node);
  while (!stack.empty()) {
    const TreeNode* node = stack.back();
    stack.pop_back();
    if (node->children.empty()) continue;
    nodes << node->id();
    for (const auto& child : node->children) stack.push_back(&child);
  }
  ASSERT_EQ(nodes.size(), 3);
  const auto disclosures = [&](const QString& word) {
    QStringList wrong;
    for (const QString& id : nodes) {
      const KeyBindingTreeNodeRow* row = host.view.nodeRow(id);
      if (!row || !row->isVisible()) continue;
      const QToolButton* box = row->disclosureButton();
      if (box->toolTip() != word + " branch" || !box->accessibleName().startsWith(word + " ")) {
        wrong << box->accessibleName();
      }
    }
    return wrong;
  };
  ASSERT_EQ(disclosures("Collapse"), QStringList());

  for (const QString& id : nodes) host.inputs.collapsedNodeIDs.insert(id);
  host.refresh();
  EXPECT_EQ(host.view.coordinator().lastRoad(), KeyBindingOutlineCoordinator::Road::fullReload);
  EXPECT_EQ(disclosures("Expand"), QStringList()) << "collapse all";

  host.inputs.collapsedNodeIDs.clear();
  host.refresh();
  EXPECT_EQ(disclosures("Collapse"), QStringList()) << "expand all";
  int shown = 0;
  for (const QString& id : nodes) shown += host.view.nodeRow(id) && host.view.nodeRow(id)->isVisible();
  EXPECT_EQ(shown, 3);
}

TEST(KeyBindingTreeView, ManyRowsMakeWidgetsOnlyForWhatIsVisible) {
  OutlineHost host;
  host.rows.clear();
  for (int key = 0; key < 50; ++key) {
    for (int second = 0; second < 20; ++second) host.rows.push_back(makeRow({key, second}));
  }
  host.refresh();
  EXPECT_GT(host.view.numberOfRows(), 1000);
  EXPECT_LT(host.view.rowWidgetCount(), 60);
  host.view.verticalScrollBar()->setValue(host.view.verticalScrollBar()->maximum() / 2);
  EXPECT_LT(host.view.rowWidgetCount(), 160);
  ASSERT_TRUE(host.view.pinnedHeader()->isVisible());
  EXPECT_EQ(host.view.pinnedHeader()->model().title, host.inputs.presentation.sections.front().title());
}
