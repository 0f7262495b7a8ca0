// The key-bindings window's editing road: updating rows and group names,
// deleting, enabling, duplicating and adding bindings, undo, and the
// read-only guard.
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "EditorWindowFixture.h"
#include "editor/EditorTestRows.h"
#include "support/Unprivileged.h"

using namespace editor_test;
using namespace editor_window_test;
using editor::InspectorDraftMode;
using editor::KeyBindingsViewMode;

namespace {

// Adds a restartable window and a counter of store updates to the window fixture. Tests call
// startEditing first, edit through the window's state, and then compare three views of the result:
// the rows in the store, the rows in the window and the undo stack.
class EditingRoadTest : public EditorWindowTest {
 protected:
  // Tears down in dependency order, first the observer, then the window state, then the store it
  // works on, and builds them up again. Call it before using state, and do not keep references to
  // the old state or store across a call.
  void startEditing(const std::vector<FlatKeysAndActionRow>& rows) {
    // A fresh window over a fresh file, also for each case of a table.
    m_posts.reset();
    state.reset();
    // The store is null on the first call. On later calls its queued writes must finish now, or
    // they could land in the folder after it has been emptied for the next case.
    if (m_store) m_store->flushPendingWrites();
    m_store.reset();
    QDir(m_dir.path() + QStringLiteral("/Orvane")).removeRecursively();
    recordsMenuDeletions = false;
    saves = 0;
    start(rows);
    // Registered after start(), so storing the initial rows is not counted and a test's first edit
    // brings saves to 1.
    m_posts = std::make_unique<NotificationObservation>(
        NotificationNames::OrvanePreferencesUpdatedKeyAndActionRows, [this](const QVariant&) { ++saves; }, nullptr,
        center());
  }
  // Reads the store's configuration in memory, which is updated before the file is written. A test
  // about the file itself has to flush the pending writes first.
  std::vector<FlatKeysAndActionRow> storedRows() { return store().configuration().bindings(); }
  std::vector<QUuid> ids(const std::vector<FlatKeysAndActionRow>& rows) {
    std::vector<QUuid> result;
    for (const auto& row : rows) result.push_back(row.id);
    return result;
  }
  // The reference points into the mirror's current row list, so fetch the row again after an edit.
  // An index past the end throws instead of reading on.
  const FlatKeysAndActionRow& windowRow(size_t index) { return state->mirror().flatKeysAndActionRows()->at(index); }

  // Counts the store's update notices and not disk writes, so an edit shows up here at once,
  // without a flush.
  int saves = 0;
  std::unique_ptr<NotificationObservation> m_posts;
};

// The smallest edit that counts as a real change without touching the shortcut, so it is saved but
// does not scroll the list to the row.
FlatKeysAndActionRow described(FlatKeysAndActionRow row, const QString& text) {
  row.action.actionDescription = text;
  return row;
}

// ---- updateRow

TEST_F(EditingRoadTest, UpdateRowKeepsTheRowsIdSelectsItAndClearsTheInspectorReports) {
  const auto a = makeRow({kA}), b = makeRow({kB});
  startEditing({a, b});
  // Plants a report on the row about to be edited, so that its absence afterwards proves the edit
  // cleared it.
  state->selection().setInspectorInvalidActionDraft(editor::KeyBindingInspectorInvalidActionDraft{b.id, QStringLiteral("bad")});
  state->editing().updateRow(b.id, QStringLiteral("Edit Key Binding Description"), [](FlatKeysAndActionRow row) {
    // The road must put the original id back. Otherwise the selection, the undo step and the
    // stored row would refer to different bindings.
    row.id = QUuid::createUuid();  // a transform that hands back another id
    return described(row, QStringLiteral("new text"));
  });

  ASSERT_EQ(state->mirror().flatKeysAndActionRows()->size(), 2u);
  EXPECT_EQ(ids(*state->mirror().flatKeysAndActionRows()), (std::vector<QUuid>{a.id, b.id}));
  EXPECT_EQ(storedRows().at(1).action.actionDescription, QStringLiteral("new text"));
  EXPECT_EQ(storedRows().at(1).id, b.id);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{b.id});
  EXPECT_FALSE(state->selection().inspectorInvalidActionDraft());
  EXPECT_EQ(state->editing().undoStack().undoText(), QStringLiteral("Edit Key Binding Description"));
}

