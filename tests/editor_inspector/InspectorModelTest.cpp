// The inspector model: which content it shows, how it resets its editing
// state when the inspected binding changes, the issue and prefix-action
// sections, the Ctrl-digit numbering and the jumps they start.
#include "InspectorHarness.h"

using namespace editor_test;
using namespace editor_inspector_test;
using editor::KeyBindingInspectorContent;
using editor::ShortcutConflict;
using Kind = Action::Kind;
using editor::KeyBindingInspectorSections;
using SectionShortcut = KeyBindingInspectorSections::SectionShortcut;

namespace {

// The row comes in by value, so the caller's copy keeps its own action. Id, keys and leader stay
// as they were, which lets a test build two rows that differ in nothing but their action.
FlatKeysAndActionRow withKind(FlatKeysAndActionRow row, Kind kind) {
  row.action = Action(std::move(kind));
  return row;
}

// Besides the path, the kind carries false and two empty optionals, so an edit in these tests can
// be checked by the path alone.
Kind openApp(const QString& path = QStringLiteral("/usr/share/applications/gedit.desktop")) {
  return Kind::OpenApp{path, false, std::nullopt, std::nullopt};
}

// Each case also offers the content that ranks below the expected one. The first has two selected
// rows, an inspected row and a group node at once, and the selection must still win.
TEST(InspectorContent, MultipleSelectionWinsThenRowThenGroupNodeThenEmpty) {
  const auto a = makeRow({kA}), b = makeRow({kB});
  editor::KeyBindingTreePresentation::NodeSelection node{holdSpace(), {}};
  struct Case {
    const char* name;
    bool row;
    bool node;
    size_t selected;
    KeyBindingInspectorContent expected;
  };
  for (const Case& c : {Case{"two selected and a row", true, true, 2, KeyBindingInspectorContent::multipleSelection},
                        Case{"row and node", true, true, 1, KeyBindingInspectorContent::singleBinding},
                        Case{"node only", false, true, 0, KeyBindingInspectorContent::groupNode},
                        Case{"nothing", false, false, 0, KeyBindingInspectorContent::empty}}) {
    InspectorHarness h({a, b});
    if (c.node) h.selectedTreeNode = node;
    // Takes the first c.selected rows: 2 gives a and b, 1 gives a alone. A selection of one does
    // not count as multiple, so the second case falls through to the single binding.
    h.selectedRows.assign(h.rows.begin(), h.rows.begin() + static_cast<long>(c.selected));
    h.show(c.row ? std::optional(a.id) : std::nullopt);
    EXPECT_EQ(h.model.content(), c.expected) << c.name;
  }
}

TEST(InspectorContent, EmptyStateAddBindingFollowsEditing) {
  InspectorHarness h;
  h.flags.canEditKeyBindings = false;
  h.show(std::nullopt);
  EXPECT_FALSE(h.model.canAddBindingFromEmptyState());
}

// ---- Keeping the drafts to their row

class InspectorResets : public ::testing::Test {
 protected:
  void SetUp() override {
    // Showing a binding writes to the log itself, because it starts the action draft. Clearing
    // afterwards leaves the tests with just the entries they cause.
    h.show(first.id);
    h.log.clear();
  }
  // Opens both shortcut editors with a recorded draft, a pending Ctrl-1 and
  // a selected scope application.
  void dirtyEverything() {
    auto& shortcut = h.model.shortcutEditing();
    shortcut.live().beginShortcutEdit(first);
    // The recorded D F differs from the A S of the row and from the B of the other row, so a
    // leftover draft would be recognised.
    shortcut.live().didRecord(first, holdSpace(), {kD, kF});
    shortcut.manual().beginManualShortcutEdit(first);
    h.model.availability().setSelectedScopeApplicationRowPath(QStringLiteral("/usr/share/applications/gedit.desktop"));
    // Forgets earlier watches so that the jump on the next line supplies the pending one. That
    // jump leaves the sections waiting for a key release, which a reset then has to cancel.
    h.fake.releaseWatches.clear();
    h.model.sections().jumpToShortcutSection();
    h.log.clear();
  }
  // Both rows must be declared before the harness: members are initialised in the order of their
  // declaration, and the harness is built from these two.
  FlatKeysAndActionRow first = makeRow({kA, kS});
  FlatKeysAndActionRow readOnly = withKind(makeRow({kB}), Kind::ReWaitTriggerKeys{});
  InspectorHarness h{{first, readOnly}};
};

TEST_F(InspectorResets, AnotherBindingResetsEverythingInOrder) {
  dirtyEverything();
  // Read after the jump in dirtyEverything, so a different value below can come only from the
  // change of binding and not from the jump itself.
  const QUuid requestBefore = h.model.sections().sectionActivationRequestID();

  h.inspect(readOnly.id);

  // The order is part of the check. The last entry belongs to the new action draft, since it is
  // missing when the selection is cleared and no draft is started.
  EXPECT_EQ(h.log, (std::vector<QString>{"editing:false", "unsaved:none", "editing:false", "invalid:none"}));
  EXPECT_NE(h.model.sections().sectionActivationRequestID(), requestBefore);
  EXPECT_EQ(h.fake.cancelledWatches, 1);
  EXPECT_FALSE(h.model.sections().isAwaitingInvocationRelease());
  EXPECT_FALSE(h.model.availability().selectedScopeApplicationRowPath());
  const auto& shortcut = h.model.shortcutEditing();
  EXPECT_FALSE(shortcut.live().shortcutEditorRowID());
  EXPECT_FALSE(shortcut.manual().manualShortcutEditorRowID());
  EXPECT_EQ(shortcut.draft().shortcutLeaderKey(), holdSpace());
  // The shortcut draft goes back to hold-Space with no keys. It takes over neither the recorded D
  // F nor the B of the newly inspected row.
  EXPECT_TRUE(shortcut.draft().shortcutTriggerKeys().empty());
  // A read-only action starts its draft as an open-application action.
  ASSERT_TRUE(h.model.actionState().actionDraft());
  EXPECT_EQ(h.model.actionState().actionDraft()->kind, ActionConfigurability::ConfigurationKind::openApp);
  EXPECT_EQ(h.model.actionState().actionDraftRowID(), readOnly.id);
}

// Runs the same preparation as the change to another binding, so the two logs can be compared:
// three entries agree, and the invalid-action report is absent because no binding is left to start
// a draft for.
TEST_F(InspectorResets, ClearingTheSelectionDropsTheActionDraftWithoutAReport) {
  dirtyEverything();
  h.inspect(std::nullopt);
  EXPECT_EQ(h.log, (std::vector<QString>{"editing:false", "unsaved:none", "editing:false"}));
  EXPECT_FALSE(h.model.actionState().actionDraft());
  EXPECT_FALSE(h.model.actionState().actionDraftRowID());
}

// The reset hangs on the identity of the binding, not on its contents. If a changed copy with the
// same id counted as a new binding, each saved edit would close the shortcut editor the user has
// open.
TEST_F(InspectorResets, ASavedEditOfTheSameBindingResetsNothing) {
  auto& shortcut = h.model.shortcutEditing();
  shortcut.live().beginShortcutEdit(first);
  h.log.clear();
  h.model.generalFields().setEnabled(first, false);  // the host's copy changes, same identity
  // One entry, the update itself. An "editing:false" here would mean the open editor had been
  // reset.
  EXPECT_EQ(h.log, (std::vector<QString>{"update:Disable Key Binding"}));
  EXPECT_EQ(shortcut.live().shortcutEditorRowID(), first.id);
  EXPECT_FALSE(h.inspected().enabled);
}

// Inputs and showing are two steps. Handing over the first binding is not a change from another
// one, so nothing is reported. The action draft starts when the inspector is shown, and that start
// logs the cleared invalid-action state.
TEST(InspectorLifecycle, FirstInputsResetNothingAndShowingStartsTheActionDraft) {
  const auto row = makeRow({kA});
  InspectorHarness h({row});
  h.inspect(row.id);
  EXPECT_TRUE(h.log.empty());
  h.model.shown();
  EXPECT_EQ(h.log, (std::vector<QString>{"invalid:none"}));
  EXPECT_EQ(h.model.actionState().actionDraftRowID(), row.id);
}

// A watch that outlived the inspector could still fire when the keys come up and open the live
// editor for a binding that is no longer on screen, so removal has to cancel it.
TEST(InspectorLifecycle, RemovalEndsAPendingCtrlOneWatch) {
  const auto row = makeRow({kA});
  InspectorHarness h({row});
  h.show(row.id);
  h.model.sections().jumpToShortcutSection();
  h.model.removed();
  EXPECT_EQ(h.fake.cancelledWatches, 1);
  EXPECT_FALSE(h.model.sections().isAwaitingInvocationRelease());
}

// The request is a counter that the model compares with the value it saw last. Here 3 is the
// starting value, 3 to 4 moves the focus, 4 to 0 does nothing, and the repeated 0 is no change at
// all.
TEST(InspectorLifecycle, RisingEditFocusRequestFocusesTheAction) {
  const auto row = makeRow({kA});
  InspectorHarness h({row});
  h.flags.editFocusRequestID = 3;
  h.show(row.id);
  EXPECT_TRUE(h.fake.focusChanges.empty()) << "the first value is no request";
  h.flags.editFocusRequestID = 4;
  h.refresh();
  EXPECT_EQ(h.model.sections().focusedSection(), InspectorSectionFocus::action);
  ASSERT_EQ(h.fake.focusChanges.size(), 1u);
  h.flags.editFocusRequestID = 0;
  h.refresh();
  h.refresh();
  EXPECT_EQ(h.fake.focusChanges.size(), 1u) << "a change to 0 or an unchanged value does nothing";
}

// ---- Issue and prefix-action sections

TEST(InspectorSections, IssueCountLeavesOutBranchKindsAndCountsTapConflicts) {
  // The count is followed in two stages. Two branch conflicts give 0 and hide the section. Adding
  // one existingStartsWithCandidate conflict and two tap conflicts gives 1 + 2 = 3, with the
  // branch conflicts still left out.
  const auto row = makeRow({kA});
  const auto other = makeRow({kA, kB}), third = makeRow({kS}, holdSpace(false)), fourth = makeRow({kD}, holdSpace(false));
  InspectorHarness h({row, other, third, fourth});
  h.flags.conflicts = {ShortcutConflict{ShortcutConflict::Kind::candidateStartsWithExistingBranch, other},
                       ShortcutConflict{ShortcutConflict::Kind::existingStartsWithCandidateBranch, other}};
  h.show(row.id);
  EXPECT_EQ(h.model.issues().shortcutIssueCount(), 0);
  EXPECT_FALSE(h.model.issues().showsShortcutIssuesSection());

  h.flags.conflicts.push_back(ShortcutConflict{ShortcutConflict::Kind::existingStartsWithCandidate, other});
  h.flags.holdLeaderTapBehaviorConflicts = {{LeaderKey::HoldInfo{true, kSpace}, third},
                                            {LeaderKey::HoldInfo{true, kSpace}, fourth}};
  h.refresh();
  EXPECT_EQ(h.model.issues().shortcutIssueCount(), 3);
  EXPECT_TRUE(h.model.issues().showsShortcutIssuesSection());
  EXPECT_EQ(h.model.issues().shortcutIssuesSectionTitle(), QStringLiteral("3 Shortcut Issues"));
  // The displayed list is shorter than the count: tap conflicts add to the number in the title but
  // are not in this list, so 3 issues go with one entry here. The size is asserted before the
  // element is read.
  ASSERT_EQ(h.model.issues().displayedShortcutIssues().size(), 1u);
  EXPECT_EQ(h.model.issues().displayedShortcutIssues()[0].kind, ShortcutConflict::Kind::existingStartsWithCandidate);

  // Gives the prefix-action section something to show as well. Both sections would then have
  // content, so their absence below is due to the purpose and not to empty data.
  h.flags.prefixActionEffects = {{other}};
  h.flags.purpose = KeyBindingInspectorPurpose::draftPanel;
  h.refresh();
  EXPECT_FALSE(h.model.issues().showsShortcutIssuesSection()) << "the new-binding panel shows neither section";
  EXPECT_FALSE(h.model.afterRunning().showsPrefixActionSection());
}

// One effect gives the plain singular title without a number. From three effects the number is put
// in front and the noun becomes plural.
TEST(InspectorSections, PrefixActionTitleCountsTheEffects) {
  const auto row = makeRow({kA, kB}), p1 = makeRow({kA}), p2 = makeRow({kA}), p3 = makeRow({kA});
  InspectorHarness h({row});
  h.flags.prefixActionEffects = {{p1}};
  h.show(row.id);
  EXPECT_TRUE(h.model.afterRunning().showsPrefixActionSection());
  EXPECT_EQ(h.model.afterRunning().prefixActionSectionTitle(), QStringLiteral("Prefix Action"));
  h.flags.prefixActionEffects = {{p1}, {p2}, {p3}};
  h.refresh();
  EXPECT_EQ(h.model.afterRunning().prefixActionSectionTitle(), QStringLiteral("3 Prefix Actions"));
}

// ---- Section numbering

struct NumberingCase {
  const char* name;
  FlatKeysAndActionRow row;
  std::vector<int> numbers;  // of the hidden buttons, in order
  // The digit that reaches Description. Availability and After Running are derived from it as the
  // next two, so an open application with Description at 5 has them at 6 and 7.
  int description;
};

TEST(InspectorNumbering, ButtonsFollowTheActionKindAndTheLeader) {
  // Description moves with what stands before it. A read-only action leaves it at 2 and a sleep
  // action at 3. One parameter control pushes it to 4, and the two of an open application push it
  // to 5.
  const std::vector<NumberingCase> cases{
      {"read-only action", withKind(makeRow({kA}), Kind::ReWaitTriggerKeys{}), {1, 2, 3, 4}, 2},
      {"open application", withKind(makeRow({kA}), openApp()), {1, 2, 3, 4, 5, 6, 7}, 5},
      {"sleep, no parameters", makeRow({kA}), {1, 2, 3, 4, 5}, 3},
      {"shell command", withKind(makeRow({kA}), Kind::RunShellCommand{QStringLiteral("ls")}), {1, 2, 3, 4, 5, 6}, 4},
      {"tap leader: no After Running button", makeRow({kA}, tapCommand()), {1, 2, 3, 4}, 3},
      {"hold leader without keys", makeRow({}), {1, 2, 3, 4}, 3},
  };
  for (const auto& c : cases) {
    InspectorHarness h({c.row});
    // Buttons come from the model's current inputs, so the row has to be shown before they are
    // read. The layout below is asked for the row directly.
    h.show(c.row.id);
    std::vector<int> numbers;
    for (const auto& s : h.model.sections().sectionShortcuts()) numbers.push_back(s.number);
    EXPECT_EQ(numbers, c.numbers) << c.name;
    const auto layout = h.model.actionState().numberedShortcutLayout(c.row);
    EXPECT_EQ(layout.description, c.description) << c.name;
    EXPECT_EQ(layout.scope(), c.description + 1) << c.name;
    // With a tap leader Description is 3 and the buttons end at 4, yet the layout still gives
    // After Running 5. The digits before it therefore do not depend on whether its button exists.
    EXPECT_EQ(layout.afterRunning(), c.description + 2) << c.name << ": reserved even when hidden";
    // The identity joins the row id and Description's digit, for example the id followed by "-5"
    // for an open application. It changes when another binding is shown or when the parameters
    // shift the numbers.
    EXPECT_EQ(h.model.sections().sectionShortcutsIdentity(), uuidText(c.row.id) + "-" + QString::number(c.description));
  }
}

TEST(InspectorNumbering, ReadOnlyDigitsReachDescriptionAvailabilityAfterRunning) {
  const auto row = withKind(makeRow({kA}), Kind::ReWaitTriggerKeys{});
  InspectorHarness h({row});
  h.show(row.id);
  const auto shortcuts = h.model.sections().sectionShortcuts();
  // The list is indexed from 0 while the digits start at 1, so shortcuts[1] is Ctrl-2. Checking
  // the size first keeps the indexing below in range.
  ASSERT_EQ(shortcuts.size(), 4u);
  EXPECT_EQ(shortcuts[1], (SectionShortcut{2, SectionShortcut::Jump::focusableSection, InspectorSectionFocus::description,
                                           InspectorScrollTarget::description}));
  EXPECT_EQ(shortcuts[2].focus, InspectorSectionFocus::scope);
  EXPECT_EQ(shortcuts[3].focus, InspectorSectionFocus::afterRunning);
  EXPECT_EQ(KeyBindingInspectorSections::sectionBadgeText(4), QStringLiteral("Ctrl+4"));
}

TEST(InspectorNumbering, NoButtonsForASelectionOrWithShortcutsOff) {
  const auto a = makeRow({kA}), b = makeRow({kB});
  InspectorHarness h({a, b});
  h.selectedRows = {a, b};
  h.show(a.id);
  EXPECT_TRUE(h.model.sections().sectionShortcuts().empty());
  // Back to a single selected row, which removes the first reason for an empty list. What is left
  // to explain the second empty result is the disabled flag.
  h.selectedRows = {a};
  h.flags.sectionShortcutsEnabled = false;
  h.refresh();
  EXPECT_TRUE(h.model.sections().sectionShortcuts().empty());
}

TEST(InspectorNumbering, TheDraftKindDecidesTheNumbers) {
  // The kind picker moved to a kind without parameters: Description moves up.
  const auto row = withKind(makeRow({kA}), openApp());
  InspectorHarness h({row});
  h.show(row.id);
  auto draft = *h.model.actionState().actionDraft();
  draft.kind = ActionConfigurability::ConfigurationKind::sleep;
  // The draft is stored under the id of its row. Nothing is saved to the binding: the row passed
  // to the layout is still an open application, whose Description would be 5, but the draft's
  // sleep kind gives 3.
  h.model.actionState().setActionDraft(draft, row.id);
  EXPECT_EQ(h.model.actionState().numberedShortcutLayout(row).description, 3);
  EXPECT_FALSE(h.model.actionState().numberedShortcutLayout(row).params);
}

// ---- Jumps

TEST(InspectorJumps, CtrlOneStartsRecordingOnlyOnceItsKeysAreUp) {
  const auto row = makeRow({kA});
  InspectorHarness h({row});
  h.show(row.id);
  h.model.sections().triggerSectionShortcut(1);
  // The repeat arrives while the first jump is still waiting and must not add a second watch or a
  // second scroll.
  h.model.sections().triggerSectionShortcut(1);  // held: repeats
  ASSERT_EQ(h.fake.releaseWatches.size(), 1u) << "one jump while the keys are held";
  EXPECT_EQ(h.fake.scrolls, (std::vector<std::pair<InspectorScrollTarget, bool>>{{InspectorScrollTarget::shortcut, true}}));
  EXPECT_FALSE(h.model.shortcutEditing().live().shortcutEditorRowID());

  h.fake.releaseKeys();
  EXPECT_EQ(h.model.shortcutEditing().live().shortcutEditorRowID(), row.id);
  EXPECT_EQ(h.editingReports, std::vector<bool>{true});
  EXPECT_FALSE(h.model.sections().isAwaitingInvocationRelease());
}

TEST(InspectorJumps, CtrlOneWithoutACommandRowDoesNothing) {
  InspectorHarness h;
  h.show(std::nullopt);
  h.model.sections().jumpToShortcutSection();
  EXPECT_TRUE(h.fake.releaseWatches.empty());
  EXPECT_TRUE(h.fake.scrolls.empty());
}

// A jump sets its focus in a deferred hop. Both hops are run here, but the first finds that a
// newer request has replaced its own and gives up, so Availability is the one focus change and the
// one activation.
TEST(InspectorJumps, ASecondJumpAbandonsTheFirstBeforeItsFocus) {
  const auto row = makeRow({kA});
  InspectorHarness h({row});
  h.show(row.id);
  h.model.sections().triggerSectionShortcut(3);  // Description of a sleep action
  h.model.sections().triggerSectionShortcut(4);  // Availability
  h.fake.runHops();
  EXPECT_EQ(h.fake.focusChanges, (std::vector<std::optional<InspectorSectionFocus>>{InspectorSectionFocus::scope}));
  ASSERT_EQ(h.fake.activations.size(), 1u);
  EXPECT_TRUE(h.model.sections().isActivationRequestCurrent(h.fake.activations[0]));
  EXPECT_EQ(h.fake.scrolls.back(), std::make_pair(InspectorScrollTarget::scope, false));
}

// Changing the binding renews the activation request, so the hop queued for the old row is
// outdated by the time it runs. Otherwise the Description of b would take the focus from a digit
// pressed for a.
TEST(InspectorJumps, ARowChangeEndsAPendingActivation) {
  const auto a = makeRow({kA}), b = makeRow({kB});
  InspectorHarness h({a, b});
  h.show(a.id);
  h.model.sections().triggerSectionShortcut(3);
  h.inspect(b.id);
  h.fake.runHops();
  EXPECT_TRUE(h.fake.focusChanges.empty());
  EXPECT_TRUE(h.fake.activations.empty());
}

TEST(InspectorJumps, ParameterDigitOfAPathKindOpensTheChooser) {
  const auto row = withKind(makeRow({kA}), openApp());
  InspectorHarness h({row});
  h.show(row.id);
  // Set before the digit is pressed, because the chooser is answered during the jump: the undo
  // step is checked right afterwards without running any hop.
  h.fake.chosenPath = QStringLiteral("/usr/share/applications/org.gnome.Calculator.desktop");
  h.model.sections().triggerSectionShortcut(3);
  EXPECT_EQ(h.fake.chooserRequests, std::vector<editor::ChooseFileKind>{editor::ChooseFileKind::application});
  EXPECT_EQ(h.undoNames, std::vector<QString>{"Edit Key Binding Action"});
  // Kept in a local so that the pointer taken from its action on the next line stays valid for the
  // checks that follow.
  const FlatKeysAndActionRow updated = h.inspected();
  const auto* stored = std::get_if<Kind::OpenApp>(&updated.action.kind.value);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->path, *h.fake.chosenPath);
  EXPECT_TRUE(h.fake.hops.empty()) << "a chooser, not a focus";

