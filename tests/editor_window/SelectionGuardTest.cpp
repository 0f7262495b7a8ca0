// The selection guard of the key-bindings window: leaving the one binding
// that holds an unsaved inspector edit asks first, two turns later, while the
// old selection stays on screen.
#include "EditorWindowFixture.h"
#include "editor/EditorTestRows.h"

using namespace editor_test;
using namespace editor_window_test;
using editor::KeyBindingInspectorInvalidActionDraft;
using editor::KeyBindingInspectorUnsavedShortcutDraft;

namespace {

// Moves the selection away from a row with an unsaved draft and checks when the question comes up
// and what each answer leaves behind. A draft on the only selected row makes `setSelectedRowIDs`
// hold the request; the test then advances `scheduler` by hand, and the second turn shows the
// alert and applies or drops the request. Answers must therefore be queued before that turn.
// Showing a row, locating a shortcut and choosing a tree node are checked against the same guard.
class SelectionGuardTest : public EditorWindowTest {
 protected:
  // Selects `a` while no draft exists, so the change goes through at once and the tests begin with
  // `a` alone in the selection.
  void SetUp() override {
    start(std::vector<FlatKeysAndActionRow>{a, b, c});
    state->selection().setSelectedRowIDs({a.id});
  }
  // Built with the fixture, before SetUp, so each test gets new ids and can compare against the
  // same rows it handed to the window.
  FlatKeysAndActionRow a = makeRow({kA}), b = makeRow({kB}), c = makeRow({kD});
};

// One run of the guard with its expected end. The end depends on the answer alone; a second
// request made in the meantime must not change it.
struct Timeline {
  // Becomes part of the GoogleTest name, so it may hold only letters, digits and underscores.
  const char* name;
  int answer;                    // 0: "Discard Changes", 1: "Stay"
  bool secondRequestWhilePending;
  bool expectsB;                 // else A stays selected
  bool draftKept;
};

class SelectionGuardTimeline : public SelectionGuardTest, public ::testing::WithParamInterface<Timeline> {};

TEST_P(SelectionGuardTimeline, AsksTwoTurnsLaterAndKeepsTheOldSelectionMeanwhile) {
  const Timeline& t = GetParam();
  state->selection().setInspectorInvalidActionDraft(KeyBindingInspectorInvalidActionDraft{a.id, QStringLiteral("URL is empty.")});
  bool afterApplyRan = false;
  // The id changes whenever the list has to show the old selection again, so comparing it before
  // and after reveals a request that was turned back.
  const QUuid resetBefore = state->selection().selectionPresentationResetID();

  // The callback belongs to this request and runs only if the selection really moves to `b`; Stay
  // drops it.
  state->selection().setSelectedRowIDs({b.id}, [&] { afterApplyRan = true; });
  EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{a.id});
  EXPECT_TRUE(state->selection().isSelectionConfirmationPending());
  EXPECT_NE(state->selection().selectionPresentationResetID(), resetBefore) << "the list is told to show A again";

  // A request for `c` while the question is pending is dropped, not queued: the run ends on `b` or
  // `a`. It still gets a new reset id, because the list may already have highlighted `c`.
  if (t.secondRequestWhilePending) {
    const QUuid resetAfterFirst = state->selection().selectionPresentationResetID();
    state->selection().setSelectedRowIDs({c.id});
    EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{a.id});
    EXPECT_NE(state->selection().selectionPresentationResetID(), resetAfterFirst);
  }

  scheduler.runTurn();
  EXPECT_TRUE(alerts.shown.empty()) << "asked after the second turn, not the first";
  alerts.answers = {t.answer};
  scheduler.runTurn();
  ASSERT_EQ(alerts.shown.size(), 1u) << "only the first request is decided";
  EXPECT_EQ(alerts.shown[0], editor::KeyBindingsAlert::discardInvalidActionDraft(QStringLiteral("URL is empty.")));
  EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("Discard invalid action changes?"));

  EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{t.expectsB ? b.id : a.id});
  EXPECT_EQ(afterApplyRan, t.expectsB);
  EXPECT_EQ(state->selection().inspectorInvalidActionDraft().has_value(), t.draftKept);
  EXPECT_FALSE(state->selection().isSelectionConfirmationPending());
  // Extra turns would bring up a late question, for example one left over from the dropped request
  // for `c`.
  scheduler.runTurns(3);
  EXPECT_EQ(alerts.shown.size(), 1u);
}