// Each transform is judged by its result: an equal row leaves the store, undo stack and selection
// alone, a real change saves and selects the row, and a changed leader key or trigger keys also
// scroll to it.
TEST_F(EditingRoadTest, UpdateRowSavesOnlyRealChangesAndRevealsOnlyShortcutChanges) {
  struct Case {
    const char* name;
    std::function<FlatKeysAndActionRow(FlatKeysAndActionRow)> transform;
    bool saves;
    bool reveals;
  };
  const std::vector<Case> cases = {
      {"same values", [](FlatKeysAndActionRow row) { return row; }, false, false},
      {"description", [](FlatKeysAndActionRow row) { return described(row, QStringLiteral("x")); }, true, false},
      {"scope",
       [](FlatKeysAndActionRow row) {
         row.applicationScope = only({"/usr/bin/xterm"});
         return row;
       },
       true, false},
      {"trigger keys",
       [](FlatKeysAndActionRow row) {
         row.keys = {kK};
         return row;
       },
       true, true},
      {"leader key",
       [](FlatKeysAndActionRow row) {
         row.leaderKey = tapCommand();
         return row;
       },
       true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto a = makeRow({kA}), b = makeRow({kB});
    // A new window for each case, since the save count, undo steps, selection and scroll target of
    // the previous case would carry over.
    startEditing({a, b});
    // Selects the other row first, so the check below can tell whether the edit moved the
    // selection to b or left it on a.
    state->selection().setSelectedRowIDs({a.id});
    state->editing().updateRow(b.id, QStringLiteral("Edit"), c.transform);
    EXPECT_EQ(saves, c.saves ? 1 : 0);
    EXPECT_EQ(state->editing().undoStack().count(), c.saves ? 1 : 0);
    EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{c.saves ? b.id : a.id});
    EXPECT_EQ(state->selection().scrollTargetRowID(), c.reveals ? std::optional<QUuid>(b.id) : std::nullopt);
  }
}

TEST_F(EditingRoadTest, UpdateRowOfAMissingRowChangesNothing) {
  startEditing({makeRow({kA})});
  // A newly created id matches no row, so there is nothing to save and no step to undo.
  state->editing().updateRow(QUuid::createUuid(), QStringLiteral("Edit"), [](FlatKeysAndActionRow row) { return row; });
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(state->editing().undoStack().count(), 0);
}

TEST_F(EditingRoadTest, EnablingANotificationRowAsksForPermissionAndADescriptionEditDoesNot) {
  auto row = rowWith(Action::Kind::Notification{QStringLiteral("hi")});
  // Starts disabled, so that the first edit changes the text of a row that cannot fire yet, and
  // the second is the one that switches it on.
  row.enabled = false;
  startEditing({row});
  state->editing().updateRow(row.id, QStringLiteral("Edit"), [](FlatKeysAndActionRow r) { return described(r, "x"); });
  EXPECT_TRUE(authorizationRequests.empty());
  state->editing().updateRow(row.id, QStringLiteral("Edit"), [](FlatKeysAndActionRow r) {
    r.enabled = true;
    return r;
  });
  // Still a single request after two edits: the description edit asked for nothing, and enabling
  // asked once, with the editor's save given as the origin.
  ASSERT_EQ(authorizationRequests.size(), 1u);
  EXPECT_EQ(authorizationRequests[0].second, editor::NewBindingsOrigin::editorSave);
}

// ---- Undo

TEST_F(EditingRoadTest, UndoRestoresThroughTheStoreAndOffersNoRedo) {
  const auto a = makeRow({kA});
  startEditing({a});
  state->editing().updateRow(a.id, QStringLiteral("Edit Key Binding Description"),
                   [](FlatKeysAndActionRow r) { return described(r, "changed"); });
  state->editing().undo();
  EXPECT_EQ(storedRows().at(0).action.actionDescription, a.action.actionDescription);
  EXPECT_EQ(windowRow(0).action.actionDescription, a.action.actionDescription) << "taken from the store's notice";
  // With one edit made and undone, neither direction is left; a stack that merely stepped back
  // would offer a redo here.
  EXPECT_FALSE(state->editing().undoStack().canRedo());
  EXPECT_FALSE(state->editing().undoStack().canUndo());
}

TEST_F(EditingRoadTest, TypingIntoOneFieldIsOneUndoStep) {
  const auto a = makeRow({kA}), b = makeRow({kB});
  startEditing({a, b});
  // Three edits with the same row and the same undo name merge into one step. The next edit
  // differs in its row and the one after that in its undo name, so each starts a new step, which
  // gives the count of 3.
  for (const char* text : {"t", "ty", "typ"}) {
    state->editing().updateRow(a.id, QStringLiteral("Edit Key Binding Description"),
                     [text](FlatKeysAndActionRow r) { return described(r, QString::fromUtf8(text)); });
  }
  state->editing().updateRow(b.id, QStringLiteral("Edit Key Binding Description"),
                   [](FlatKeysAndActionRow r) { return described(r, "other row"); });
  state->editing().updateRow(b.id, QStringLiteral("Change Key Binding Shortcut"), [](FlatKeysAndActionRow r) {
    r.keys = {kK};
    return r;
  });
  EXPECT_EQ(state->editing().undoStack().count(), 3);
  state->editing().undo();
  state->editing().undo();
  // Two undos take back the shortcut and then the description of b, while the merged typing in a
  // is still in place; the third undo removes its three letters at once.
  EXPECT_EQ(storedRows().at(1), b);
  EXPECT_EQ(storedRows().at(0).action.actionDescription, QStringLiteral("typ"));
  state->editing().undo();
  EXPECT_EQ(storedRows(), (std::vector<FlatKeysAndActionRow>{a, b}));
}

