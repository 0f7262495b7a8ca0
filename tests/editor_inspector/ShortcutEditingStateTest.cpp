// The shortcut section's state: the live editor (recording, draft, save and
// its checks), the manual editor sheet, the carried-over continuation, and
// what the host hears about editing and unsaved drafts.
#include "InspectorHarness.h"
#include "editor/inspector/ShortcutRowTransforms.h"
#include "editor/recording/LeaderKeyEditorState.h"

using namespace editor_test;
using namespace editor_inspector_test;
using editor::SettingError;
using editor::ShortcutConflict;
using editor::ShortcutEditingState;
using editor::ShortcutRecordingState;

namespace {

// Runs the editing state against a harness that holds a single two-key binding. The live, draft
// and manual parts work on one shared state, so a change made through draft() is seen by the other
// two; results are read back from the harness's rows and logs.
class ShortcutEditing : public ::testing::Test {
 protected:
  // Shows the binding and then empties the logs, so that reports caused by showing it do not count
  // in a test's expectations. undoNames is left as it is.
  void open(const FlatKeysAndActionRow& inspected) {
    h.show(inspected.id);
    h.log.clear();
    h.editingReports.clear();
    h.unsavedReports.clear();
  }
  ShortcutEditingState& state() { return h.model.shortcutEditing(); }
  // Asks the harness on each call, so after a save the tests pass the stored keys on and not the
  // ones in edited.
  FlatKeysAndActionRow row() { return h.inspected(); }

