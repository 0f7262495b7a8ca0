// The list table, its findings popovers, the badges and the empty states,
// offscreen, driven the way the window hosts them.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTemporaryDir>
#include <QTest>

#include "editor/EditorTestRows.h"
#include "editor/KeyBindingDerivations.h"
#include "editor/list/CustomizableKeyBindingsTable.h"
#include "editor/list/EmptyKeyBindingsView.h"
#include "editor/list/NoKeyBindingFilterResultsView.h"
#include "platform/FileUserDefaults.h"

using namespace editor;
using namespace editor_test;

namespace {

// The window's side of the table: it keeps rows, selection and sort order,
// sorts the rows and passes everything in again after each change.
struct TableHost {
  // Kept in the order the test gave and never sorted here, so host.rows[i] stays the same binding
  // while its place in the table changes. Table rows are looked up with rowOf().
  std::vector<FlatKeysAndActionRow> rows;
  KeyBindingsTableInputs inputs;
  std::vector<std::pair<ShortcutConflictAction, QUuid>> shown;
  // Runs parallel to shown: one entry for each conflict action, taken inside the handler, true if
  // a conflict popover was still open at that moment.
  std::vector<bool> popoverOpenWhenShown;
  std::unique_ptr<CustomizableKeyBindingsTable> table;

  // The callbacks hold this, so a host must stay where it was built; moving one would leave them
  // writing into the old object.
  explicit TableHost(platform::UserDefaults* defaults = nullptr) {
    KeyBindingsTableCallbacks callbacks;
    // The selection is only stored. Nothing else in the inputs depends on it, so unlike the two
    // callbacks below it needs no refresh(), and a test sees exactly what the table reported.
    callbacks.selectedRowIDsChanged = [this](const QSet<QUuid>& ids) { inputs.selectedRowIDs = ids; };
    callbacks.sortOrderChanged = [this](const std::vector<KeyBindingSortDescriptor>& order) {
      inputs.sortOrder = order;
      refresh();
    };
    // The row is found by id and changed in the host's own copy; the table shows the new state
    // only because refresh() passes the rows in again. An id that is not in rows changes nothing.
    callbacks.setEnabled = [this](const FlatKeysAndActionRow& row, bool enabled) {
      for (auto& r : rows) {
        if (r.id == row.id) r.enabled = enabled;
      }
      refresh();
    };
    // The table member is read when the handler runs, not when the lambda is made, so the lambda
    // can be built before the table exists.
    callbacks.shortcutConflictActionHandler = [this](ShortcutConflictAction action, const FlatKeysAndActionRow& row) {
      popoverOpenWhenShown.push_back(table->conflictPopoverRowID().has_value());
      shown.emplace_back(action, row.id);
    };
    table = std::make_unique<CustomizableKeyBindingsTable>(defaults, callbacks);
    table->resize(700, 300);
  }
  // Derives everything from rows and overwrites only the rows and the three maps of findings.
  // Selection, sort order and canEditKeyBindings stay as they are in inputs, so a test sets one of
  // those first and then calls this to hand it over.
  void refresh() {
    const auto derived = KeyBindingDerivations::make(rows, QString(), inputs.sortOrder, std::nullopt, {}, QString());
    // filteredRows is optional: where the derivation gives none, the table gets the rows in the
    // host's own order.
    inputs.rows = derived.filteredRows.value_or(rows);
    inputs.conflictsByRowID = derived.conflictsByRowID;
    inputs.holdLeaderTapBehaviorConflictsByRowID = derived.holdLeaderTapBehaviorConflictsByRowID;
    inputs.prefixActionEffectsByRowID = derived.prefixActionEffectsByRowID;
    table->setInputs(inputs);
  }
  QPoint centre(const QRect& zone) const { return zone.center(); }
  // The zones come from the table's own delegate for the cell's present rectangle, in viewport
  // coordinates, the same ones clickAt() and toolTipAt() are given here. A changed order or layout
  // makes them stale, so tests ask again after a refresh.
  KeyBindingCellZones zones(int row, int column) const {
    const QModelIndex index = table->model()->index(row, column);
    return table->tableDelegate()->zones(table->visualRect(index), index, table.get());
  }
  int rowOf(const QUuid& id) const { return table->tableModel()->indexOf(id); }
};

}  // namespace