// Both answers, each with and without a second request. The last function turns the name field
// into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Answers, SelectionGuardTimeline,
                         ::testing::Values(Timeline{"Discard", 0, false, true, false},
                                           Timeline{"Stay", 1, false, false, true},
                                           Timeline{"DiscardWithRequestWhilePending", 0, true, true, false},
                                           Timeline{"StayWithRequestWhilePending", 1, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A draft counts only while its row is the whole selection. Here `a` is selected together with
// `c`, so the move to `b` happens at once and no draft remains.
TEST_F(SelectionGuardTest, AReportForARowNotAloneInTheSelectionIsDroppedWithoutAsking) {
  state->selection().setSelectedRowIDs({a.id, c.id});
  state->selection().setInspectorInvalidActionDraft(KeyBindingInspectorInvalidActionDraft{a.id, QStringLiteral("bad")});
  state->selection().setSelectedRowIDs({b.id});
  EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{b.id});
  EXPECT_FALSE(state->selection().inspectorInvalidActionDraft());
  scheduler.runTurns(3);
  EXPECT_TRUE(alerts.shown.empty());
}

// Both drafts belong to `a`, yet two turns bring up one question. Discarding answers for the
// invalid action alone, so the shortcut draft must still be there to be asked about.
TEST_F(SelectionGuardTest, TheInvalidActionQuestionComesFirstAndDiscardsOnlyItsDraft) {
  state->selection().setInspectorInvalidActionDraft(KeyBindingInspectorInvalidActionDraft{a.id, QStringLiteral("bad")});
  state->selection().setInspectorUnsavedShortcutDraft(KeyBindingInspectorUnsavedShortcutDraft{a.id});
  alerts.answers = {0};
  state->selection().setSelectedRowIDs({b.id});
  scheduler.runTurns(2);
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("Discard invalid action changes?"));
  EXPECT_FALSE(state->selection().inspectorInvalidActionDraft());
  EXPECT_TRUE(state->selection().inspectorUnsavedShortcutDraft());
}

TEST_F(SelectionGuardTest, AnUnsavedShortcutAsksItsOwnQuestion) {
  state->selection().setInspectorUnsavedShortcutDraft(KeyBindingInspectorUnsavedShortcutDraft{a.id});
  alerts.answers = {0};
  state->selection().setSelectedRowIDs({b.id});
  scheduler.runTurns(2);
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(alerts.shown[0], editor::KeyBindingsAlert::discardUnsavedShortcutDraft());
  // Button 1 is the one that stays, so pressing Escape keeps the edit.
  EXPECT_EQ(alerts.shown[0].buttons[1].keyEquivalent, editor::KeyBindingsAlert::KeyEquivalent::escape);
  EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{b.id});
  EXPECT_FALSE(state->selection().inspectorUnsavedShortcutDraft());
}

// Nothing is being left, so no question is needed: the continuation runs before the call returns,
// and the draft and the reset id stay as they were.
TEST_F(SelectionGuardTest, TheSameSelectionOnlyRunsItsContinuation) {
  state->selection().setInspectorInvalidActionDraft(KeyBindingInspectorInvalidActionDraft{a.id, QStringLiteral("bad")});
  const QUuid reset = state->selection().selectionPresentationResetID();
  int ran = 0;
  state->selection().setSelectedRowIDs({a.id}, [&] { ++ran; });
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(state->selection().selectionPresentationResetID(), reset);
  EXPECT_FALSE(state->selection().isSelectionConfirmationPending());
  EXPECT_TRUE(state->selection().inspectorInvalidActionDraft());
}

TEST_F(SelectionGuardTest, DeleteRouteFollowsTheSelectionOneTurnLater) {
  // Drops the routes recorded while the window started, so the emptiness check below sees only
  // this change.
  host.routes.clear();
  state->selection().setSelectedRowIDs({b.id, c.id});
  EXPECT_TRUE(host.routes.empty());
  scheduler.runTurn();
  ASSERT_FALSE(host.routes.empty());
  EXPECT_TRUE(host.routes.back().canDelete);
  // Calls the callback that came with the route, which must delete the rows selected when the
  // route was made.
  host.routes.back().onDelete();
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0], (QSet<QUuid>{b.id, c.id}));

  state->selection().setSelectedRowIDs({});
  scheduler.runTurn();
  EXPECT_FALSE(host.routes.back().canDelete);
}

TEST_F(SelectionGuardTest, ShowRowRevealsTheRowEvenWhileAQuestionHoldsTheSelection) {
  // A filter that matches none of the rows: the row asked for can be shown only if the filter goes
  // away.
  state->view().setSearchText(QStringLiteral("key:zzz"));
  state->view().setSearchVisible(true);
  state->selection().setInspectorInvalidActionDraft(KeyBindingInspectorInvalidActionDraft{a.id, QStringLiteral("bad")});
  center().post(NotificationNames::OrvaneShowKeyBindingRow, QVariant::fromValue(c.id));
  EXPECT_TRUE(state->view().searchText().isEmpty());
  EXPECT_FALSE(state->view().isSearchVisible());
  // Scrolling, focus and clearing the search do not wait for the answer here; only the selection
  // does.
  EXPECT_EQ(state->selection().scrollTargetRowID(), c.id);
  EXPECT_EQ(host.focusRequests, 1);
  EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{a.id}) << "held back by the question";
  alerts.answers = {0};
  scheduler.runTurns(2);
  EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{c.id});

  // The draft was discarded above, so nothing would hold a selection change back, and a wrongly
  // accepted value would show at once.
  center().post(NotificationNames::OrvaneShowKeyBindingRow, QStringLiteral("not a uuid"));
  EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{c.id});
}