  // Has to stay above h: members are initialised in declaration order, and h is built from this
  // row. It also serves as the untouched original to compare with after an edit.
  FlatKeysAndActionRow edited = makeRow({kA, kS});
  InspectorHarness h{{edited}};
};

// ---- Live editor, inspector form

TEST_F(ShortcutEditing, ARecordingBecomesADraftUntilSaved) {
  open(edited);
  state().live().beginShortcutEdit(row());
  EXPECT_EQ(state().phase(row()), ShortcutEditingState::Phase::draft);
  // The phase follows the recorder's reported state: an open editor counts as draft until such a
  // state arrives, and as recording while one is set.
  state().live().recordingStateChanged(ShortcutRecordingState::forRecording(false, {}));
  EXPECT_EQ(state().phase(row()), ShortcutEditingState::Phase::recording);
  // Opening the editor and starting to record give just these two reports. The draft still equals
  // the stored shortcut, so it is reported as none.
  EXPECT_EQ(h.log, (std::vector<QString>{"editing:true", "unsaved:none"}));

  // The recorder's state is cleared before its result is delivered. With no state left the phase
  // falls back to draft, now holding the recorded keys.
  state().live().recordingStateChanged(std::nullopt);
  state().live().didRecord(row(), holdSpace(), {kD});
  EXPECT_EQ(state().phase(row()), ShortcutEditingState::Phase::draft);
  // From here on the draft differs from the row, so the host is told which binding has unsaved
  // work, by its id.
  EXPECT_EQ(h.unsavedReports.back(), editor::KeyBindingInspectorUnsavedShortcutDraft{edited.id});
  EXPECT_TRUE(state().live().canSaveShortcutEdit(row()));

  // Escape after a change keeps the draft.
  state().live().didCancelRecording(row());
  EXPECT_TRUE(state().live().isLiveEditorOpen(row()));

  // A save goes through one named row update, which makes it a single undo step, then closes the
  // editor and withdraws the unsaved draft as its last report.
  EXPECT_TRUE(state().live().saveShortcutEdit(row()));
  EXPECT_EQ(h.inspected().keys, std::vector<int>{kD});
  EXPECT_EQ(h.undoNames, std::vector<QString>{"Change Key Binding Shortcut"});
  EXPECT_EQ(state().phase(row()), ShortcutEditingState::Phase::showing);
  EXPECT_EQ(h.log.back(), QStringLiteral("unsaved:none"));
}

TEST_F(ShortcutEditing, EscapeRightAfterBeginningCloses) {
  open(edited);
  state().live().beginShortcutEdit(row());
  // Nothing was recorded, so there is no draft worth keeping and the cancel closes the editor.
  // Compare the cancel after didRecord above, which leaves it open.
  state().live().didCancelRecording(row());
  EXPECT_FALSE(state().live().isLiveEditorOpen(row()));
  EXPECT_EQ(h.editingReports, (std::vector<bool>{true, false}));
}

TEST_F(ShortcutEditing, OnlyAChangedKeepsTapFunctionIsAnUnsavedChange) {
  open(edited);
  state().live().beginShortcutEdit(row());
  EXPECT_FALSE(state().live().hasUnsavedShortcutChange(row()));
  // The keys are the stored ones and just the hold leader's flag is turned off, so a comparison by
  // keys alone would miss this change.
  state().live().didRecord(row(), holdSpace(false), edited.keys);
  EXPECT_TRUE(state().live().hasUnsavedShortcutChange(row()));
}

TEST_F(ShortcutEditing, SaveIsDisabledWithoutEditing) {
  // Set before open(), so the row is shown with editing already off. The manual sheet test changes
  // the flag later and calls refresh() for that.
  h.flags.canEditKeyBindings = false;
  open(edited);
  state().live().beginShortcutEdit(row());
  state().live().didRecord(row(), holdSpace(), {kD});
  EXPECT_FALSE(state().live().canSaveShortcutEdit(row()));
  // The save checks for itself as well: called without asking canSaveShortcutEdit first, it still
  // returns false and leaves the row alone.
  EXPECT_FALSE(state().live().saveShortcutEdit(row()));
  EXPECT_EQ(h.inspected().keys, edited.keys);
}

// One row of the live save's checks: the other binding, the inspected one's
// enabled flag, and what the save shows.
struct SaveCase {
  const char* name;
  FlatKeysAndActionRow other;
  bool inspectedEnabled;
  // Key code reserved for the Search Trigger; empty means that none is reserved.
  std::optional<int> searchTrigger;
  // When false, the save skips the conflict checks: the case that sets it clashes both with an
  // enabled binding and with the Search Trigger, and is saved all the same.
  bool showsValidationMessages;
  std::vector<int> draftKeys;
  bool saved;
  // This and showsConflicts are compared just for refused saves; an accepted case leaves the loop
  // before them.
  std::optional<QString> message;
  bool showsConflicts;
};

// The last case shows the order. Its draft {kD} clashes in three ways: same keys as an enabled
// binding, a leader with another tap behavior, and the Search Trigger. It ends without a message,
// as the exact conflict does, so that check comes before the other two. In the branch case the
// draft {kD, kF} merely extends the other binding's {kD}, whose continuation is -1, and the save
// passes.
TEST(LiveShortcutSave, ChecksInOrderWithTheirMessages) {
  const std::vector<SaveCase> cases{
      {"no trigger key", makeRow({kK}), true, std::nullopt, true, {}, false,
       QStringLiteral("Record at least one trigger key."), false},
      {"exact conflict with an enabled binding", makeRow({kD}), true, std::nullopt, true, {kD}, false, std::nullopt,
       true},
      {"exact conflict with a disabled binding", makeRow({kD}, holdSpace(), allApps(), false), true, std::nullopt, true,
       {kD}, true, std::nullopt, false},
      {"branch conflict", makeRow({kD}, holdSpace(), allApps(), true, -1), true, std::nullopt, true, {kD, kF}, true,
       std::nullopt, false},
      {"hold leader that removes its tap", makeRow({kK}, holdSpace(false)), true, std::nullopt, true, {kD}, false,
       QStringLiteral("This hold leader uses a different tap behavior than an enabled key binding."), true},
      {"the same leader disabled", makeRow({kK}, holdSpace(false), allApps(), false), true, std::nullopt, true, {kD},
       true, std::nullopt, false},
      {"Search Trigger in the keys", makeRow({kK}), true, kD, true, {kD}, false,
       QStringLiteral("This shortcut uses the global Search Trigger."), true},
      {"Search Trigger on a disabled binding", makeRow({kK}), false, kD, true, {kD}, true, std::nullopt, false},
      {"no checks without validation messages", makeRow({kD}), true, kD, false, {kD}, true, std::nullopt, false},
      {"a shortcut conflict wins over the tap conflict", makeRow({kD}, holdSpace(false)), true, kD, true, {kD}, false,
       std::nullopt, true},
  };
  for (const auto& c : cases) {
    FlatKeysAndActionRow inspected = makeRow({kA, kS});
    inspected.enabled = c.inspectedEnabled;
    // A new harness for each case, because an accepted save changes the stored row. The enabled
    // flag is set first, since the harness is built from this value.
    InspectorHarness h({inspected, c.other});
    h.flags.reservedTriggerKeyCode = c.searchTrigger;
    h.flags.showsValidationMessages = c.showsValidationMessages;
    h.show(inspected.id);
    auto& state = h.model.shortcutEditing();
    state.live().beginShortcutEdit(inspected);
    state.live().didRecord(inspected, holdSpace(), c.draftKeys);
    EXPECT_EQ(state.live().saveShortcutEdit(h.inspected()), c.saved) << c.name;
    // A refused save has to leave {kA, kS} in place. An accepted one stores the draft, for example
    // {kD, kF} in the branch case.
    EXPECT_EQ(h.inspected().keys, c.saved ? c.draftKeys : inspected.keys) << c.name;
    if (c.saved) continue;
    EXPECT_EQ(state.draft().shortcutValidationMessage(), c.message) << c.name;
    EXPECT_EQ(state.draft().shouldShowShortcutConflicts(), c.showsConflicts) << c.name;
    EXPECT_TRUE(state.live().isLiveEditorOpen(inspected)) << c.name << ": the draft stays for another try";
    EXPECT_EQ(state.draft().shortcutTriggerKeys(), c.draftKeys) << c.name;
  }
}

TEST_F(ShortcutEditing, ShowOnALiveConflictClosesTheEditorFirst) {
  const auto other = makeRow({kD});
  // Added before open(), so the model already knows both bindings when the conflict is looked up.
  h.rows.push_back(other);
  open(edited);
  state().live().beginShortcutEdit(row());
  state().live().didRecord(row(), holdSpace(), {kD});
  const auto conflicts = state().draft().currentShortcutConflicts(row());
  // An assertion that stops the test, because conflicts[0] is read below.
  ASSERT_EQ(conflicts.size(), 1u);
  h.log.clear();
  state().live().showLiveShortcutConflict(conflicts[0]);
  // The order matters: the host hears that editing has ended and that no draft is pending before
  // it is asked to show the other binding, so it does not move on with an edit still reported as
  // open.
  EXPECT_EQ(h.log, (std::vector<QString>{"editing:false", "unsaved:none", "show:" + uuidText(other.id)}));
}

// ---- Live editor, draft-panel form

TEST_F(ShortcutEditing, TheDraftPanelAppliesARecordingAtOnce) {
  h.flags.purpose = KeyBindingInspectorPurpose::draftPanel;
  open(edited);
  state().live().beginShortcutEdit(row());
  h.log.clear();
  // In this form a recording is its own save. No saveShortcutEdit follows, and the row already
  // holds the new keys when didRecord returns.
  state().live().didRecord(row(), holdSpace(), {kD, kF});
  // Completion of the recording is reported before the row update, and the editor's close after
  // it, so the host can tell a finished recording from an edit that was dropped.
  EXPECT_EQ(h.log, (std::vector<QString>{"recordingCompleted", "update:Change Key Binding Shortcut", "editing:false",
                                         "unsaved:none"}));
  EXPECT_EQ(h.inspected().keys, (std::vector<int>{kD, kF}));
  EXPECT_FALSE(state().live().isLiveEditorOpen(row()));
}

TEST_F(ShortcutEditing, TheDraftPanelClosesOnAClickOutsideEvenWithADraft) {
  for (const auto purpose : {KeyBindingInspectorPurpose::inspector, KeyBindingInspectorPurpose::draftPanel}) {
    h.flags.purpose = purpose;
    open(edited);
    state().live().beginShortcutEdit(row());
    // Changes the draft without recording. In the inspector form this difference is what keeps the
    // editor open on the click; the draft panel closes regardless.
    state().draft().appendShortcutTriggerKey(kD);  // a draft that differs
    state().live().didClickOutsideWhileRecording(row());
    EXPECT_EQ(state().live().isLiveEditorOpen(row()), purpose == KeyBindingInspectorPurpose::inspector);
    // The inspector pass ends with its editor still open, so it is reset here to let the next pass
    // start from a closed one.
    state().live().resetShortcutEditor();
  }
}

// ---- Availability keyboard of the live editor

TEST_F(ShortcutEditing, TheLiveKeyboardWorksOnlyWhileTriggerKeysAreRecorded) {
  h.flags.reservedTriggerKeyCode = std::nullopt;  // Search Trigger off
  open(edited);
  state().live().beginShortcutEdit(row());
  auto idle = state().live().liveKeyboardInputs(row());
  EXPECT_FALSE(idle.isEnabled);
  EXPECT_FALSE(idle.reservedKeyCode);
  // The inputs taken while idle are handed back with the click, and their isEnabled is false, so
  // the draft has to keep {kA, kS}.
  state().live().liveKeyboardKeyClicked(row(), idle, kK);
  EXPECT_EQ(state().draft().shortcutTriggerKeys(), edited.keys) << "a disabled keyboard takes no clicks";

  // The recorder holds a tap leader and one key so far.
  auto recording = ShortcutRecordingState::forRecording(false, {});
  ShortcutRecordingState::Modifiers ctrl{ShortcutRecordingState::Modifier::command};
  // Space goes down with a modifier and comes up again before another key is pressed, which makes
  // it a tap leader. The empty FlagsChanged lets go of the modifier, so kD then counts as a plain
  // trigger key.
  recording.handle(ShortcutRecordingState::KeyDown{kSpace, ctrl, false});
  recording.handle(ShortcutRecordingState::KeyUp{kSpace});
  recording.handle(ShortcutRecordingState::FlagsChanged{{}});
  recording.handle(ShortcutRecordingState::KeyDown{kD, {}, false});
  recording.handle(ShortcutRecordingState::KeyUp{kD});
  // The leader is dereferenced below, so the test stops here if the events above did not produce
  // one.
  ASSERT_TRUE(recording.recordingLeaderKey());
  state().live().recordingStateChanged(recording);
  const auto live = state().live().liveKeyboardInputs(row());
  EXPECT_TRUE(live.isEnabled);
  // While recording, leader and prefix come from the recorder and not from the stored row or the
  // draft, which still hold the old shortcut.
  EXPECT_EQ(live.currentLeaderKey, *recording.recordingLeaderKey());
  EXPECT_EQ(live.prefixKeys, recording.triggerKeys());
  EXPECT_FALSE(live.candidateHoldContinuationIndexAfterAction) << "a tap leader has no continuation";

  h.log.clear();
  state().live().liveKeyboardKeyClicked(row(), live, kK);
  // The clicked key is added to what the recorder holds: kD becomes {kD, kK}, and the row's {kA,
  // kS} is replaced, not extended.
  std::vector<int> expected = recording.triggerKeys();
  expected.push_back(kK);
  EXPECT_EQ(state().draft().shortcutTriggerKeys(), expected);
  EXPECT_EQ(state().draft().shortcutLeaderKey(), *recording.recordingLeaderKey());
  EXPECT_TRUE(state().draft().shouldShowShortcutConflicts());
  // One report and no end of editing: the click leaves a draft behind in the open editor and saves
  // nothing.
  EXPECT_EQ(h.log, std::vector<QString>{"unsaved:row"});
  EXPECT_TRUE(state().live().isLiveEditorOpen(row()));
}

// ---- Continuation carried over to new keys

TEST(ShortcutContinuation, CountsFromTheEndAndDropsWhatNoLongerFits) {
  // A negative index counts from the last key, so with two keys -1 and -2 fit and -3 is dropped. A
  // positive one counts from the front starting at 1 and is turned round: 1 with two keys is the
  // first of them, hence -2. Zero names no key, 5 lies past the end, and a tap leader carries none
  // at all.
  struct Case {
    const char* name;
    LeaderKey leader;
    std::optional<int> stored;
    std::vector<int> keys;
    std::optional<int> expected;
  };
  // Each element spells out Case, because the list's type is deduced from its elements and bare
  // braces would give it none.
  for (const Case& c : {
           Case{"-1 with one key", holdSpace(), -1, {kA}, -1},
           Case{"-1 with three keys", holdSpace(), -1, {kA, kS, kD}, -1},
           Case{"-2 with one key", holdSpace(), -2, {kA}, std::nullopt},
           Case{"-2 with two keys", holdSpace(), -2, {kA, kS}, -2},
           Case{"-3 with two keys", holdSpace(), -3, {kA, kS}, std::nullopt},
           Case{"stored 1 with two keys", holdSpace(), 1, {kA, kS}, -2},
           Case{"stored 0", holdSpace(), 0, {kA, kS}, std::nullopt},
           Case{"stored 5 with two keys", holdSpace(), 5, {kA, kS}, std::nullopt},
           Case{"none", holdSpace(), std::nullopt, {kA}, std::nullopt},
           Case{"tap leader", tapCommand(), -1, {kA}, std::nullopt},
       }) {
    EXPECT_EQ(editor::carriedContinuationIndex(c.leader, c.stored, c.keys), c.expected) << c.name;
  }
}

TEST_F(ShortcutEditing, ASavedShortcutCarriesTheContinuationOver) {
  // Written straight into the harness's row before it is shown, so the edit starts with an index
  // that fits {kA, kS} but not the single key recorded below.
  h.rows[0].holdContinuationIndexAfterAction = -2;
  open(h.rows[0]);
  state().live().beginShortcutEdit(row());
  state().live().didRecord(row(), holdSpace(), {kD});
  ASSERT_TRUE(state().live().saveShortcutEdit(row()));
  EXPECT_FALSE(h.inspected().holdContinuationIndexAfterAction) << "-2 no longer fits one key";

  // A second edit of the same binding starts from what the first save stored, so row() is asked
  // again.
  state().live().beginShortcutEdit(row());
  state().live().didRecord(row(), tapCommand(), {kD, kF});
  ASSERT_TRUE(state().live().saveShortcutEdit(row()));
  EXPECT_FALSE(h.inspected().holdContinuationIndexAfterAction);
  EXPECT_EQ(h.inspected().leaderKey, tapCommand());
}

// ---- Record Again

TEST_F(ShortcutEditing, RecordAgainOpensEmptyAndReportsAtOnce) {
  open(edited);
  // The draft starts without keys and so differs from the stored {kA, kS} at once. That is why the
  // host hears of an unsaved draft here, while a plain beginShortcutEdit reports none.
  state().recordShortcutAgain(row());
  EXPECT_TRUE(state().live().isLiveEditorOpen(row()));
  EXPECT_TRUE(state().draft().shortcutTriggerKeys().empty());
  EXPECT_EQ(state().live().shortcutRecorderRestartToken(), 1);
  EXPECT_EQ(h.log, (std::vector<QString>{"editing:true", "unsaved:row"}));
}

TEST_F(ShortcutEditing, RecordAgainFromTheManualSheetMovesToTheLiveEditor) {
  open(edited);
  state().manual().beginManualShortcutEdit(row());
  state().recordShortcutAgain(row());
  EXPECT_FALSE(state().manual().isManualEditorOpen(row()));
  // The sheet's starting keys have to go along with the sheet, or they would outlive the edit they
  // belong to.
  EXPECT_FALSE(state().manual().manualShortcutEditorInitialTriggerKeys());
  EXPECT_TRUE(state().live().isLiveEditorOpen(row()));
}

// ---- Manual editor

TEST_F(ShortcutEditing, ManualSaveIsEnabledOnlyForAChangedShortcut) {
  open(edited);
  state().manual().beginManualShortcutEdit(row());
  EXPECT_FALSE(state().manual().canSaveManualShortcutEdit(row()));
  state().draft().appendShortcutTriggerKey(kD);
  EXPECT_TRUE(state().manual().canSaveManualShortcutEdit(row()));
  // The argument is a position, not a key code: index 2 is the kD just appended to {kA, kS}, and
  // removing it brings the stored shortcut back.
  state().draft().removeShortcutTriggerKey(2);
  EXPECT_FALSE(state().manual().canSaveManualShortcutEdit(row())) << "changed and changed back";

  state().draft().deleteAllShortcutTriggerKeys();
  // An empty list differs from the stored keys, so the button is enabled. That a key is needed is
  // checked by the save itself, which can then show its message and keep the sheet open.
  EXPECT_TRUE(state().manual().canSaveManualShortcutEdit(row()));
  EXPECT_FALSE(state().manual().saveManualShortcutEdit(row()));
  EXPECT_EQ(state().draft().shortcutValidationMessage(), QStringLiteral("Add at least one trigger key."));
  EXPECT_TRUE(state().manual().isManualEditorOpen(row()));

  h.flags.canEditKeyBindings = false;
  h.refresh();
  // Gives the draft a key and a difference again, so the missing permission alone keeps the save
  // disabled.
  state().draft().appendShortcutTriggerKey(kD);
  EXPECT_FALSE(state().manual().canSaveManualShortcutEdit(row()));
}

TEST_F(ShortcutEditing, ManualSheetOverAPendingLiveEditIsSavableAtOnce) {
  open(edited);
  state().live().beginShortcutEdit(row());
  state().live().didRecord(row(), holdSpace(), {kD});
  state().manual().beginManualShortcutEdit(row());
  EXPECT_EQ(state().draft().shortcutTriggerKeys(), std::vector<int>{kD}) << "the sheet starts from the live draft";
  // The draft is compared with the stored binding and not with what the sheet opened with, so a
  // recording taken over from the live editor counts as a change without another edit.
  EXPECT_TRUE(state().manual().canSaveManualShortcutEdit(row()));
}

TEST_F(ShortcutEditing, AnInvalidLeaderKeyDisablesSaveAndSaysWhy) {
  open(edited);
  state().manual().beginManualShortcutEdit(row());
  state().draft().appendShortcutTriggerKey(kD);
  // The leader key editor reports either an error or a leader. An error is kept next to the last
  // valid leader and blocks the save even though the keys have changed; the next valid report
  // clears it.
  state().draft().leaderKeyEditorReported(SettingError::invalidCustomKeyCode);
  EXPECT_EQ(state().draft().shortcutValidationMessage(), QStringLiteral("Invalid leader key: invalid custom key code."));
  EXPECT_FALSE(state().manual().canSaveManualShortcutEdit(row()));
  EXPECT_EQ(state().draft().shortcutLeaderKey(), holdSpace()) << "the last valid leader stays";
  state().draft().leaderKeyEditorReported(holdSpace(false));
  EXPECT_FALSE(state().draft().shortcutValidationMessage());
  EXPECT_TRUE(state().manual().canSaveManualShortcutEdit(row()));
}

TEST_F(ShortcutEditing, ManualSaveKeepsRepeatedKeysAndTheContinuationRule) {
  h.rows[0].holdContinuationIndexAfterAction = -1;
  open(h.rows[0]);
  state().manual().beginManualShortcutEdit(row());
  state().draft().appendShortcutTriggerKey(kD);
  // The same key twice is intended: trigger keys are a sequence and not a set, so neither the
  // draft nor the save may merge them.
  state().draft().appendShortcutTriggerKey(kD);
  h.log.clear();
  ASSERT_TRUE(state().manual().saveManualShortcutEdit(row()));
  EXPECT_EQ(h.inspected().keys, (std::vector<int>{kA, kS, kD, kD}));
  // -1 still fits, as the save goes from two keys to four and the index counts from the end.
  EXPECT_EQ(h.inspected().holdContinuationIndexAfterAction, -1);
  // The expected log has two reports of ended editing in a row, so a change that sends one or
  // three of them shows up here.
  EXPECT_EQ(h.log, (std::vector<QString>{"update:Change Key Binding Shortcut", "editing:false", "editing:false",
                                         "unsaved:none"}));
  EXPECT_FALSE(state().manual().isManualEditorOpen(row()));

  h.rows[0].holdContinuationIndexAfterAction = -3;
  h.refresh();
  state().manual().beginManualShortcutEdit(row());
  state().draft().removeShortcutTriggerKey(0);
  // Position 0 again, because the list has moved up: {kA, kS, kD, kD} becomes {kS, kD, kD} and
  // then {kD, kD}.
  state().draft().removeShortcutTriggerKey(0);
  ASSERT_TRUE(state().manual().saveManualShortcutEdit(row()));
  EXPECT_FALSE(h.inspected().holdContinuationIndexAfterAction) << "-3 with two keys";

  state().manual().beginManualShortcutEdit(row());
  // Just the leader changes and the keys stay {kD, kD}, which is enough for the save to go
  // through.
  state().draft().leaderKeyEditorReported(tapCommand());
  ASSERT_TRUE(state().manual().saveManualShortcutEdit(row()));
  EXPECT_FALSE(h.inspected().holdContinuationIndexAfterAction);
}

TEST(ManualShortcutSave, ChecksFollowTheValidationFlag) {
  struct Case {
    const char* name;
    FlatKeysAndActionRow other;
    std::optional<int> searchTrigger;
    // When false, the save skips the conflict checks, as in the live editor: that case is saved
    // despite an exact conflict and the Search Trigger.
    bool showsValidationMessages;
    bool saved;
    std::optional<QString> message;
  };
  for (const Case& c : {
           Case{"enabled exact conflict", makeRow({kD}), std::nullopt, true, false, std::nullopt},
           Case{"disabled exact conflict", makeRow({kD}, holdSpace(), allApps(), false), std::nullopt, true, true,
                std::nullopt},
           Case{"before the panel's first save attempt", makeRow({kD}), kD, false, true, std::nullopt},
           Case{"tap behaviour", makeRow({kK}, holdSpace(false)), std::nullopt, true, false,
                QStringLiteral("This hold leader uses a different tap behavior than an enabled key binding.")},
           Case{"Search Trigger", makeRow({kK}), kD, true, false,
                QStringLiteral("This shortcut uses the global Search Trigger.")},
           Case{"Search Trigger off", makeRow({kK}), std::nullopt, true, true, std::nullopt},
       }) {
    const auto inspected = makeRow({kA});
    InspectorHarness h({inspected, c.other});
    h.flags.reservedTriggerKeyCode = c.searchTrigger;
    h.flags.showsValidationMessages = c.showsValidationMessages;
    h.show(inspected.id);
    auto& state = h.model.shortcutEditing();
    state.manual().beginManualShortcutEdit(inspected);
    // Turns {kA} into {kD} the way a user does it, by removing the old key and adding the new one,
    // so the draft passes through an empty list.
    state.draft().removeShortcutTriggerKey(0);
    state.draft().appendShortcutTriggerKey(kD);
    EXPECT_EQ(state.manual().saveManualShortcutEdit(h.inspected()), c.saved) << c.name;
    if (!c.saved) {
      EXPECT_EQ(state.draft().shortcutValidationMessage(), c.message) << c.name;
      // A refused save leaves the sheet open, so that its draft can be corrected.
      EXPECT_TRUE(state.manual().isManualEditorOpen(inspected)) << c.name;
    }
  }
}

TEST_F(ShortcutEditing, ManualConflictRowsListDisabledBindingsToo) {
  h.rows.push_back(makeRow({kD}, holdSpace(), allApps(), false));
  open(edited);
  state().manual().beginManualShortcutEdit(row());
  state().draft().deleteAllShortcutTriggerKeys();
  state().draft().appendShortcutTriggerKey(kD);
  // The list shows the disabled binding although it would not stop a save: the disabled exact
  // conflict in the cases above is saved.
  EXPECT_EQ(state().draft().currentShortcutConflicts(row()).size(), 1u);
  EXPECT_EQ(state().draft().triggerKeyPickerPlaceholder(), QStringLiteral("Add more keys"));
}

TEST_F(ShortcutEditing, CancellingTheSheetRestoresTheLiveDraft) {
  open(edited);
  state().live().beginShortcutEdit(row());
  state().live().didRecord(row(), holdSpace(), {kD});
  state().manual().beginManualShortcutEdit(row());
  state().draft().appendShortcutTriggerKey(kF);
  state().draft().leaderKeyEditorReported(holdSpace(false));
  // Cancelling undoes what was done in the sheet, keys and leader alike, and goes back to the
  // draft from before it opened. It does not go back to the stored {kA, kS}, so the host still has
  // an unsaved draft to track.
  state().manual().cancelManualShortcutEdit(row());
  EXPECT_EQ(state().draft().shortcutTriggerKeys(), std::vector<int>{kD});
  EXPECT_EQ(state().draft().shortcutLeaderKey(), holdSpace());
  EXPECT_TRUE(state().live().isLiveEditorOpen(row()));
  EXPECT_EQ(h.unsavedReports.back(), editor::KeyBindingInspectorUnsavedShortcutDraft{edited.id});
}

// A live editor left open under the closed sheet is still editing: the host
// keeps its key map off while the recorded shortcut is pending.
TEST_F(ShortcutEditing, ClosingTheSheetOverALiveEditorReportsEditingStillActive) {
  open(edited);
  state().live().beginShortcutEdit(row());
  state().live().didRecord(row(), holdSpace(), {kD});
  state().manual().beginManualShortcutEdit(row());
  state().manual().cancelManualShortcutEdit(row());
  // Each report so far is true, the last one from closing the sheet: closing reports whether some
  // editor is still active, not that the sheet has gone.
  EXPECT_EQ(h.editingReports, (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(state().isEditingActive());

  // A conflict row's Show closes only the sheet, too.
  state().manual().beginManualShortcutEdit(row());
  // The conflict is made by hand and its row is not among the harness's bindings; the call works
  // on the conflict it is given.
  state().manual().showManualShortcutConflict(ShortcutConflict{ShortcutConflict::Kind::exact, makeRow({kD})});
  EXPECT_TRUE(h.editingReports.back());

  // Without a live editor the sheet's close ends editing.
  state().live().resetShortcutEditor();
  state().manual().beginManualShortcutEdit(row());
  state().manual().cancelManualShortcutEdit(row());
  EXPECT_FALSE(h.editingReports.back());
  EXPECT_FALSE(state().isEditingActive());
}

}  // namespace
