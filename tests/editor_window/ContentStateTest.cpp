// The key-bindings window's configuration mirror, filter summary, app-scope
// context and new-binding panel.
#include "EditorWindowFixture.h"
#include "editor/EditorTestRows.h"
#include "editor/window/InspectorNewBindingDraft.h"

using namespace editor_test;
using namespace editor_window_test;
using editor::KeyBindingAppScopeContext;
using editor::KeyBindingsContentState;

namespace {

// Kept as plain C strings so that they fit the brace lists given to only() and allBut(); the
// mirror tests wrap them with QString::fromUtf8. The filter summary shows the first one as plain
// "gedit", so changing the last part of this path breaks the expected texts below.
const char* kGedit = "/opt/test/gedit";
const char* kTerm = "/usr/bin/xterm";

// Takes the row by value, so the caller's row keeps its action id. The row id and the other values
// stay the same, which makes the result equal to the original but still distinguishable from it.
FlatKeysAndActionRow withFreshActionId(FlatKeysAndActionRow row) {
  row.action.id = QUuid::createUuid();
  return row;
}

// ---- Configuration mirror

TEST_F(EditorWindowTest, ReloadLeavesEqualRowsAloneButAlwaysTakesNamesAndDisabledApps) {
  // The action id serves as a marker here: it takes no part in row equality, so finding the old
  // one after a reload proves that the mirror kept its own row instead of taking the incoming one.
  const auto a = makeRow({kA}), b = makeRow({kB});
  start(std::vector<FlatKeysAndActionRow>{a, b});
  const QUuid mirroredActionId = state->mirror().flatKeysAndActionRows()->front().action.id;

  // The same rows as the store hands them out after a save: new run-time ids.
  AppConfiguration same = store().configuration();
  // Both rows are equal to the mirrored ones, so whatever the mirror takes over from this save can
  // come only from the application lists set below.
  same.setBindings({withFreshActionId(a), withFreshActionId(b)});
  same.disabledApplications = {QString::fromUtf8(kTerm)};
  same.suggestedDisabledApplicationPaths = {QString::fromUtf8(kGedit)};
  saveToStore(same);

  EXPECT_EQ(state->mirror().flatKeysAndActionRows()->front().action.id, mirroredActionId) << "equal rows stay untouched";
  EXPECT_EQ(state->mirror().derivations().filteredRows->front().action.id, mirroredActionId) << "and are not derived again";
  EXPECT_EQ(state->mirror().disabledApplicationPaths(), QStringList{QString::fromUtf8(kTerm)});
  EXPECT_EQ(state->mirror().suggestedDisabledApplicationPaths(), QStringList{QString::fromUtf8(kGedit)});

  AppConfiguration changed = store().configuration();
  auto b2 = b;
  // The enabled flag is the one difference between b2 and b, which is enough to make the rows
  // unequal and force an update.
  b2.enabled = false;
  changed.setBindings({a, b2});
  saveToStore(changed);
  ASSERT_EQ(state->mirror().flatKeysAndActionRows()->size(), 2u);
  EXPECT_FALSE(state->mirror().flatKeysAndActionRows()->at(1).enabled);
  const auto& derived = *state->mirror().derivations().filteredRows;
  // Looks b up by its id, because derived rows follow the view's sort order and not the order in
  // the store.
  EXPECT_TRUE(std::any_of(derived.begin(), derived.end(), [&](const auto& r) { return r.id == b.id && !r.enabled; }));
}

// Guards the partial update: after some rows change, the mirror must hold the same derivations as
// a full computation over its current rows, while unchanged rows keep their identity.
TEST_F(EditorWindowTest, ReloadWithSomeRowsChangedKeepsTheOthersAndDerivesAsFromScratch) {
  const auto a = makeRow({kA}), b = makeRow({kB}), c = makeRow({kD, kS});
  start(std::vector<FlatKeysAndActionRow>{a, b, c});
  const QUuid aActionId = state->mirror().flatKeysAndActionRows()->front().action.id;
  // Captures by reference, so each call reads the mirror's rows, search text, sort order and group
  // metadata as they are at that moment, and compares the result of a full derivation with what
  // the mirror arrived at itself.
  auto checkDerivations = [&] {
    const auto full = editor::KeyBindingDerivations::make(state->mirror().flatKeysAndActionRows(), state->view().searchText(),
                                                          state->view().sortOrder(), std::nullopt,
                                                          state->mirror().keyBindingGroupMetadata(),
                                                          editor::KeyBindingsRowMirror::alsoActiveNodeIDScope);
    EXPECT_EQ(state->mirror().derivations().conflictsByRowID, full.conflictsByRowID);
    EXPECT_EQ(state->mirror().derivations().filteredRows, full.filteredRows);
    EXPECT_TRUE(state->mirror().derivations().treePresentation == full.treePresentation);
  };

  // In place: b now collides with a.
  auto b2 = b;
  // With the same keys as a, b2 also gives a an entry in the conflicts, although a itself did not
  // change. Deriving again for the changed row alone would miss that.
  b2.keys = {kA};
  AppConfiguration configuration = store().configuration();
  configuration.setBindings({withFreshActionId(a), b2, withFreshActionId(c)});
  saveToStore(configuration);
  ASSERT_EQ(state->mirror().flatKeysAndActionRows()->size(), 3u);
  EXPECT_EQ(state->mirror().flatKeysAndActionRows()->front().action.id, aActionId) << "an equal row stays untouched";
  EXPECT_TRUE(state->mirror().derivations().conflictsByRowID.contains(a.id));
  checkDerivations();

  // Added and removed rows.
  const auto d = makeRow({kF});
  configuration = store().configuration();
  // Here b is gone and d, with an id of its own, takes the middle place. The count stays at three,
  // so the size alone would not reveal the change.
  configuration.setBindings({withFreshActionId(a), d, withFreshActionId(c)});
  saveToStore(configuration);
  ASSERT_EQ(state->mirror().flatKeysAndActionRows()->size(), 3u);
  EXPECT_EQ(state->mirror().flatKeysAndActionRows()->front().action.id, aActionId);
  // The partner of the conflict was removed, so a must lose its entry even though its own row was
  // left untouched.
  EXPECT_FALSE(state->mirror().derivations().conflictsByRowID.contains(a.id));
  checkDerivations();
}

// The list and tree modes show the same derivations, so switching between them must not cost a new
// computation; it just tells the host to reset its type-select state, once per change.
TEST_F(EditorWindowTest, ChangingOnlyTheViewModeDoesNotDeriveAgain) {
  start(std::vector<FlatKeysAndActionRow>{makeRow({kA})});
  const QUuid derivedActionId = state->mirror().derivations().filteredRows->front().action.id;
  state->preferences().setKeyBindingsViewMode(editor::KeyBindingsViewMode::tree);
  EXPECT_EQ(state->preferences().keyBindingsViewMode(), editor::KeyBindingsViewMode::tree);
  EXPECT_EQ(host.typeSelectResets, 1);
  // A search does derive again (from the mirror, whose rows keep their ids).
  state->view().setSearchText(QStringLiteral("zzz-nothing"));
  // A search without a match gives an empty list and not a null one, so callers can dereference
  // filteredRows without checking.
  EXPECT_TRUE(state->mirror().derivations().filteredRows->empty());
  state->view().setSearchText(QString());
  EXPECT_EQ(state->mirror().derivations().filteredRows->front().action.id, derivedActionId);
}

// ---- Filter summary

struct SummaryCase {
  // Goes into the search field as it stands, prefix included: "key:a" is read as a shortcut
  // filter, while "key:" has no value to filter by and is shown back as typed.
  const char* search;
  bool debugMode;
  bool scoped;  // context: only gedit
  const char* expected;
};

// Takes the parameter through WithParamInterface because the window fixture already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class FilterSummary : public EditorWindowTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(FilterSummary, NamesTheFilterAndTheScope) {
  const SummaryCase& c = GetParam();
  start(std::vector<FlatKeysAndActionRow>{makeRow({kA})});
  // Has to come before the scope is set: with the mode off the context refuses a scope, and the
  // cases that expect "Only gedit" would fail.
  state->preferences().setShowsDebugAppScopeEditingMode(c.debugMode);
  if (c.scoped) state->appScope().setAppScopeContext(KeyBindingAppScopeContext::scoped(only({kGedit})));
  state->view().setSearchText(QString::fromUtf8(c.search));
  EXPECT_EQ(state->view().filterSummaryText(), QString::fromUtf8(c.expected));
}