// Find by Shortcut: every match is listed and selected; the scroll and the
// focus wait for the question and happen only if the user lets the change go.
TEST_F(SelectionGuardTest, LocatingAShortcutSelectsEveryMatchOnceTheQuestionAllowsIt) {
  struct Case {
    const char* name;
    int answer;  // 0: "Discard Changes", 1: "Stay"
    bool moves;
  };
  for (const Case& t : {Case{"discard", 0, true}, Case{"stay", 1, false}}) {
    SCOPED_TRACE(t.name);
    // The same window serves both cases. The discard case leaves `b` and `c` selected, so `a` has
    // to be selected again before it gets a new draft.
    state->selection().setSelectedRowIDs({a.id});
    scheduler.runTurns(3);
    state->view().setSearchText(QStringLiteral("key:zzz"));
    state->view().setSearchVisible(true);
    state->view().setShortcutLocatorPresented(true);
    state->selection().setInspectorInvalidActionDraft(KeyBindingInspectorInvalidActionDraft{a.id, QStringLiteral("bad")});
    // The discard case leaves `c` as the scroll target, which would make the stay case fail its
    // check for none. A null id is passed when there is no target.
    state->selection().clearScrollTarget(state->selection().scrollTargetRowID().value_or(QUuid()));
    host.focusRequests = 0;
    alerts.shown.clear();

    // The matches are given as `c`, then `b`, against the order of the list, so the scroll target
    // below shows that the first match passed in is used.
    state->navigation().locateRecordedShortcut({c.id, b.id});
    EXPECT_FALSE(state->view().isShortcutLocatorPresented());
    EXPECT_TRUE(state->view().searchText().isEmpty()) << "every found row is listed";
    EXPECT_FALSE(state->view().isSearchVisible());
    EXPECT_EQ(host.focusRequests, 0) << "not before the question is answered";
    alerts.answers = {t.answer};
    scheduler.runTurns(2);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(state->selection().selectedRowIDs(), t.moves ? (QSet<QUuid>{b.id, c.id}) : QSet<QUuid>{a.id});
    EXPECT_EQ(state->selection().scrollTargetRowID(), t.moves ? std::optional<QUuid>(c.id) : std::nullopt);
    EXPECT_EQ(host.focusRequests, t.moves ? 1 : 0);
    // Stay keeps the draft, and it would hold back the next change of selection.
    state->selection().setInspectorInvalidActionDraft(std::nullopt);
  }

  // No match: the panel closes and nothing else moves.
  state->view().setShortcutLocatorPresented(true);
  state->view().setSearchText(QStringLiteral("kept"));
  const auto selected = state->selection().selectedRowIDs();
  // With no rows to show, the filter must survive, unlike above where it was cleared to list the
  // matches.
  state->navigation().locateRecordedShortcut({});
  EXPECT_FALSE(state->view().isShortcutLocatorPresented());
  EXPECT_EQ(state->view().searchText(), QStringLiteral("kept"));
  EXPECT_EQ(state->selection().selectedRowIDs(), selected);
}

TEST_F(SelectionGuardTest, SelectingAGroupNodeGoesThroughTheGuard) {
  state->preferences().setKeyBindingsViewMode(editor::KeyBindingsViewMode::tree);
  // A reference into the derived tree, used until the end of the test, so nothing in between may
  // make the window rebuild that tree.
  const auto& node = state->mirror().derivations().treePresentation.sections.at(0).nodes.at(0);
  state->selection().setInspectorInvalidActionDraft(KeyBindingInspectorInvalidActionDraft{a.id, QStringLiteral("bad")});
  alerts.answers = {1};
  state->navigation().selectTreeNode(node);
  scheduler.runTurns(2);
  EXPECT_EQ(state->selection().selectedRowIDs(), QSet<QUuid>{a.id});
  EXPECT_FALSE(state->selection().selectedTreeNodeID());

  state->selection().setInspectorInvalidActionDraft(std::nullopt);
  // With the draft gone the same call takes effect without a turn: the row selection empties and
  // the node takes its place.
  state->navigation().selectTreeNode(node);
  EXPECT_TRUE(state->selection().selectedRowIDs().isEmpty());
  EXPECT_EQ(state->selection().selectedTreeNodeID(), node.id());
  state->selection().setSelectedRowIDs({});
  EXPECT_EQ(state->selection().selectedTreeNodeID(), node.id()) << "an empty selection keeps the node";
  // Rows and a node exclude each other, so selecting a real row drops the node, while the empty
  // set above did not.
  state->selection().setSelectedRowIDs({b.id});
  EXPECT_FALSE(state->selection().selectedTreeNodeID());
}

}  // namespace
