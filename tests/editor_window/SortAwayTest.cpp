// A new sort order over many rows, worked out on another thread: the lists
// keep the old order until the new one is swapped in, a newer request or an
// edit supersedes a pending one, and closing the window ends it.
#include "EditorWindowFixture.h"
#include "editor/EditorTestRows.h"

using namespace editor_test;
using namespace editor_window_test;
using editor::KeyBindingDerivations;
using editor::KeyBindingSortDescriptor;

namespace {

using Order = std::vector<KeyBindingSortDescriptor>;

const Order byTargetDescending{{KeyBindingSortDescriptor::Column::target, false}};
const Order byScope{{KeyBindingSortDescriptor::Column::scope, true}};

// Bindings that share leader and keys, with equal and different scopes and
// commands out of order: the outline orders each node's bindings by the
// list's order where scopes are equal.
std::vector<FlatKeysAndActionRow> rows() {
  std::vector<FlatKeysAndActionRow> result;
  const char* commands[] = {"delta", "alpha", "Echo", "bravo 10", "bravo 9", "charlie"};
  for (int i = 0; i < 12; ++i) {
    auto row = makeRow(i % 3 == 0 ? std::vector<int>{kA} : std::vector<int>{kS, i % 2 ? kD : kF}, holdSpace(),
                       i % 4 == 0 ? only({"/usr/bin/xterm"}) : allApps());
    row.action = Action(Action::Kind::RunShellCommand{QString::fromLatin1(commands[i % 6])});
    result.push_back(std::move(row));
  }
  return result;
}

class SortAwayTest : public EditorWindowTest {
 protected:
  void SetUp() override {
    start(rows());
    state->mirror().setSortAwayRowCount(1);
  }
  // What deriving everything at once gives for the current rows and `order`.
  KeyBindingDerivations atOnce(const Order& order) {
    return KeyBindingDerivations::make(state->mirror().flatKeysAndActionRows(), state->view().searchText(), order,
                                       std::nullopt, state->mirror().keyBindingGroupMetadata(),
                                       editor::KeyBindingsRowMirror::alsoActiveNodeIDScope);
  }
  void expectDerivedAs(const Order& order) {
    const auto full = atOnce(order);
    const auto& d = state->mirror().derivations();
    EXPECT_EQ(d.filteredRows, full.filteredRows);
    EXPECT_EQ(d.alsoActiveRows, full.alsoActiveRows);
    EXPECT_TRUE(d.treePresentation == full.treePresentation);
  }
  void finishSorting() {
    ASSERT_TRUE(processEventsWhile([&] { return state->mirror().isSortingAway(); })) << "the sort never came back";
  }
  // Results already sent back are handled too.
  void settleEvents() {
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

}  // namespace

TEST_F(SortAwayTest, OldOrderShowsUntilTheNewOneIsSwappedInAsSortingAtOnceGives) {
  const Order initial = state->view().sortOrder();
  // The shared list stays the same object while the sort is away.
  const editor::SharedRows shown = *state->mirror().derivations().filteredRows;
  state->view().setSortOrder(byTargetDescending);
  EXPECT_TRUE(state->mirror().isSortingAway());
  EXPECT_TRUE(state->mirror().derivations().filteredRows->isSharedWith(shown));
  expectDerivedAs(initial);

  finishSorting();
  expectDerivedAs(byTargetDescending);
  EXPECT_NE(state->mirror().derivations().filteredRows->vector(), shown.vector());

  // And back: the old order's lists are not reused.
  state->view().setSortOrder(initial);
  finishSorting();
  expectDerivedAs(initial);
}

TEST_F(SortAwayTest, ANewerRequestOrAnEditSupersedesThePendingSort) {
  const Order initial = state->view().sortOrder();
  // A newer order wins, whichever result comes back first.
  state->view().setSortOrder(byTargetDescending);
  state->view().setSortOrder(byScope);
  finishSorting();
  settleEvents();
  expectDerivedAs(byScope);

  // Back to the order shown before the result: nothing pending, nothing later.
  state->view().setSortOrder(byTargetDescending);
  state->view().setSortOrder(byScope);
  EXPECT_FALSE(state->mirror().isSortingAway());
  settleEvents();
  expectDerivedAs(byScope);

  // An edit while a sort is away derives at once, in the new order; the
  // sort's result, made from the rows before, is dropped.
  state->view().setSortOrder(initial);
  ASSERT_TRUE(state->mirror().isSortingAway());
  auto edited = state->mirror().flatKeysAndActionRows()->at(1);
  edited.action = Action(Action::Kind::RunShellCommand{QStringLiteral("aardvark")});
  ASSERT_TRUE(state->mirror().replaceRow(edited));
  EXPECT_FALSE(state->mirror().isSortingAway());
  expectDerivedAs(initial);
  settleEvents();
  expectDerivedAs(initial);
}

TEST_F(SortAwayTest, ClosingTheWindowEndsAPendingSort) {
  std::vector<FlatKeysAndActionRow> many;
  for (int i = 0; i < 4000; ++i) {
    auto row = makeRow({kA, kS, i % 40});
    row.action = Action(Action::Kind::RunShellCommand{QStringLiteral("echo %1").arg(4000 - i)});
    many.push_back(std::move(row));
  }
  start(many);
  state->mirror().setSortAwayRowCount(1);
  state->view().setSortOrder(byTargetDescending);
  ASSERT_TRUE(state->mirror().isSortingAway());
  state.reset();  // waits for the sorting thread, which stops at its next check
  settleEvents();  // a result sent back before finds no window
  start(rows());
  EXPECT_FALSE(state->mirror().isSortingAway());
}