// The scope comes first and the search second, joined by "and" when both are present: a scoped
// "key:a" gives "Only gedit and Shortcut: a", and a scoped empty search gives just "Only gedit".
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterSummary,
    ::testing::Values(SummaryCase{"key:a", false, false, "Shortcut: a"},
                      SummaryCase{"key:a", true, true, "Only gedit and Shortcut: a"},
                      SummaryCase{"", true, true, "Only gedit"},
                      // Off, a scope cannot be chosen: the context stays all scopes.
                      SummaryCase{"key:a", false, true, "Shortcut: a"},
                      SummaryCase{"key:", false, false, "key:"}));

// ---- App-scope context

TEST_F(EditorWindowTest, ScopeMenuListsMostSpecificFirstAndAllApplicationsLast) {
  // The rows are deliberately out of menu order, and two of them share only({kGedit}), so six rows
  // must give five menu entries.
  start(std::vector<FlatKeysAndActionRow>{
      makeRow({kA}, holdSpace(), allBut({kTerm})), makeRow({kB}, holdSpace(), only({kGedit, kTerm})),
      makeRow({kD}, holdSpace(), allApps()), makeRow({kF}, holdSpace(), only({kGedit})),
      makeRow({kS}, holdSpace(), allBut({kTerm, "/usr/bin/a", "/usr/bin/b"})), makeRow({kK}, holdSpace(), only({kGedit}))});
  // Fewer included applications are more specific, so one comes before two. With exclusions it is
  // the other way round: leaving out three applications is narrower than leaving out one.
  const std::vector<ApplicationScope> expected{only({kGedit}), only({kGedit, kTerm}),
                                               allBut({kTerm, "/usr/bin/a", "/usr/bin/b"}), allBut({kTerm}), allApps()};
  EXPECT_EQ(state->appScope().appScopeMenuScopes(), expected);
}