  // Ctrl-4 focuses the open-application editor's second control.
  h.model.sections().triggerSectionShortcut(4);
  h.fake.runHops();
  EXPECT_EQ(h.model.sections().focusedSection(), InspectorSectionFocus::secondaryParams);
  EXPECT_EQ(h.fake.scrolls.back(), std::make_pair(InspectorScrollTarget::params, false));
}

// Two ways to end without an edit. Without editing rights the chooser is not opened at all; with
// them it opens once and returns no path. Both still scroll to the parameters and leave no undo
// step.
TEST(InspectorJumps, ParameterDigitOnlyScrollsWithoutEditingOrAChoice) {
  const auto row = withKind(makeRow({kA}), openApp());
  for (const bool canEdit : {false, true}) {
    InspectorHarness h({row});
    h.flags.canEditKeyBindings = canEdit;
    h.show(row.id);
    h.fake.chosenPath.reset();  // cancelled
    h.model.sections().jumpToParameterSection();
    EXPECT_EQ(h.fake.scrolls.back(), std::make_pair(InspectorScrollTarget::params, true));
    EXPECT_EQ(h.fake.chooserRequests.size(), canEdit ? 1u : 0u);
    EXPECT_TRUE(h.undoNames.empty());
  }
}

// A shell command has no file to choose, so digit 3 takes the deferred focus route that a path
// kind uses for its second control.
TEST(InspectorJumps, ParameterDigitOfOtherKindsFocusesTheEditor) {
  const auto row = withKind(makeRow({kA}), Kind::RunShellCommand{QStringLiteral("ls")});
  InspectorHarness h({row});
  h.show(row.id);
  h.model.sections().triggerSectionShortcut(3);
  EXPECT_TRUE(h.fake.chooserRequests.empty());
  h.fake.runHops();
  EXPECT_EQ(h.model.sections().focusedSection(), InspectorSectionFocus::params);
  EXPECT_EQ(h.fake.activations.size(), 1u);
}

}  // namespace