// A binding another writer adds touches none of the window's steps: they
// stay, and undoing them leaves the addition.
TEST_F(EditingRoadTest, AnExternalAdditionKeepsTheUndoSteps) {
  const auto a = makeRow({kA});
  startEditing({a});
  state->editing().updateRow(a.id, QStringLiteral("Edit"), [](FlatKeysAndActionRow r) { return described(r, "mine"); });
  // A second step of another kind, so that the external change below has two separate steps it
  // must not disturb.
  state->editing().setEnabledValue(windowRow(0), false);
  EXPECT_EQ(state->editing().undoStack().count(), 2) << "the window's own saves keep the steps";

  // A binding added by the command-line tool, reloaded from the file.
  AppConfiguration external = store().configuration();
  const auto added = makeRow({kK});
  auto rows = external.bindings();
  // The other writer appends to the rows already stored, leaving the row that the undo steps refer
  // to exactly as the window saved it.
  rows.push_back(added);
  external.setBindings(rows);
  saveToStore(external);

  EXPECT_EQ(state->editing().undoStack().count(), 2);
  state->editing().undo();
  state->editing().undo();
  // An undo step restores the rows it changed and not a snapshot of the whole list, which would
  // have dropped the added binding.
  EXPECT_EQ(storedRows(), (std::vector<FlatKeysAndActionRow>{a, added}));
  EXPECT_EQ(*state->mirror().flatKeysAndActionRows(), (std::vector<FlatKeysAndActionRow>{a, added}));
}

