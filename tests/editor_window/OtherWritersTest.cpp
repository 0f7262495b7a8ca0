// The key-bindings window beside other writers of the configuration (the
// command-line tool, the app's own bookkeeping): what they change while the
// window edits, asks or undoes is never written away, and only an undo step
// whose rows they changed is dropped.
#include <QCoreApplication>
#include <thread>

#include "EditorWindowFixture.h"
#include "common/AtomicFile.h"
#include "editor/EditorTestRows.h"
#include "store/PackagePasteboard.h"
#include "store/SuggestedDisabledApplications.h"

using namespace editor_test;
using namespace editor_window_test;

namespace {

enum Duplicate { replace = 0, skip = 1 };

class OtherWritersTest : public EditorWindowTest {
 protected:
  QString configPath() const { return m_dir.path() + QStringLiteral("/Orvane/config.json"); }
  std::vector<FlatKeysAndActionRow> storedRows() { return store().configuration().bindings(); }
  // What the file holds once the window's writes are done.
  std::vector<FlatKeysAndActionRow> fileRows() {
    store().flushPendingWrites();
    return ConfigurationStore::readConfigurationFile(configPath()).bindings();
  }
  // The command-line tool changes the file under the app (the app hears of
  // it later, through reloadExternalChanges).
  void toolWrites(const std::function<void(std::vector<FlatKeysAndActionRow>&)>& change) {
    store().flushPendingWrites();
    AppConfiguration file = ConfigurationStore::readConfigurationFile(configPath());
    std::vector<FlatKeysAndActionRow> rows = file.bindings();
    change(rows);
    file.setBindings(rows);
    ASSERT_TRUE(common::writeFileAtomically(configPath(), ConfigurationStore::encodeVerified(file), 0600));
  }
  void toolAdds(const FlatKeysAndActionRow& row) {
    toolWrites([&](auto& rows) { rows.push_back(row); });
  }
  static bool holds(const std::vector<FlatKeysAndActionRow>& rows, const FlatKeysAndActionRow& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  }
  static bool holdsID(const std::vector<FlatKeysAndActionRow>& rows, const QUuid& id) {
    return std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.id == id; });
  }
  static FlatKeysAndActionRow described(FlatKeysAndActionRow row, const QString& text) {
    row.action.actionDescription = text;
    return row;
  }
};

// The tool adds a binding while the duplicate question is open; "Replace"
// writes the pasted binding and keeps the tool's, and undo takes back the
// paste alone.
TEST_F(OtherWritersTest, APasteAnsweredAfterTheToolWroteKeepsTheToolsBinding) {
  const auto a = makeRow({kA}), b = makeRow({kB});
  start({a, b});
  const auto tool = makeRow({kK});
  KeyBindingPackagePasteboard::writeKeyBindings({described(a, "pasted"), makeRow({kD})}, pasteboard);
  alerts.answers = {replace};
  alerts.whileShown = [&] {
    alerts.whileShown = nullptr;
    toolAdds(tool);
    store().reloadExternalChanges();
  };
  pasteKeyBindings();

  for (const auto& rows : {fileRows(), state->mirror().flatKeysAndActionRows()->vector()}) {
    EXPECT_TRUE(holds(rows, tool)) << "the tool's binding was written away";
    EXPECT_TRUE(holds(rows, described(a, "pasted")));
    EXPECT_EQ(rows.size(), 4u);
  }
  state->editing().undo();
  const auto undone = fileRows();
  EXPECT_TRUE(holds(undone, tool)) << "undo put back the list from before the tool's write";
  EXPECT_TRUE(holds(undone, a));
  EXPECT_EQ(undone.size(), 3u);
}

// The narrower form: the store took the tool's write in on its write queue
// and the window has not heard of it yet when it saves an edit.
TEST_F(OtherWritersTest, AnEditMadeBeforeTheWindowHearsOfAMergedWriteKeepsIt) {
  const auto a = makeRow({kA}), b = makeRow({kB});
  start({a, b});
  const auto tool = makeRow({kK});
  toolAdds(tool);
  std::thread([&] { store().reloadExternalChanges(); }).join();  // its notice waits for the main thread
  ASSERT_FALSE(holdsID(*state->mirror().flatKeysAndActionRows(), tool.id));

  state->editing().setEnabledValue(a, false);
  EXPECT_TRUE(holds(fileRows(), tool));
  EXPECT_TRUE(holds(*state->mirror().flatKeysAndActionRows(), tool)) << "the window shows what the store holds";
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(holds(fileRows(), tool));
  state->editing().undo();
  EXPECT_TRUE(holds(fileRows(), a));
  EXPECT_TRUE(holds(fileRows(), tool));
}