TEST_F(EditorWindowTest, CustomScopeStaysInTheMenuOnlyWhileChosen) {
  // Without rows no binding contributes a scope, which leaves the entry for all applications alone
  // in the menu.
  start(std::vector<FlatKeysAndActionRow>{});
  EXPECT_EQ(state->appScope().appScopeMenuScopes(), std::vector<ApplicationScope>{allApps()});
  state->preferences().setShowsDebugAppScopeEditingMode(true);
  // Opening the sheet starts a draft of the "only" kind; the context does not change until a scope
  // is handed to useCustomAppScope.
  state->appScope().beginCustomAppScope();
  EXPECT_TRUE(state->appScope().isCustomAppScopeSheetPresented());
  EXPECT_EQ(state->appScope().customAppScopeDraft().kind, editor::ApplicationScopeDraftKind::only);
  // Closes the sheet and makes the scope the current context in one step. No row carries this
  // scope, so it is in the menu solely because it is chosen, and new bindings take it over.
  state->appScope().useCustomAppScope(only({kGedit}));
  EXPECT_FALSE(state->appScope().isCustomAppScopeSheetPresented());
  EXPECT_EQ(state->appScope().appScopeMenuScopes(), (std::vector<ApplicationScope>{only({kGedit}), allApps()}));
  EXPECT_EQ(state->appScope().scopeForNewBindings(), only({kGedit}));
  // Leaving the scope removes it from the menu, since no row is there to keep it listed.
  state->appScope().setAppScopeContext(KeyBindingAppScopeContext::allScopes());
  EXPECT_EQ(state->appScope().appScopeMenuScopes(), std::vector<ApplicationScope>{allApps()});
}

// A scope divides the rows in three: exact matches are filtered rows, rows that apply there
// through a wider scope are "also active" rows, and the rest are hidden. The selection may keep
// rows from the first two groups.
TEST_F(EditorWindowTest, ChoosingAScopeKeepsOnlyTheSelectedRowsItShows) {
  const auto exact = makeRow({kA}, holdSpace(), only({kGedit}));
  const auto everywhere = makeRow({kB}, holdSpace(), allApps());  // also active in gedit
  const auto elsewhere = makeRow({kD}, holdSpace(), only({kTerm}));
  start(std::vector<FlatKeysAndActionRow>{exact, everywhere, elsewhere});
  state->preferences().setShowsDebugAppScopeEditingMode(true);
  // Selects the three rows before the scope is chosen, so that the hidden one has to be dropped
  // from an existing selection.
  state->selection().setSelectedRowIDs({exact.id, everywhere.id, elsewhere.id});
  state->appScope().setAppScopeContext(KeyBindingAppScopeContext::scoped(only({kGedit})));
  EXPECT_EQ(state->selection().selectedRowIDs(), (QSet<QUuid>{exact.id, everywhere.id}));
  EXPECT_EQ(*state->mirror().derivations().filteredRows, std::vector<FlatKeysAndActionRow>{exact});
  EXPECT_EQ(state->mirror().derivations().alsoActiveRows, std::vector<FlatKeysAndActionRow>{everywhere});

  // Switching the mode off elsewhere (the developer settings) shows all scopes again.
  defaults().setBool(PreferenceKeys::ShowDebugAppScopeEditingMode, false);
  EXPECT_TRUE(state->appScope().appScopeContext().isAllScopes());
  EXPECT_EQ(state->mirror().derivations().filteredRows->size(), 3u);
  EXPECT_EQ(state->appScope().scopeForNewBindings(), allApps());
}