// Only keystrokes that follow each other in one field are one step: a
// shortcut recorded and saved twice, a field left and typed in again, or a
// pause, each start a step of their own.
TEST_F(EditingRoadTest, OnlyContinuousTypingInOneFieldIsOneUndoStep) {
  const QString shortcut = QStringLiteral("Change Key Binding Shortcut");
  const QString description = QStringLiteral("Edit Key Binding Description");
  struct Case {
    const char* name;
    QString undoName;
    // Runs between two edits of the same row under the same undo name, and so decides alone
    // whether they merge.
    std::function<void()> between;
    int steps;
  };
  // The lambdas capture this and look up state when they run, because startEditing replaces the
  // state for each case after the table has been built.
  const std::vector<Case> cases = {
      {"keystrokes in a row", description, [] {}, 1},
      {"a shortcut recorded again", shortcut, [this] {
         state->selection().setShortcutEditorIsActive(true);
         state->selection().setShortcutEditorIsActive(false);
       }, 2},
      {"the focus left the field", description, [this] { state->editing().endContinuousTyping(); }, 2},
      {"another row selected and back", description, [this] {
         state->selection().setSelectedRowIDs({});
       }, 2},
      {"a pause", description, [this] { m_clock->advance(editor::KeyBindingsEditingRoad::typingPause + 1); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto a = makeRow({kA});
    startEditing({a});
    const auto edit = [&](int key) {
      // Changes the keys even when the undo name speaks of a description: merging goes by the
      // name, the row and what happened in between, not by which value was edited.
      state->editing().updateRow(a.id, c.undoName, [key](FlatKeysAndActionRow r) {
        r.keys = {key};
        return r;
      });
    };
    edit(kK);  // H -> K
    c.between();
    edit(kD);  // K -> J
    EXPECT_EQ(state->editing().undoStack().count(), c.steps);
    state->editing().undo();
    // The first key left after one undo tells the two outcomes apart: a merged step goes back to
    // the starting kA, while two steps go back just to kK.
    EXPECT_EQ(storedRows().at(0).keys, (std::vector<int>{c.steps == 1 ? kA : kK}));
  }
}

// A save the disk refuses (here a file stands where the data folder was)
// must not leave the window showing a change the file never got.
TEST_F(EditingRoadTest, AFailedSaveBringsTheWindowBackToTheFile) {
  const auto a = makeRow({kA}), b = makeRow({kB});
  startEditing({a, b});
  // Written synchronously so that the data folder exists by now; otherwise there would be nothing
  // to remove in the next step.
  store().save(store().configuration(), ConfigurationStore::WriteMode::synchronous);  // the file exists
  const QString folder = m_dir.path() + QStringLiteral("/Orvane");
  ASSERT_TRUE(QDir(folder).removeRecursively());
  {
    // An ordinary file under the folder's name keeps the store from creating the folder again, so
    // the next write has to fail.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }

  state->editing().updateRow(a.id, QStringLiteral("Edit"), [](FlatKeysAndActionRow r) { return described(r, "lost"); });
  EXPECT_EQ(windowRow(0).action.actionDescription, QStringLiteral("lost")) << "published before it is written";
  // Forces the queued write to run and fail now. The window learns of the failure through a posted
  // event, so the events must be delivered afterwards, before the rows are checked.
  store().flushPendingWrites();
  QCoreApplication::sendPostedEvents();

  EXPECT_EQ(*state->mirror().flatKeysAndActionRows(), (std::vector<FlatKeysAndActionRow>{a, b}));
  EXPECT_EQ(storedRows(), (std::vector<FlatKeysAndActionRow>{a, b}));
  EXPECT_FALSE(state->editing().undoStack().canUndo()) << "an undo step would restore rows the file does not hold";
  // Takes the blocker away again, so that a later write can create the data folder.
  QFile::remove(folder);
}

// The window keeps its own rows after saving them, but the store's normal
// form is what it shows: a group name whose group lost its last row goes.
TEST_F(EditingRoadTest, AnEditThatEmptiesANamedGroupDropsItsNameInTheWindowToo) {
  const auto a = makeRow({kA, kB}), b = makeRow({kD});
  startEditing({a, b});
  // The prefix {kA} has a as its single member, since b starts with another key, so moving a away
  // leaves the name without a group.
  state->editing().updateGroupName(holdSpace(), {kA}, QStringLiteral("Apps"));
  ASSERT_EQ(state->mirror().keyBindingGroupMetadata().size(), 1u);

  state->editing().updateRow(a.id, QStringLiteral("Change Shortcut"), [](FlatKeysAndActionRow r) {
    // Changes the first key and keeps the second: a moves from the group under kA to one under kK,
    // and the name "Apps" must not follow it.
    r.keys = {kK, kB};
    return r;
  });
  EXPECT_TRUE(store().groupMetadata().empty());
  EXPECT_TRUE(state->mirror().keyBindingGroupMetadata().empty());
  EXPECT_EQ(*state->mirror().flatKeysAndActionRows(), storedRows());
}

// ---- Group names

TEST_F(EditingRoadTest, GroupNamesAreTrimmedRemovedWhenBlankAndUndoneWithoutAName) {
  // Both rows begin with kA, which makes {kA} a group that can carry a name.
  startEditing({makeRow({kA, kS}), makeRow({kA, kD})});
  state->editing().updateGroupName(holdSpace(), {kA}, QStringLiteral("  Apps \n"));
  ASSERT_EQ(store().groupMetadata().size(), 1u);
  EXPECT_EQ(store().groupMetadata()[0].name, QStringLiteral("Apps"));
  EXPECT_EQ(state->mirror().keyBindingGroupMetadata(), store().groupMetadata());
  // The step is there, as the count of 1 below shows, but it has no text of its own.
  EXPECT_EQ(state->editing().undoStack().undoText(), QString());

  const int savesBefore = saves;
  // Compared with the trimmed stored name, so typing the same name again makes neither a save nor
  // a second step.
  state->editing().updateGroupName(holdSpace(), {kA}, QStringLiteral("Apps"));
  EXPECT_EQ(saves, savesBefore) << "the same name saves nothing";
  EXPECT_EQ(state->editing().undoStack().count(), 1);

  // A name of nothing but spaces is empty once trimmed, which removes the entry instead of storing
  // a blank name. Undoing that brings "Apps" back.
  state->editing().updateGroupName(holdSpace(), {kA}, QStringLiteral("   "));
  EXPECT_TRUE(store().groupMetadata().empty());
  state->editing().undo();
  ASSERT_EQ(store().groupMetadata().size(), 1u);
  EXPECT_EQ(state->mirror().keyBindingGroupMetadata().at(0).name, QStringLiteral("Apps"));
}

// ---- Delete

TEST_F(EditingRoadTest, DeleteConfirmationTextsCountTheRows) {
  struct Case {
    int count;
    const char* title;
    const char* informativeStart;
    const char* undoName;
  };
  for (const Case& c : {Case{1, "Delete 1 key binding?", "This removes the selected key binding.\n\n",
                             "Delete Key Binding"},
                        Case{2, "Delete 2 key bindings?", "This removes the selected 2 key bindings.\n\n",
                             "Delete Key Bindings"}}) {
    SCOPED_TRACE(c.count);
    // Three rows, so that even the larger case leaves one behind and the count in the texts
    // differs from the total.
    const auto a = makeRow({kA}), b = makeRow({kB}), d = makeRow({kD});
    startEditing({a, b, d});
    const QSet<QUuid> deleting = c.count == 1 ? QSet<QUuid>{a.id} : QSet<QUuid>{a.id, b.id};
    // Answers are indexes into the alert's buttons, checked below: 0 presses Delete and 1 presses
    // Cancel.
    alerts.answers = {0};
    state->editing().deleteRowsAfterConfirmation(deleting);
    ASSERT_EQ(alerts.shown.size(), 1u);
    const auto& alert = alerts.shown.back();
    EXPECT_EQ(alert.messageText, QString::fromUtf8(c.title));
    EXPECT_TRUE(alert.informativeText.startsWith(QString::fromUtf8(c.informativeStart))) << alert.informativeText.toStdString();
    // The fixed text is just the beginning; a longer text means that a description of the rows
    // follows it.
    EXPECT_GT(alert.informativeText.size(), qsizetype(strlen(c.informativeStart))) << "the summary follows";
    EXPECT_EQ(alert.buttons.at(0).title, QStringLiteral("Delete"));
    EXPECT_EQ(alert.buttons.at(1).title, QStringLiteral("Cancel"));
    EXPECT_EQ(storedRows().size(), size_t(3 - c.count));
    EXPECT_EQ(state->editing().undoStack().undoText(), QString::fromUtf8(c.undoName));
    state->editing().undo();
    // Undo puts the rows back in their old places. Appending them at the end would give d, a, b
    // here.
    EXPECT_EQ(ids(storedRows()), (std::vector<QUuid>{a.id, b.id, d.id}));
    // startEditing does not clear the recorded alerts, so without this the next case would find
    // two of them.
    alerts.shown.clear();
  }
}

TEST_F(EditingRoadTest, DeleteCancelledOrOfUnknownRowsChangesNothing) {
  const auto a = makeRow({kA});
  startEditing({a});
  // Ids without a row are sorted out before the question is asked, so the user never confirms a
  // deletion of nothing.
  state->editing().deleteRowsAfterConfirmation({QUuid::createUuid()});
  EXPECT_TRUE(alerts.shown.empty()) << "no alert for ids that do not exist";
  alerts.answers = {1};
  state->editing().deleteRowsAfterConfirmation({a.id});
  EXPECT_EQ(state->mirror().flatKeysAndActionRows()->size(), 1u);
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(state->editing().undoStack().count(), 0);
}

TEST_F(EditingRoadTest, DeletingTheSelectedRowSelectsItsNeighbourAndDropsItsDrafts) {
  for (const auto mode : {KeyBindingsViewMode::list, KeyBindingsViewMode::tree}) {
    SCOPED_TRACE(editor::rawValue(mode).toStdString());
    const auto a = makeRow({kA}), b = makeRow({kB}), d = makeRow({kD});
    startEditing({a, b, d});
    state->preferences().setKeyBindingsViewMode(mode);
    state->selection().setSelectedRowIDs({b.id});
    // Clears the scroll target of b, so that a target found after the deletion must come from the
    // deletion itself.
    state->selection().clearScrollTarget(b.id);
    // One draft belongs to the row being deleted and the other to a surviving row, which shows
    // that drafts are dropped by row id and not all together.
    state->selection().setInspectorUnsavedShortcutDraft(editor::KeyBindingInspectorUnsavedShortcutDraft{b.id});
    state->selection().setInspectorInvalidActionDraft(editor::KeyBindingInspectorInvalidActionDraft{a.id, QStringLiteral("x")});
    alerts.answers = {0};
    state->editing().deleteRowsAfterConfirmation({b.id});
    EXPECT_EQ(state->selection().selectedRowIDs().size(), 1u);
    EXPECT_FALSE(state->selection().selectedRowIDs().contains(b.id));
    // The neighbour is selected in both modes, but just the list asks to scroll to it.
    EXPECT_EQ(state->selection().scrollTargetRowID().has_value(), mode == KeyBindingsViewMode::list);
    EXPECT_FALSE(state->selection().inspectorUnsavedShortcutDraft());
    EXPECT_TRUE(state->selection().inspectorInvalidActionDraft()) << "a draft of another row stays";
  }
}

TEST_F(EditingRoadTest, EditMenuDeleteRunsTheConfirmedDeletion) {
  const auto a = makeRow({kA});
  startEditing({a});
  state->selection().setSelectedRowIDs({a.id});
  // The window hands its Edit menu handlers to the host on a later turn of the scheduler, so
  // without this the routes would still be empty.
  scheduler.runTurn();
  ASSERT_FALSE(host.routes.empty());
  alerts.answers = {0};
  // Takes the latest route, the one made for the current selection; its handler goes through the
  // same confirmation as a direct call, which is why an answer is queued.
  host.routes.back().onDelete();
  EXPECT_TRUE(storedRows().empty());
}

// ---- Enabled flags

TEST_F(EditingRoadTest, MixedSelectionTogglesToEnabledAsOneUndoStep) {
  // The last argument makes b disabled, which gives the selection one enabled and one disabled
  // row.
  const auto a = makeRow({kA}), b = makeRow({kB}, holdSpace(), allApps(), false);
  startEditing({a, b});
  state->selection().setSelectedRowIDs({a.id, b.id});
  EXPECT_EQ(state->editing().selectedKeyBindingsEnabledState(), Qt::PartiallyChecked);
  // A mixed selection is first enabled as a whole; the next toggle finds both rows enabled and
  // disables them. The undo text names the direction and uses the plural.
  state->editing().toggleSelectedKeyBindingsEnabledState();
  EXPECT_EQ(state->editing().selectedKeyBindingsEnabledState(), Qt::Checked);
  EXPECT_TRUE(storedRows().at(1).enabled);
  EXPECT_EQ(state->editing().undoStack().undoText(), QStringLiteral("Enable Key Bindings"));
  state->editing().toggleSelectedKeyBindingsEnabledState();
  EXPECT_EQ(state->editing().undoStack().undoText(), QStringLiteral("Disable Key Bindings"));
  state->editing().undo();
  // One undo brings back both flags, so a toggle of several rows is a single step, and the rows
  // are still selected.
  EXPECT_EQ(state->editing().selectedKeyBindingsEnabledState(), Qt::Checked);

  state->selection().setSelectedRowIDs({});
  EXPECT_FALSE(state->editing().selectedKeyBindingsEnabledState());
}

TEST_F(EditingRoadTest, TheEnabledCellSavesAsItsOwnUndoStep) {
  const auto a = makeRow({kA});
  startEditing({a});
  state->editing().updateRow(a.id, QStringLiteral("Edit"), [](FlatKeysAndActionRow r) { return described(r, "mine"); });
  // Passes the row as it was before the description edit, so the copy held by a cell may be out of
  // date.
  state->editing().setEnabledValue(a, false);
  // The copy passed in still says enabled, so the answer must come from the window's own row with
  // that id and not from the argument.
  EXPECT_FALSE(state->editing().enabledValue(a));
  EXPECT_FALSE(storedRows().at(0).enabled);

  // Undoing the toggle keeps the older edit; undoing the edit keeps nothing of the toggle's.
  state->editing().undo();
  EXPECT_TRUE(storedRows().at(0).enabled);
  EXPECT_EQ(storedRows().at(0).action.actionDescription, QStringLiteral("mine"));

  const int savesBefore = saves;
  // This row was never added to the window. With nothing to look up, enabledValue falls back to
  // the flag of the row it was given.
  const auto gone = makeRow({kK}, holdSpace(), allApps(), false);
  state->editing().setEnabledValue(gone, false);
  EXPECT_EQ(saves, savesBefore) << "a row that is gone changes nothing";
  EXPECT_FALSE(state->editing().enabledValue(gone)) << "its own flag is shown";
}

// ---- Drafts and the new-binding panel

TEST_F(EditingRoadTest, DuplicateOpensACopyUnderAFreshIdAndSavingAddsItLast) {
  const auto a = makeRow({kA}), b = makeRow({kB});
  startEditing({a, b});
  state->selection().setSelectedRowIDs({a.id});
  state->newBindingPanel().openWithSelectedRow();
  ASSERT_TRUE(state->newBindingPanel().isPresented());
  EXPECT_EQ(state->newBindingPanel().draftMode(), InspectorDraftMode::duplicate);
  auto draft = *state->newBindingPanel().draft();
  EXPECT_NE(draft.id, a.id);
  EXPECT_EQ(draft.keys, a.keys);

  // A draft that still carries its source's id is stored under a fresh one.
  draft.id = a.id;
  state->editing().saveNewKeyBindingPanelDraft(draft);
  const auto rows = storedRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(ids({rows[0], rows[1]}), (std::vector<QUuid>{a.id, b.id}));
  EXPECT_NE(rows[2].id, a.id);
  // The new row is the last one and becomes the selection, replacing a, which was selected as the
  // source.
  EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{rows[2].id});
  EXPECT_FALSE(state->newBindingPanel().isPresented());
  // The step is named after the draft mode the panel was opened with, duplicate in this case.
  EXPECT_EQ(state->editing().undoStack().undoText(), QStringLiteral("Duplicate Key Binding"));
  state->editing().undo();
  EXPECT_EQ(storedRows().size(), 2u);
}

TEST_F(EditingRoadTest, DuplicateWithoutASingleSelectionOpensNothing) {
  const auto a = makeRow({kA}), b = makeRow({kB});
  startEditing({a, b});
  state->selection().setSelectedRowIDs({a.id, b.id});
  state->newBindingPanel().openWithSelectedRow();
  EXPECT_FALSE(state->newBindingPanel().isPresented());
}

TEST_F(EditingRoadTest, PrefixActionDraftsNeedAHoldLeader) {
  startEditing({makeRow({kA, kS})});
  // The same path is tried with both leaders, first with a tapped one, so the leader key is the
  // one difference between the refused and the accepted call.
  editor::KeyBindingTreePresentation::NodeSelection selection{tapCommand(), {}};
  selection.node.path = {kA};
  state->newBindingPanel().openAtTreeNode(selection);
  EXPECT_FALSE(state->newBindingPanel().isPresented());

  selection.leaderKey = holdSpace();
  state->newBindingPanel().openAtTreeNode(selection);
  ASSERT_TRUE(state->newBindingPanel().isPresented());
  // The draft takes the node's path as its trigger keys and, unlike an ordinary new draft, has its
  // continuation index set.
  EXPECT_EQ(state->newBindingPanel().draft()->keys, std::vector<int>{kA});
  EXPECT_EQ(state->newBindingPanel().draft()->holdContinuationIndexAfterAction, -1);
  EXPECT_EQ(state->newBindingPanel().draftMode(), InspectorDraftMode::newBinding);
}

// A second Discard while the question is up (a screen reader presses through
// its modality) asks nothing more; the one answer closes the panel, and a
// Discard that comes while it slides out (its draft still there) asks nothing.
TEST_F(EditingRoadTest, DiscardPressedAgainWhileAskingAsksOnce) {
  startEditing({makeRow({kA})});
  state->newBindingPanel().open();
  auto edited = *state->newBindingPanel().draft();
  edited.keys = {kK};
  state->newBindingPanel().setDraft(edited);
  alerts.answers = {0};
  // Runs while the question is on screen. It clears itself before asking again, so a wrongly shown
  // second alert would be counted instead of starting an endless chain.
  alerts.whileShown = [&] {
    alerts.whileShown = nullptr;
    state->newBindingPanel().requestDiscard();
  };
  state->newBindingPanel().requestDiscard();
  EXPECT_EQ(alerts.shown.size(), 1u);
  EXPECT_FALSE(state->newBindingPanel().isPresented());
  // The scheduler has not moved since the panel closed, so the edited draft still exists and still
  // counts as changed. The closed panel, and not a missing draft, must be what stops the next
  // question.
  ASSERT_TRUE(state->newBindingPanel().hasChanges());
  state->newBindingPanel().requestDiscard();
  EXPECT_EQ(alerts.shown.size(), 1u);

  // Asked again later, it asks again.
  state->newBindingPanel().open();
  auto again = *state->newBindingPanel().draft();
  again.keys = {kK};
  state->newBindingPanel().setDraft(again);
  // Cancel this time: the total of two alerts shows that the guard against double questions was
  // lifted after the first answer, and the panel stays open.
  alerts.answers = {1};
  state->newBindingPanel().requestDiscard();
  EXPECT_EQ(alerts.shown.size(), 2u);
  EXPECT_TRUE(state->newBindingPanel().isPresented());
}

TEST_F(EditingRoadTest, DiscardAsksOnlyForAnEditedDraftAndTheClearingWaitsForItsToken) {
  startEditing({makeRow({kA})});
  state->newBindingPanel().open();
  // The draft still equals its initial state, so there is nothing to lose and no question to ask.
  state->newBindingPanel().requestDiscard();
  EXPECT_FALSE(state->newBindingPanel().isPresented()) << "an unchanged draft closes at once";
  EXPECT_TRUE(alerts.shown.empty());

  state->newBindingPanel().open();
  auto edited = *state->newBindingPanel().draft();
  edited.keys = {kK};
  state->newBindingPanel().setDraft(edited);
  // Cancel comes first and leaves the edited draft in place, so the same panel can be discarded
  // further down.
  alerts.answers = {1};
  state->newBindingPanel().requestDiscard();
  EXPECT_TRUE(state->newBindingPanel().isPresented()) << "Cancel keeps the panel";
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(alerts.shown[0].buttons.at(0).title, QStringLiteral("Discard"));

  alerts.answers = {0};
  state->newBindingPanel().requestDiscard();
  EXPECT_FALSE(state->newBindingPanel().isPresented());
  scheduler.advance(0.2);
  state->newBindingPanel().open();  // reopened within the delay
  const QUuid reopened = state->newBindingPanel().draft()->id;
  // 0.2 + 0.2 = 0.4 since the discard, past the point where its clearing was due, yet the reopened
  // draft must survive. Its own clearing starts with the next dismissal and falls between 0.27 and
  // 0.29 after it.
  scheduler.advance(0.2);
  ASSERT_TRUE(state->newBindingPanel().draft());
  EXPECT_EQ(state->newBindingPanel().draft()->id, reopened);
  state->newBindingPanel().dismiss();
  scheduler.advance(0.27);
  EXPECT_TRUE(state->newBindingPanel().draft());
  scheduler.advance(0.02);
  EXPECT_FALSE(state->newBindingPanel().draft());
}

// ---- Read-only key bindings

TEST_F(EditingRoadTest, ReadOnlyKeyBindingsLeaveTheWindowAndTheFileUnchanged) {
  // Root may write to files whatever their permission bits say, so the file below would not be
  // read-only for it; the check is handed to an unprivileged run instead.
  if (::geteuid() == 0) {
    EXPECT_TRUE(testsupport::passesAsNobody());
    return;
  }
  const auto a = makeRow({kA}), b = makeRow({kB});
  AppConfiguration configuration;
  configuration.setBindings({a, b});
  const QString file = m_dir.path() + QStringLiteral("/debug.json");
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Written directly and not through a store, so the file is complete before its permissions are
    // lowered and before a store opens it.
    out.write(configuration.encode());
  }
  ::chmod(QFile::encodeName(file).constData(), 0444);
  // Must be set before startEditing, as the store has to be pointed at this file before it loads
  // for the first time.
  beforeFirstLoad = [file](ConfigurationStore& s) { s.configureDebugKeyBindingsFile(file); };
  // No rows are passed because they come from the file; a and b turn up in the mirror without
  // having been stored by the test.
  startEditing({});
  ASSERT_TRUE(state->mirror().keyBindingsAreReadOnly());
  // Keeps the raw bytes for the comparison at the end, so even a rewrite with equal content but
  // another layout would be noticed.
  const QByteArray before = [&] {
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    return in.readAll();
  }();
  // The toggle works on the selection, so without this it would have nothing to change and the
  // refusal would prove little.
  state->selection().setSelectedRowIDs({a.id, b.id});

  const std::vector<std::pair<const char*, std::function<void()>>> edits = {
      {"update", [&] { state->editing().updateRow(a.id, "Edit", [](FlatKeysAndActionRow r) { return described(r, "x"); }); }},
      {"group name", [&] { state->editing().updateGroupName(holdSpace(), {kA}, QStringLiteral("G")); }},
      {"delete", [&] { state->editing().deleteRowsAfterConfirmation({a.id}); }},
      {"toggle", [&] { state->editing().toggleSelectedKeyBindingsEnabledState(); }},
      {"enabled cell", [&] { state->editing().setEnabledValue(a, false); }},
      {"new draft", [&] { state->newBindingPanel().open(); }},
      {"paste", [&] { state->editing().pasteKeyBindings(); }},
      {"import", [&] { state->editing().importKeyBindings(); }},
  };
  // The window is not restarted between the edits, as a refused edit may leave nothing behind that
  // the next one could notice.
  for (const auto& [name, edit] : edits) {
    SCOPED_TRACE(name);
    alerts.shown.clear();
    // An answer of 0 would confirm a deletion if that question were wrongly asked, and the missing
    // row would then show in the check below.
    alerts.answers = {0};
    edit();
    // Exactly one alert: the refusal replaces the usual questions instead of following them.
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0], editor::KeyBindingsAlert::readOnlyKeyBindings());
    EXPECT_EQ(*state->mirror().flatKeysAndActionRows(), (std::vector<FlatKeysAndActionRow>{a, b}));
    EXPECT_TRUE(state->mirror().keyBindingGroupMetadata().empty());
    EXPECT_FALSE(state->newBindingPanel().isPresented());
    EXPECT_EQ(state->editing().undoStack().count(), 0);
  }
  // The import was refused before it asked for a file, so the user does not choose one in vain.
  EXPECT_TRUE(filePanels.empty());
  // Lets a wrongly queued write reach the disk before the bytes are compared; otherwise it could
  // slip past the check.
  store().flushPendingWrites();
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_EQ(in.readAll(), before);
}

}  // namespace