// Writes that change no row or group name (the suggested and disabled
// applications kept when another application comes to the front, the
// Disabled Apps sheet's Done) leave every undo step.
TEST_F(OtherWritersTest, TheAppsBookkeepingKeepsTheUndoSteps) {
  const auto a = makeRow({kA});
  start({a});
  state->editing().setEnabledValue(a, false);
  SuggestedDisabledApplications::addSuggestedDisabledApplicationPath(QStringLiteral("/usr/bin/xterm"), store());
  store().updateAsynchronously([](const AppConfiguration& current) {
    AppConfiguration next = current;
    next.disabledApplications = {QStringLiteral("/usr/bin/gimp")};
    return std::optional<AppConfiguration>(next);
  });
  ASSERT_EQ(state->mirror().disabledApplicationPaths(), QStringList{QStringLiteral("/usr/bin/gimp")});
  EXPECT_EQ(state->editing().undoStack().count(), 1);
  state->editing().undo();
  EXPECT_TRUE(fileRows().at(0).enabled);
  EXPECT_EQ(store().disabledApplications(), QStringList{QStringLiteral("/usr/bin/gimp")});
}

// The tool changes one row the window edited: only that step goes; the
// other is undone, and Ctrl+Z skips nothing the user can still undo.
TEST_F(OtherWritersTest, AToolsChangeDropsOnlyTheStepsOfItsRows) {
  const auto a = makeRow({kA}), b = makeRow({kB}), c = makeRow({kD});
  start({a, b, c});
  state->editing().updateRow(a.id, QStringLiteral("Edit Key Binding Description"),
                   [](FlatKeysAndActionRow r) { return described(r, "a mine"); });
  state->editing().setEnabledValue(b, false);
  alerts.answers = {0};
  state->editing().deleteRowsAfterConfirmation({c.id});
  ASSERT_EQ(state->editing().undoStack().count(), 3);

  toolWrites([&](auto& rows) {
    for (auto& row : rows) {
      if (row.id == b.id) row = described(row, "b by tool");
    }
  });
  store().reloadExternalChanges();
  EXPECT_EQ(state->editing().undoStack().count(), 2) << "the step on b would take back the tool's change";

  state->editing().undo();  // the deletion
  state->editing().undo();  // the description
  const auto rows = fileRows();
  EXPECT_TRUE(holds(rows, a));
  EXPECT_TRUE(holds(rows, c));
  auto toolsB = described(b, "b by tool");
  toolsB.enabled = false;
  EXPECT_TRUE(holds(rows, toolsB));
  EXPECT_FALSE(state->editing().undoStack().canUndo());
}

// An undo step that became impossible after the window last heard from the
// store is refused by the store, dropped, and the next step undone instead.
TEST_F(OtherWritersTest, UndoChecksTheStoreNotTheWindowsCopy) {
  const auto a = makeRow({kA}), b = makeRow({kB});
  start({a, b});
  state->editing().setEnabledValue(a, false);
  state->editing().setEnabledValue(b, false);
  toolWrites([&](auto& rows) { std::erase_if(rows, [&](const auto& row) { return row.id == b.id; }); });
  std::thread([&] { store().reloadExternalChanges(); }).join();
  state->editing().undo();
  const auto rows = fileRows();
  EXPECT_FALSE(holdsID(rows, b.id)) << "undo brought back the binding the tool deleted";
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].enabled) << "the step before it was undone instead";
}

// The store reread the file (after the window's own write) and the window
// has not heard yet when the next keystroke comes: the typing stays one step.
TEST_F(OtherWritersTest, KeystrokesStayOneStepAcrossAReloadTheWindowHasNotHeardOf) {
  const auto a = makeRow({kA});
  start({a});
  const auto type = [&](const char* text) {
    state->editing().updateRow(a.id, QStringLiteral("Edit Key Binding Description"),
                     [text](FlatKeysAndActionRow r) { return described(r, QString::fromUtf8(text)); });
  };
  type("F");
  store().flushPendingWrites();
  std::thread([&] { store().reloadExternalChanges(); }).join();
  type("Fi");
  QCoreApplication::sendPostedEvents();
  type("Fir");
  EXPECT_EQ(state->editing().undoStack().count(), 1);
  state->editing().undo();
  EXPECT_EQ(fileRows().at(0), a);
}

}  // namespace