// A table made while the window has a selection (the list of other bindings
// that a scope shows) reports nothing until the user selects in it: the
// toolkit's empty selection of a new table is no choice.
TEST(KeyBindingsTable, ANewTableReportsNoSelectionOfItsOwn) {
  int reports = 0;
  KeyBindingsTableCallbacks callbacks;
  callbacks.selectedRowIDsChanged = [&](const QSet<QUuid>&) { ++reports; };
  CustomizableKeyBindingsTable table(nullptr, callbacks);
  KeyBindingsTableInputs inputs;
  inputs.rows = {makeRow({kA}), makeRow({kB})};
  // The random id matches neither row, so this table has nothing to select for it. Reporting that
  // empty result would wipe the choice the window made elsewhere.
  inputs.selectedRowIDs = {QUuid::createUuid()};  // a row of another table
  table.setInputs(inputs);
  // Showing comes before the count is checked, so a selection made on first display would be
  // caught as well as one made by setInputs().
  table.show();
  EXPECT_EQ(reports, 0);
  // The counter must also move for a real choice; otherwise a table that never reports would pass.
  table.selectRow(1);
  EXPECT_EQ(reports, 1);
}

// Two hosts use the same folder one after the other. The inner block destroys the first table and
// its defaults before the second pair is made, so the layout checked below can only come from what
// was stored.
TEST(KeyBindingsTable, ColumnOrderAndWidthsSurviveARestartWithinLimits) {
  QTemporaryDir folder;
  {
    platform::FileUserDefaults defaults(folder.path(), "name.tirl.Orvane");
    TableHost host(&defaults);
    QHeaderView* header = host.table->horizontalHeader();
    EXPECT_EQ(header->sectionSize(4), 56);
    // moveSection() takes visual positions, while sectionSize() and resizeSection() take logical
    // ones. The column therefore stays number 4 below although it now stands first.
    header->moveSection(header->visualIndex(4), 0);  // "Enabled" first
    header->resizeSection(2, 300);                   // wider "Target"
    // Column 4 is held between 42 and 72: a request for 10 gives 42 and one for 500 gives 72.
    // Column 0 has a lower limit of its own, so 5 becomes 71.
    header->resizeSection(4, 10);
    EXPECT_EQ(header->sectionSize(4), 42);
    header->resizeSection(4, 500);
    EXPECT_EQ(header->sectionSize(4), 72);
    header->resizeSection(0, 5);
    EXPECT_EQ(header->sectionSize(0), 71);
  }
  platform::FileUserDefaults defaults(folder.path(), "name.tirl.Orvane");
  TableHost host(&defaults);
  const auto customization = host.table->columnCustomization();
  // The entries follow the visual order, so the moved column comes first. Its width is the limited
  // 72, not the 500 that was asked for.
  EXPECT_EQ(customization.entries.front(), (KeyBindingsTableColumnCustomization::Entry{"status", 72}));
  EXPECT_EQ(host.table->horizontalHeader()->sectionSize(2), 300);
  EXPECT_EQ(host.table->horizontalHeader()->contextMenuPolicy(), Qt::NoContextMenu);

  // Unreadable stored data gives the default layout.
  defaults.setValue(KeyBindingsTableColumnCustomization::kUserDefaultsKey, QByteArray("{broken"));
  // A new host is needed because the earlier one had already taken its layout before the stored
  // value was broken.
  TableHost fresh(&defaults);
  EXPECT_EQ(fresh.table->columnCustomization(), KeyBindingsTableColumnCustomization::defaults());
}

// Every column's title shows whole at the column's default width ("Scope" read "Scop").
TEST(KeyBindingsTable, EveryColumnTitleFitsItsDefaultWidth) {
  TableHost host;
  QHeaderView* header = host.table->horizontalHeader();
  // The style leaves this margin on both sides of a title, hence the factor 2. Margin and text
  // width both come from the live header, so the check follows the style and font the test runs
  // with.
  const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  for (const auto& column : KeyBindingsTableColumn::all()) {
    // An expectation rather than an assertion: one run goes through all the columns and names each
    // one that is too narrow.
    EXPECT_LE(header->fontMetrics().horizontalAdvance(column.title) + margins, column.idealWidth)
        << column.title.toStdString();
  }
}