// ---- New-binding panel

TEST_F(EditorWindowTest, NewBindingPanelOpensInTheContextScopeAndKeepsAReopenedDraft) {
  start(std::vector<FlatKeysAndActionRow>{});
  // Set before the panel opens, because the draft takes its leader key from the default at that
  // moment.
  m_preferences.setDefaultLeaderKeyForNewBindings(tapCommand());
  state->preferences().setShowsDebugAppScopeEditingMode(true);
  state->appScope().setAppScopeContext(KeyBindingAppScopeContext::scoped(only({kGedit})));

  // Opens the panel through the notification instead of calling open(). The checks follow without
  // advancing the scheduler, so the panel must react at once.
  center().post(NotificationNames::OrvaneShowNewKeyBindingPanel);
  ASSERT_TRUE(state->newBindingPanel().isPresented());
  EXPECT_EQ(state->newBindingPanel().draft()->applicationScope, only({kGedit}));
  EXPECT_EQ(state->newBindingPanel().draft()->leaderKey, tapCommand());
  EXPECT_FALSE(state->newBindingPanel().hasChanges());

  // Edits a copy and hands it back. hasChanges() compares the draft's values with the initial
  // draft, so setting the initial draft again counts as unchanged, however many edits came before.
  auto edited = *state->newBindingPanel().draft();
  edited.keys = {kK};
  state->newBindingPanel().setDraft(edited);
  EXPECT_TRUE(state->newBindingPanel().hasChanges());
  state->newBindingPanel().setDraft(*state->newBindingPanel().initialDraft());
  EXPECT_FALSE(state->newBindingPanel().hasChanges()) << "edited back to where it started";

  // Closed and opened again within the clearing delay: the new drafts stay.
  state->newBindingPanel().dismiss();
  scheduler.advance(0.1);
  state->newBindingPanel().open();
  const QUuid reopenedId = state->newBindingPanel().draft()->id;
  // Moves well past the moment at which the first dismissal would have cleared the drafts; the
  // reopening must have made that pending clearing void.
  scheduler.advance(1);
  ASSERT_TRUE(state->newBindingPanel().draft());
  EXPECT_EQ(state->newBindingPanel().draft()->id, reopenedId);

  state->newBindingPanel().dismiss();
  // Brackets the delay from both sides: 0.27 after closing the drafts are still there, and at 0.27
  // + 0.02 = 0.29 they are gone.
  scheduler.advance(0.27);
  EXPECT_TRUE(state->newBindingPanel().draft());
  scheduler.advance(0.02);
  EXPECT_FALSE(state->newBindingPanel().draft());
  EXPECT_FALSE(state->newBindingPanel().initialDraft());
}

TEST_F(EditorWindowTest, StarterBannerNeedsAStarterBindingAndHonoursDismissal) {
  auto starter = makeRow({kA});
  // Apart from its keys, this description is what sets the row off from the one the window starts
  // with, and it is enough to bring up the banner.
  starter.action.actionDescription = QStringLiteral("Starter: show this window");
  start(std::vector<FlatKeysAndActionRow>{makeRow({kB})});
  EXPECT_FALSE(state->view().shouldShowStarterKeyBindingsBanner()) << "no starter binding";
  AppConfiguration configuration = store().configuration();
  configuration.setBindings({starter});
  saveToStore(configuration);
  EXPECT_TRUE(state->view().shouldShowStarterKeyBindingsBanner());
  state->view().dismissStarterKeyBindingsBanner();
  EXPECT_FALSE(state->view().shouldShowStarterKeyBindingsBanner());
  // The dismissal is recorded in the preferences and not just in the view, so it does not depend
  // on this view object.
  EXPECT_TRUE(state->preferences().starterKeyBindingsBannerDismissed());
}

// ---- Seeding the new-binding draft

struct SeedCase {
  // Becomes the test's name through the generator at the end of the table. GoogleTest accepts only
  // letters, digits and underscores there, and names must not repeat.
  const char* name;
  QStringList arguments;
  std::vector<int> keys;
  Action::Kind::Case action;
};

