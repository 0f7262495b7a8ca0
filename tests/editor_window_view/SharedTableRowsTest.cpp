// The list table holds the very rows the window derived, not a copy: an edit
// the window makes before its next refresh must not reach the table early,
// or the table would read rows its row count and index no longer describe.
#include <gtest/gtest.h>

#include <QApplication>

#include "KeyBindingsWindowHarness.h"
#include "editor/list/CustomizableKeyBindingsTable.h"
#include "editor/window/KeyBindingsWorkspaceView.h"

using namespace editor;
using window_view_test::KeyBindingsWindowHarness;

namespace {

// The id is not set here, so each row keeps the one its type gives it; the edits below find their
// row by that id.
FlatKeysAndActionRow makeRow(int key, const QString& description) {
  FlatKeysAndActionRow r;
  r.keys = {key};
  r.leaderKey = LeaderKey::hold(49, true);
  r.action = Action(Action::Kind::RunShellCommand{QStringLiteral("true")}, description);
  return r;
}

// Works on its own copy of the row and replaces just the action, so the id, keys and leader stay
// those of the row being edited.
FlatKeysAndActionRow described(FlatKeysAndActionRow row, const QString& description) {
  row.action = Action(Action::Kind::RunShellCommand{QStringLiteral("true")}, description);
  return row;
}

using Listed = std::vector<std::pair<QUuid, bool>>;  // id and enabled flag, in table order

}  // namespace

TEST(SharedTableRows, AnEditReachesTheTableOnlyWithTheNextRefresh) {
  // Made once for all the cases, so that the edits, which capture them by reference, name the same
  // ids as the rows each window is opened with.
  const auto a = makeRow(0, QStringLiteral("alpha")), b = makeRow(11, QStringLiteral("bravo")),
             c = makeRow(8, QStringLiteral("charlie"));
  struct Case {
    const char* name;
    QString filter;
    std::function<void(KeyBindingsContentState&)> edit;
  };
  const std::vector<Case> cases{
      {"a shown row switched off", {}, [&](KeyBindingsContentState& s) { s.editing().setEnabledValue(b, false); }},
      {"a row leaves the filtered list", QStringLiteral("brav"),
       [&](KeyBindingsContentState& s) {
         // Only bravo matches "brav", so renaming it to delta takes it out of the derived list.
         s.editing().updateRow(b.id, QStringLiteral("Edit"),
                               [](FlatKeysAndActionRow r) { return described(r, QStringLiteral("delta")); });
       }},
      {"a row enters the filtered list", QStringLiteral("brav"),
       [&](KeyBindingsContentState& s) {
         // The opposite direction: charlie becomes bravado, which contains "brav", so the derived
         // list gains a row.
         s.editing().updateRow(c.id, QStringLiteral("Edit"),
                               [](FlatKeysAndActionRow r) { return described(r, QStringLiteral("bravado")); });
       }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // A new window for each case, so that one case's edit and filter do not carry over into the
    // next.
    KeyBindingsWindowHarness h;
    KeyBindingsWindow& window = h.open(std::vector<FlatKeysAndActionRow>{a, b, c});
    window.show();
    KeyBindingsContentState& state = window.state();
    state.view().setSearchText(test.filter);
    // Lets the work started by the new filter run, then refreshes, so that the table and the
    // derivations start out equal.
    KeyBindingsWindowHarness::settle();
    window.refreshNow();
    const KeyBindingsTableModel& model = *window.workspace()->table()->tableModel();
    const auto shown = [&] {
      Listed listed;
      for (int i = 0; i < model.rowCount(); ++i) listed.emplace_back(model.row(i).id, model.row(i).enabled);
      return listed;
    };
    // Follows the derivations afresh on each call, so it sees an edit before any refresh, while
    // shown() reads what the table's model holds.
    const auto derived = [&] {
      Listed listed;
      for (const auto& row : *state.mirror().derivations().filteredRows) listed.emplace_back(row.id, row.enabled);
      return listed;
    };
    const Listed before = shown();
    ASSERT_EQ(before, derived());

    test.edit(state);
    // Without this the next check could pass for an edit that did nothing. Listed compares ids and
    // enabled flags but not descriptions, so the two renames count only through the row that
    // leaves or enters.
    ASSERT_NE(derived(), before) << "the edit changes the list";
    EXPECT_EQ(shown(), before);
    window.refreshNow();
    EXPECT_EQ(shown(), derived());
  }
}