// The sorted column draws its arrow beside its title. The list of other
// active bindings keeps the default widths and opens sorted by "Shortcut",
// which read "Shortcu" there in the desktop's 10 pt font.
TEST(KeyBindingsTable, OpeningSortColumnTitleFitsBesideItsArrowAtTheDefaultWidth) {
  TableHost host;
  QFont font = host.table->font();
  font.setPointSizeF(10);
  host.table->setFont(font);
  host.rows = {makeRow({kA})};
  using Descriptor = KeyBindingSortDescriptor;
  // The order is handed in through the inputs instead of by a header click, as for a table that
  // opens already sorted.
  host.inputs.sortOrder = {Descriptor{Descriptor::Column::trigger, true, Descriptor::Comparison::plain}};
  host.refresh();
  QHeaderView* header = host.table->horizontalHeader();
  // The column is taken from the header's own indicator, and the title check below makes sure that
  // the trigger descriptor was mapped to "Shortcut" before its width is measured.
  const int sorted = header->sortIndicatorSection();
  const QString title = header->model()->headerData(sorted, Qt::Horizontal).toString();
  ASSERT_EQ(title, "Shortcut");
  // The label's rectangle is asked of the style, with the option filled in by hand. The arrow must
  // be set in it: a style takes the arrow's room off the label only when the option has a sort
  // indicator, so without one the check would say nothing about the two side by side.
  QStyleOptionHeader option;
  option.initFrom(header);
  option.state |= QStyle::State_Horizontal;
  option.orientation = Qt::Horizontal;
  option.section = sorted;
  option.text = title;
  option.sortIndicator = QStyleOptionHeader::SortDown;
  // The section's real width goes in here, so the comparison is with the space this column has now
  // and not with an ideal value.
  option.rect = QRect(0, 0, header->sectionSize(sorted), header->sizeHint().height());
  const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
  EXPECT_LE(header->fontMetrics().horizontalAdvance(title), label.width());
}

TEST(KeyBindingsTable, HeaderClicksSendTheSortOrderAndTheHostSorts) {
  TableHost host;
  // The Tap row comes first in host.rows but second in the table, so the opening order already
  // shows that the host sorts before it passes rows in.
  const auto tap = makeRow({kA}, tapCommand());
  const auto hold = makeRow({kB});
  host.rows = {tap, hold};
  host.refresh();
  host.table->show();
  ASSERT_EQ(host.table->tableModel()->row(0).id, hold.id);  // "hold …" before "Tap …"

  // The click goes to the header's viewport, where an item view takes its mouse events. Ten pixels
  // in from the left edge of the section keeps it away from the border, where a press would start
  // a resize.
  auto clickHeader = [&](int logical) {
    QHeaderView* header = host.table->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(logical) + 10, header->height() / 2));
  };
  clickHeader(0);
  // The table already stands sorted by trigger, so a click on that same column turns the direction
  // round and the two rows change places.
  EXPECT_EQ(host.inputs.sortOrder.front(), (KeyBindingSortDescriptor{KeyBindingSortDescriptor::Column::trigger, false}));
  EXPECT_EQ(host.table->tableModel()->row(0).id, tap.id);
  clickHeader(4);
  // A click on another column puts that column in front and keeps the former one behind it, giving
  // two descriptors: enabled first, then trigger to order rows that are equal.
  ASSERT_EQ(host.inputs.sortOrder.size(), 2u);
  EXPECT_EQ(host.inputs.sortOrder.front(), (KeyBindingSortDescriptor{KeyBindingSortDescriptor::Column::enabled, true}));
}

TEST(KeyBindingsTable, SelectionGoesBothWays) {
  TableHost host;
  host.rows = {makeRow({kA}), makeRow({kB}), makeRow({kS})};
  host.refresh();
  host.table->selectRow(1);
  // The expected id is read from the table model, because row 1 of the table need not be
  // host.rows[1] once the rows are sorted.
  EXPECT_EQ(host.inputs.selectedRowIDs, QSet<QUuid>{host.table->tableModel()->row(1).id});
  host.inputs.selectedRowIDs = {host.rows[0].id, host.rows[2].id};
  host.table->setInputs(host.inputs);
  EXPECT_EQ(host.table->selectionModel()->selectedRows().size(), 2);
  // Taking over the window's selection must not report a smaller one back. Had the table reported
  // each step while selecting two rows, the host could be left with one id.
  EXPECT_EQ(host.inputs.selectedRowIDs.size(), 2);
  EXPECT_EQ(host.table->selectionMode(), QAbstractItemView::ExtendedSelection);
}