// Needs no window: the draft is computed from the scope, the leader key and the arguments alone.
class DraftSeeding : public ::testing::TestWithParam<SeedCase> {};

TEST_P(DraftSeeding, FollowsTheTestingArguments) {
  const SeedCase& c = GetParam();
  const auto row = editor::inspectorNewBindingDraft(only({kGedit}), tapCommand(), c.arguments);
  EXPECT_EQ(row.keys, c.keys);
  EXPECT_EQ(row.action.kind.kindCase(), c.action);
  EXPECT_TRUE(row.enabled);
  EXPECT_EQ(row.leaderKey, tapCommand());
  EXPECT_EQ(row.applicationScope, only({kGedit}));
  // A plain new draft leaves the continuation index unset; a draft for a tree prefix is the one
  // that carries it.
  EXPECT_FALSE(row.holdContinuationIndexAfterAction);
  EXPECT_FALSE(row.action.actionDescription);
}

// Acts as the gate for the two switches below, which have no effect unless it is present somewhere
// in the arguments.
const QString kUi = QStringLiteral("--debug-ui-testing");
const QString kKey = QStringLiteral("--debug-key-binding-sheet-trigger-key");
const QString kKind = QStringLiteral("--debug-key-binding-sheet-action-kind");
using C = Action::Kind::Case;

// Each switch takes the argument after it as its value, and a missing or unusable value falls back
// to the default: "49" gives {49} and "+12" gives {12}, while "12a" and a number too large for int
// give no key. Kind names are case-sensitive, and in "Both" the gate comes last, so the order of
// the switches is free.
INSTANTIATE_TEST_SUITE_P(
    Cases, DraftSeeding,
    ::testing::Values(SeedCase{"NoArguments", {}, {}, C::openApp},
                      SeedCase{"KeyWithoutUiTesting", {kKey, "49"}, {}, C::openApp},
                      SeedCase{"KeyLast", {kUi, kKey}, {}, C::openApp},
                      SeedCase{"Key", {kUi, kKey, "49"}, {49}, C::openApp},
                      SeedCase{"PlusSign", {kUi, kKey, "+12"}, {12}, C::openApp},
                      SeedCase{"Letters", {kUi, kKey, "12a"}, {}, C::openApp},
                      SeedCase{"BeyondRange", {kUi, kKey, "99999999999999999999"}, {}, C::openApp},
                      SeedCase{"ShellCommand", {kUi, kKind, "runShellCommand"}, {}, C::runShellCommand},
                      SeedCase{"KindWithoutUiTesting", {kKind, "runShellCommand"}, {}, C::openApp},
                      SeedCase{"UnknownKind", {kUi, kKind, "RunShellCommand"}, {}, C::openApp},
                      SeedCase{"Both", {kKind, "sleep", kKey, "-3", kUi}, {-3}, C::sleep}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DraftSeedingValues, InitialActionsAreEmptyAndEveryDraftIsNew) {
  const auto shell = editor::debugInitialAction(ActionConfigurability::ConfigurationKind::runShellCommand);
  EXPECT_EQ(shell.kind, Action::Kind(Action::Kind::RunShellCommand{QString()}));
  const auto app = editor::debugInitialAction(ActionConfigurability::ConfigurationKind::openApp);
  EXPECT_EQ(app.kind, Action::Kind(Action::Kind::OpenApp{QString(), false, std::nullopt, std::nullopt}));
  const auto front = editor::debugInitialAction(ActionConfigurability::ConfigurationKind::getFrontmostApp);
  EXPECT_EQ(front.kind, Action::Kind(Action::Kind::GetFrontmostApp{Action::Kind::GetFrontmostAppKind::localizedName}));
  // Every editor kind maps onto an action the editor calls that kind.
  for (const auto kind : allCases<ActionConfigurability::ConfigurationKind>()) {
    // Runs each kind there and back: the initial action built for it must be classified as the
    // same kind again. Iterating over allCases means a newly added kind is checked without
    // touching this test.
    EXPECT_EQ(configurability(editor::debugInitialAction(kind).kind).configurationKind, kind) << rawValue(kind).toStdString();
  }
  const auto first = editor::inspectorNewBindingDraft(allApps(), holdSpace(), {});
  const auto second = editor::inspectorNewBindingDraft(allApps(), holdSpace(), {});
  // Both the row and its action need new ids, as two drafts made from equal input would otherwise
  // be taken for the same binding.
  EXPECT_NE(first.id, second.id);
  EXPECT_NE(first.action.id, second.action.id);
}

}  // namespace