// A selection the window makes (a saved new binding, a duplicate, a paste,
// an undo, a filter) takes the current row with it: Space acts on the row
// that shows selected. Tab leaves the table for the next control.
TEST(KeyBindingsTable, TheCurrentRowFollowsTheWindowsSelectionAndTabLeaves) {
  TableHost host;
  host.rows = {makeRow({kA}), makeRow({kB}), makeRow({kS})};
  host.refresh();
  QWidget window;
  auto* before = new QPushButton("Before", &window);
  // The table is given to the window between the two buttons, which puts it between them in the
  // focus chain; the Tab checks at the end depend on this order.
  host.table->setParent(&window);
  auto* after = new QPushButton("After", &window);
  // Both the unique_ptr and the parent window would delete the table. The guard is declared after
  // the window and so runs before the window is destroyed, which leaves the unique_ptr as the only
  // owner, also when an assertion returns early.
  const auto release = qScopeGuard([&] { host.table->setParent(nullptr); });
  window.resize(700, 400);
  host.table->setGeometry(0, 40, 700, 300);
  after->move(0, 350);
  window.show();
  window.activateWindow();
  // Keyboard focus is only real in an active window, so without this wait the hasFocus() checks
  // below could fail for reasons outside the table.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  host.table->setFocus();
  host.table->setCurrentIndex(host.table->model()->index(0, 2));

  // The two picks make the current row move twice, and the last one leaves host.rows[1] current.
  // That is the one row Space may flip below, giving true, false, true.
  for (int pick : {2, 1}) {
    host.inputs.selectedRowIDs = {host.rows[static_cast<size_t>(pick)].id};
    host.refresh();
    EXPECT_EQ(host.table->currentIndex().row(), host.rowOf(host.rows[static_cast<size_t>(pick)].id));
  }
  QTest::keyClick(host.table.get(), Qt::Key_Space);
  EXPECT_EQ((std::vector<bool>{host.rows[0].enabled, host.rows[1].enabled, host.rows[2].enabled}),
            (std::vector<bool>{true, false, true}));
  // Several rows: the first of them; a current row among them stays.
  host.inputs.selectedRowIDs = {host.rows[0].id, host.rows[2].id};
  host.refresh();
  // The current row was host.rows[1], which is not in the new selection, so it has to move, and it
  // moves to the first selected row.
  EXPECT_EQ(host.table->currentIndex().row(), host.rowOf(host.rows[0].id));
  host.table->setCurrentIndex(host.table->model()->index(host.rowOf(host.rows[2].id), 1));
  // setCurrentIndex() also selects that row alone, and the host stores this through its callback.
  // The pair has to be set again before the refresh, or only one row would be selected.
  host.inputs.selectedRowIDs = {host.rows[0].id, host.rows[2].id};
  host.refresh();
  EXPECT_EQ(host.table->currentIndex().row(), host.rowOf(host.rows[2].id));

  QTest::keyClick(host.table.get(), Qt::Key_Tab);
  EXPECT_TRUE(after->hasFocus());
  host.table->setFocus();
  // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, so the test sends that key and
  // not Key_Tab.
  QTest::keyClick(host.table.get(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(before->hasFocus());
}

TEST(KeyBindingsTable, EnabledToggleWritesOnlyWhenEditable) {
  TableHost host;
  host.rows = {makeRow({kA})};
  host.refresh();
  host.table->show();
  // The hit area is taken from the delegate instead of a fixed position, so the test holds when
  // the switch is drawn elsewhere in its cell.
  host.table->clickAt(host.zones(0, 4).toggle.center());
  EXPECT_FALSE(host.rows[0].enabled);
  EXPECT_EQ(host.table->model()->index(0, 4).data(Qt::AccessibleDescriptionRole), "Off");
  // Read by key names, without the key code the Trigger column sorts by.
  EXPECT_EQ(host.table->model()->index(0, 4).data(Qt::AccessibleTextRole).toString(), "Enabled for hold Space, then A");
  host.inputs.canEditKeyBindings = false;
  host.refresh();
  // The row is off at this point. A click that still wrote would turn it on, so finding it off
  // afterwards proves that nothing was written.
  host.table->clickAt(host.zones(0, 4).toggle.center());
  EXPECT_FALSE(host.rows[0].enabled);
}

TEST(KeyBindingsTable, ShortcutCellShowsBadgesInOrderAndItsPopoverClosesBeforeShowing) {
  TableHost host;
  // The keys decide who gets which badge. branch has {A}, the beginning of {A, B}, which gives
  // longer and twin a prefix badge; longer and twin have the same keys and so conflict with each
  // other; plain has {S} and shares nothing with the rest.
  const auto branch = makeRow({kA}, holdSpace(), allApps(), true, -1);
  const auto longer = makeRow({kA, kB});
  const auto twin = makeRow({kA, kB});
  const auto plain = makeRow({kS});
  host.rows = {branch, longer, twin, plain};
  host.refresh();
  host.table->show();

  const auto plainZones = host.zones(host.rowOf(plain.id), 0);
  EXPECT_TRUE(plainZones.prefixBadge.isNull());
  EXPECT_TRUE(plainZones.conflictButton.isNull());
  const auto zones = host.zones(host.rowOf(longer.id), 0);
  ASSERT_FALSE(zones.prefixBadge.isNull());
  ASSERT_FALSE(zones.conflictButton.isNull());
  // From left to right the cell holds the prefix badge, the conflict button and then the capsule
  // with the keys.
  EXPECT_LT(zones.prefixBadge.left(), zones.conflictButton.left());
  EXPECT_LT(zones.conflictButton.right(), zones.capsule.left());
  EXPECT_FALSE(host.table->toolTipAt(zones.conflictButton.center()).isEmpty());
  EXPECT_TRUE(host.table->toolTipAt(zones.capsule.center()).startsWith("Hold Space and press"));
  EXPECT_EQ(host.table->model()->index(host.rowOf(longer.id), 0).data(Qt::AccessibleDescriptionRole),
            "1 blocking shortcut conflict");

  host.table->clickAt(zones.conflictButton.center());
  ASSERT_TRUE(host.table->conflictPopover());
  EXPECT_EQ(host.table->conflictPopoverRowID(), longer.id);
  auto* heading = host.table->conflictPopover()->findChild<QLabel*>("findings-heading");
  ASSERT_TRUE(heading);
  EXPECT_EQ(heading->text(), "1 shortcut issues");
  // The table's popover has no button for recording again. The same kind of card does show one
  // when it is built for that, as FindingCards checks.
  EXPECT_FALSE(host.table->conflictPopover()->findChild<QPushButton*>("finding-record-again"));
  auto* show = host.table->conflictPopover()->findChild<QPushButton*>("finding-show");
  ASSERT_TRUE(show);
  EXPECT_EQ(show->text(), "Discard and Show Conflict");
  show->click();
  ASSERT_EQ(host.shown.size(), 1u);
  // What is handed on is the other side of the conflict, twin, and not longer, whose popover was
  // open: the window needs to know where to go.
  EXPECT_EQ(host.shown[0].second, twin.id);
  EXPECT_EQ(host.popoverOpenWhenShown, std::vector<bool>{false});

  // Read-only bindings keep badges and popovers working.
  host.inputs.canEditKeyBindings = false;
  host.refresh();
  // The same click as before, now with editing off. Looking at a finding changes no binding, so it
  // stays possible where the toggle is locked.
  host.table->clickAt(host.zones(host.rowOf(longer.id), 0).conflictButton.center());
  EXPECT_TRUE(host.table->conflictPopoverRowID());
  // A second press on the same button closes it.
  host.table->clickAt(host.zones(host.rowOf(longer.id), 0).conflictButton.center());
  EXPECT_FALSE(host.table->conflictPopoverRowID());
}

TEST(KeyBindingsTable, CellControlsAnswerTheKeyboardAndTheAccessibleCheckState) {
  TableHost host;
  const auto branch = makeRow({kA}, holdSpace(), allApps(), true, -1);
  const auto longer = makeRow({kA, kB});
  const auto twin = makeRow({kA, kB});
  const auto plain = makeRow({kS});
  // {A, S} begins with branch's {A} but equals no other row's keys, so this row has a prefix badge
  // and no conflict: the case in which the Menu key has to fall back to the prefix popover.
  const auto extension = makeRow({kA, kS});
  host.rows = {branch, longer, twin, plain, extension};
  host.refresh();
  host.table->show();
  // The current cell is put in column 2, which holds neither the toggle nor the badges. The keys
  // must therefore act on the whole row and not just on the cell that has the control.
  const auto select = [&](const QUuid& id) {
    host.table->setCurrentIndex(host.table->model()->index(host.rowOf(id), 2));
  };

  // Space flips the Enabled toggle of the current row; the cell reads as checked or not.
  select(plain.id);
  const QModelIndex status = host.table->model()->index(host.rowOf(plain.id), 4);
  EXPECT_EQ(status.data(Qt::CheckStateRole).toInt(), Qt::Checked);
  QTest::keyClick(host.table.get(), Qt::Key_Space);
  EXPECT_FALSE(host.rows[3].enabled);
  // The index is fetched anew because the toggle went through the host, which passed all the rows
  // in again.
  EXPECT_EQ(host.table->model()->index(host.rowOf(plain.id), 4).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  // A screen reader's toggle writes through the same road.
  EXPECT_TRUE(host.table->model()->setData(host.table->model()->index(host.rowOf(plain.id), 4), Qt::Checked,
                                           Qt::CheckStateRole));
  // host.rows is the window's copy, so this shows that setData() went out through the setEnabled
  // callback and did not just change the model.
  EXPECT_TRUE(host.rows[3].enabled);

  // The Menu key opens the row's conflicts, and for a row with only a prefix
  // badge what the prefix's action does; a row without badges opens nothing.
  select(longer.id);
  QTest::keyClick(host.table.get(), Qt::Key_Menu);
  EXPECT_EQ(host.table->conflictPopoverRowID(), longer.id);
  QTest::keyClick(host.table.get(), Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_FALSE(host.table->conflictPopoverRowID()) << "the same key closes it";
  select(extension.id);
  // The return value tells whether the key opened something. It is true here while
  // conflictPopoverRowID() stays empty, because the popover that opened belongs to the prefix
  // badge.
  EXPECT_TRUE(host.table->activateCellFromKeyboard(Qt::Key_Menu));
  EXPECT_FALSE(host.table->conflictPopoverRowID());
  select(plain.id);
  EXPECT_FALSE(host.table->activateCellFromKeyboard(Qt::Key_Menu));

  // Read-only bindings: Space changes nothing and the cell is not checkable.
  host.inputs.canEditKeyBindings = false;
  host.refresh();
  select(plain.id);
  QTest::keyClick(host.table.get(), Qt::Key_Space);
  EXPECT_TRUE(host.rows[3].enabled);
  // The flag matters as well as the refused write: it is how assistive tools learn that the cell
  // cannot be toggled.
  EXPECT_FALSE(host.table->model()->flags(host.table->model()->index(0, 4)) & Qt::ItemIsUserCheckable);
  EXPECT_FALSE(host.table->model()->setData(host.table->model()->index(host.rowOf(plain.id), 4), Qt::Unchecked,
                                            Qt::CheckStateRole));
  EXPECT_TRUE(host.rows[3].enabled);
}

TEST(KeyBindingsTable, HtmlDescriptionsPaintAsRichTextInTheTargetCell) {
  TableHost host;
  // bold and plain have the same letters and differ only in the tags, so a difference between the
  // two pictures comes from the weight of the text. Tags painted literally would differ too; the
  // spoken text below is checked separately.
  auto bold = rowWith(Action::Kind::Sleep{}, QStringLiteral("<b>WWWW</b>"));
  auto plain = rowWith(Action::Kind::Sleep{}, QStringLiteral("WWWW"));
  auto markupLike = rowWith(Action::Kind::Sleep{}, QStringLiteral("a <table> b"));
  plain.keys = {kS};
  markupLike.keys = {kD};
  host.rows = {bold, plain, markupLike};
  host.refresh();
  host.table->show();
  // The picture is cut from the viewport because visualRect() is given in viewport coordinates.
  const auto cell = [&](const QUuid& id) {
    const QModelIndex index = host.table->model()->index(host.rowOf(id), 2);
    const QRect rect = host.table->visualRect(index);
    // Only the label: the same place and size in both rows.
    return host.table->viewport()->grab(rect).toImage();
  };
  EXPECT_NE(cell(bold.id), cell(plain.id)) << "the bold description painted as plain text";
  // The screen reader reads the text without its markup.
  EXPECT_EQ(host.table->model()->index(host.rowOf(bold.id), 2).data(Qt::AccessibleTextRole).toString(), "WWWW");
  // A tag outside the list stays as typed.
  EXPECT_EQ(host.table->model()->index(host.rowOf(markupLike.id), 2).data(Qt::AccessibleTextRole).toString(),
            "a <table> b");
}

// An Open App row whose target cell shows the hide-app or switch-back icon
// paints its whole label where the column has room for it: the same pixels
// as the same label without the icon.
TEST(KeyBindingsTable, AnAccessoryIconCutsTheLabelOnlyWhereTheColumnIsTooNarrow) {
  TableHost host;
  host.table->show();
  // The table is given a single row for each picture, so both rows are painted as row 0 in the
  // same place and their pixels can be compared directly.
  const auto labelPixels = [&](const FlatKeysAndActionRow& row, const QRect& zone) {
    host.rows = {row};
    host.refresh();
    return host.table->viewport()->grab(zone).toImage();
  };
  // Eight labels of different lengths with each of the two icons make sixteen cases; the trace
  // names the label in a failure.
  for (const QString& label : {QStringLiteral("My Vim"), QStringLiteral("Terminal"), QStringLiteral("Files"),
                               QStringLiteral("Calculator"), QStringLiteral("Text Editor"), QStringLiteral("Mail"),
                               QStringLiteral("Web Browser"), QStringLiteral("Notes")}) {
    SCOPED_TRACE(label.toStdString());
    for (const bool switchBack : {false, true}) {
      Action::Kind::OpenApp open{QStringLiteral("/usr/bin/true"), false, std::nullopt, std::nullopt};
      // Built before either flag is set on open, so the two rows have the same action and label
      // apart from the flag that brings the icon.
      const auto plain = rowWith(open, label);
      if (switchBack) {
        open.switchToPreviousApp = true;
      } else {
        open.hideAppIfRunning = true;
      }
      const auto withIcon = rowWith(open, label);
      host.rows = {withIcon};
      host.refresh();
      // The zones are measured with the icon present and then used for both pictures; the label's
      // own zone without an icon might be wider and would not compare.
      const KeyBindingCellZones zones = host.zones(0, 2);
      ASSERT_FALSE(zones.targetAccessory.isNull());
      // The premise of the test: the icon has to end before the cell does. In a narrower column a
      // shortened label would be right and the comparison below would mean nothing.
      ASSERT_LT(zones.targetAccessory.right(), host.table->visualRect(host.table->model()->index(0, 2)).right())
          << "the column is too narrow for the case";
      // The label's zone and a little past it, where an ellipsis or the last letters are painted.
      const QRect zone = zones.targetLabel.adjusted(0, 0, 3, 0);
      EXPECT_TRUE(labelPixels(withIcon, zone) == labelPixels(plain, zone)) << "the label was cut";
    }
  }
}

TEST(FindingBadges, ReflectTheirFindingsAndCloseBeforeHandingOn) {
  std::vector<QUuid> handled;
  // Starts as true, so the check for false also fails if the handler never runs.
  bool openWhenHandled = true;
  const auto other = makeRow({kA}, holdSpace(), allApps(), false);
  // The handler has to ask the badge whether it is open, but is made while the badge is still
  // being constructed. The pointer is filled in right afterwards, before any click can call the
  // handler.
  KeyBindingConflictBadge* badgePtr = nullptr;
  KeyBindingConflictBadge badge(makeRow({kA}), {ShortcutConflict{ShortcutConflict::Kind::exact, other}}, {},
                                [&](ShortcutConflictAction, const FlatKeysAndActionRow& row) {
                                  openWhenHandled = badgePtr->isPopoverPresented();
                                  handled.push_back(row.id);
                                });
  badgePtr = &badge;
  // The other binding is disabled, which makes the finding a warning. The same finding with the
  // binding enabled is blocking, as the second half shows.
  EXPECT_EQ(badge.property("severity").toString(), "warning");
  EXPECT_EQ(badge.accessibleName(), "1 disabled shortcut conflict");
  badge.show();
  badge.click();
  ASSERT_TRUE(badge.isPopoverPresented());
  auto* show = badge.popover()->findChild<QPushButton*>("finding-show");
  ASSERT_TRUE(show);
  EXPECT_EQ(show->text(), "Show Conflict");
  show->click();
  EXPECT_EQ(handled, std::vector<QUuid>{other.id});
  EXPECT_FALSE(openWhenHandled);

  auto enabled = other;
  enabled.enabled = true;
  // New findings on the existing badge must update both the severity and the spoken name; the
  // conflicting row differs from the first one only in being enabled.
  badge.setFindings({ShortcutConflict{ShortcutConflict::Kind::exact, enabled}}, {});
  EXPECT_EQ(badge.property("severity").toString(), "blocking");
  EXPECT_EQ(badge.accessibleName(), "1 blocking shortcut conflict");

  std::vector<QUuid> prefixHandled;
  // The same arrangement as for the conflict badge: a pointer set after construction and a flag
  // that starts on the failing value.
  KeyBindingPrefixActionBadge* prefixPtr = nullptr;
  bool prefixOpen = true;
  KeyBindingPrefixActionBadge prefix({ShortcutPrefixActionEffect{other}}, "key-binding-prefix-action-badge-X",
                                     [&](const FlatKeysAndActionRow& row) {
                                       prefixOpen = prefixPtr->isPopoverPresented();
                                       prefixHandled.push_back(row.id);
                                     });
  prefixPtr = &prefix;
  EXPECT_EQ(prefix.accessibleName(), "1 prefix action");
  prefix.show();
  prefix.click();
  ASSERT_TRUE(prefix.isPopoverPresented());
  EXPECT_EQ(prefix.popover()->findChild<QLabel*>("findings-heading")->text(), "Prefix Action");
  auto* arrow = prefix.popover()->findChild<QToolButton*>("key-binding-prefix-action-show-button");
  ASSERT_TRUE(arrow);
  arrow->click();
  EXPECT_EQ(prefixHandled, std::vector<QUuid>{other.id});
  EXPECT_FALSE(prefixOpen);
}

TEST(FindingCards, ResolutionLineOnlyWithoutButtons) {
  const ShortcutConflict conflict{ShortcutConflict::Kind::exact, makeRow({kA})};
  int recorded = 0;
  // With true and a handler the card offers recording again. That button is the way to resolve the
  // conflict, so the line of text about it is left out.
  ShortcutConflictRowView withButtons(conflict, true, [&] { ++recorded; }, {});
  EXPECT_FALSE(withButtons.findChild<QLabel*>("finding-resolution"));
  auto* again = withButtons.findChild<QPushButton*>("finding-record-again");
  ASSERT_TRUE(again);
  again->click();
  EXPECT_EQ(recorded, 1);
  // The handler is given here too, but the flag is false, so it is the flag that decides. With no
  // show handler either, no button remains and the text takes its place.
  ShortcutConflictRowView without(conflict, false, [&] { ++recorded; }, {});
  EXPECT_TRUE(without.findChild<QLabel*>("finding-resolution"));
  EXPECT_FALSE(without.findChild<QPushButton*>());
}

TEST(EmptyStates, ButtonsFollowEditingAndTheClearTitle) {
  int added = 0;
  EmptyKeyBindingsView empty([&] { ++added; }, [] {}, true);
  empty.findChild<QPushButton*>("key-bindings-empty-add")->click();
  EXPECT_EQ(added, 1);
  // In a read-only list the buttons stay in place but are disabled, so both are still found by
  // name.
  EmptyKeyBindingsView readOnly([] {}, [] {}, false);
  EXPECT_FALSE(readOnly.findChild<QPushButton*>("key-bindings-empty-add")->isEnabled());
  EXPECT_FALSE(readOnly.findChild<QPushButton*>("key-bindings-empty-import")->isEnabled());

  int cleared = 0;
  // The title decides whether there is a clear button. Below it is nullopt, and no button appears
  // although a handler is passed.
  NoKeyBindingFilterResultsView withClear("No matching key bindings", "m", QString("Clear Quick Filter"), [&] { ++cleared; });
  withClear.findChild<QPushButton*>("key-bindings-clear-filter")->click();
  EXPECT_EQ(cleared, 1);
  NoKeyBindingFilterResultsView without("No key bindings in this App Scope", "m", std::nullopt, [] {});
  EXPECT_FALSE(without.findChild<QPushButton*>());
}
