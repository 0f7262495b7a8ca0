// The inspector's smaller sections: Enabled and Description, Availability in
// both hosts, After Running with its affected shortcuts, and the multiple
// selection's texts.
#include "InspectorHarness.h"
#include "editor/inspector/MultipleSelectionSummary.h"
#include "model/Assertion.h"

using namespace editor_test;
using namespace editor_inspector_test;
using editor::ApplicationScopeDraft;
using editor::ApplicationScopeDraftKind;
using editor::MultipleSelectionSummary;
using Kind = Action::Kind;

namespace {

const QString kTerminal = QStringLiteral("/usr/share/applications/org.gnome.Terminal.desktop");
const QString kEditor = QStringLiteral("/usr/share/applications/org.gnome.TextEditor.desktop");
const QString kFiles = QStringLiteral("/usr/share/applications/org.gnome.Nautilus.desktop");

// Scopes hold sets, so comparisons built with this do not depend on the order in which
// applications were listed or added.
QSet<QString> paths(std::initializer_list<QString> list) { return QSet<QString>(list.begin(), list.end()); }

// ---- General fields and description

TEST(InspectorGeneralFields, EnabledToggleNamesItsUndoStep) {
  // The undo name follows the value being set, not the state of the row passed in: the same row
  // object goes into both calls and yields first Disable, then Enable.
  const auto row = makeRow({kA});
  InspectorHarness h({row});
  h.show(row.id);
  h.model.generalFields().setEnabled(row, false);
  h.model.generalFields().setEnabled(row, true);
  EXPECT_EQ(h.undoNames, (std::vector<QString>{"Disable Key Binding", "Enable Key Binding"}));
  EXPECT_TRUE(h.model.generalFields().enabledValue(row));
}

TEST(InspectorGeneralFields, DescriptionKeepsTypedSpacesAndBlankRemovesIt) {
  const auto row = makeRow({kA});
  InspectorHarness h({row});
  h.show(row.id);
  // Remembered before the edit, since setting a description replaces the whole action. The new
  // action gets its own id but keeps the kind, which is why the kinds are compared and not the
  // actions.
  const QUuid actionBefore = h.inspected().action.id;
  h.model.generalFields().setDescription(row, QStringLiteral("  open notes "));
  EXPECT_EQ(h.inspected().action.actionDescription, QStringLiteral("  open notes "));
  EXPECT_NE(h.inspected().action.id, actionBefore) << "every edit makes a new action";
  EXPECT_EQ(h.inspected().action.kind, row.action.kind);
  EXPECT_EQ(h.model.generalFields().descriptionText(row), QStringLiteral("  open notes "));

  // One text of nothing but white space and one null string. Both count as blank, while the spaces
  // around real text above are stored untouched.
  for (const QString& blank : {QStringLiteral(" \n\t "), QString()}) {
    // Puts a text back first, so that each round really removes something and the second does not
    // pass merely because the first left no description.
    h.model.generalFields().setDescription(row, QStringLiteral("x"));
    h.model.generalFields().setDescription(row, blank);
    EXPECT_FALSE(h.inspected().action.actionDescription) << "no description, not an empty one";
  }
  EXPECT_EQ(h.undoNames.back(), QStringLiteral("Edit Key Binding Description"));
}

// Two separate limits. A read-only action blocks its description but leaves Enabled usable,
// because Enabled belongs to the binding. Without editing rights Enabled and Duplicate are refused
// as well.
TEST(InspectorGeneralFields, ReadOnlyActionsAndReadOnlyBindings) {
  auto readOnly = makeRow({kA});
  readOnly.action = Action(Kind::ReWaitTriggerKeys{});
  InspectorHarness h({readOnly});
  h.show(readOnly.id);
  EXPECT_FALSE(h.model.generalFields().canEditDescription(readOnly));
  // Refused inside the model and not just by a disabled field: the call goes through, but no undo
  // step appears.
  h.model.generalFields().setDescription(readOnly, QStringLiteral("x"));
  EXPECT_TRUE(h.undoNames.empty());
  h.model.generalFields().setEnabled(readOnly, false);
  EXPECT_EQ(h.undoNames.size(), 1u) << "Enabled still works";

  h.flags.canEditKeyBindings = false;
  h.refresh();
  // Cleared after the refresh, so that the one remaining entry comes from the three calls below.
  h.log.clear();
  h.model.generalFields().setEnabled(readOnly, true);
  h.model.generalFields().duplicate();
  h.model.generalFields().exportSelection();
  EXPECT_EQ(h.log, std::vector<QString>{"export"}) << "only Export works without editing";
}

// ---- Availability

TEST(InspectorAvailability, InspectorKeepsPathsBetweenListKindsAndDropsThemForAll) {
  auto row = makeRow({kA}, holdSpace(), ApplicationScope::allBut(paths({kTerminal, kEditor})));
  InspectorHarness h({row});
  h.show(row.id);
  h.model.availability().setSelectedScopeApplicationRowPath(kTerminal);

  h.model.availability().changeScopeKind(row, ApplicationScopeDraftKind::only);
  EXPECT_EQ(h.inspected().applicationScope, ApplicationScope::only(paths({kTerminal, kEditor})));
  EXPECT_FALSE(h.model.availability().selectedScopeApplicationRowPath()) << "a kind change clears the selection";

  h.model.availability().changeScopeKind(row, ApplicationScopeDraftKind::all);
  EXPECT_TRUE(h.inspected().applicationScope.isAllApplications());
  // An exclusion list without entries excludes nothing, so the help text below says the same as
  // for All although the kind is allBut.
  h.model.availability().changeScopeKind(row, ApplicationScopeDraftKind::allBut);
  EXPECT_TRUE(h.model.availability().scopeDraft(row).appRows.empty()) << "back from All: no applications";
  EXPECT_EQ(h.model.availability().scopeHelpText(row), QStringLiteral("Available in all applications"));
  // Three kind changes, three undo steps, including the one to allBut that leaves the binding
  // available everywhere as before.
  EXPECT_EQ(h.undoNames, std::vector<QString>(3, QStringLiteral("Edit Key Binding Scope")));
}

TEST(InspectorAvailability, DraftPanelKeepsItsListThroughAll) {
  auto row = makeRow({kA}, holdSpace(), ApplicationScope::only(paths({kTerminal, kEditor})));
  InspectorHarness h({row});
  h.flags.purpose = KeyBindingInspectorPurpose::draftPanel;
  // The panel keeps a scope draft of its own beside the binding, started from the row's scope.
  // This second copy still holds both paths while the binding itself is set to All, and it is
  // where they come back from.
  h.panelScopeDraft = ApplicationScopeDraft(row.applicationScope);
  h.show(row.id);
  h.log.clear();

  h.model.availability().changeScopeKind(row, ApplicationScopeDraftKind::all);
  EXPECT_TRUE(h.inspected().applicationScope.isAllApplications());
  h.model.availability().changeScopeKind(row, ApplicationScopeDraftKind::only);
  EXPECT_EQ(h.inspected().applicationScope, ApplicationScope::only(paths({kTerminal, kEditor})));
  // If the binding were written first, a refresh set off by that write would still see the old
  // draft and show the previous kind.
  EXPECT_EQ(h.log.front(), QStringLiteral("scopeDraft")) << "the draft is written before the binding";

  // Only the panel's draft is emptied, while the binding still stores both paths.
  h.panelScopeDraft.appRows.clear();
  h.refresh();
  EXPECT_EQ(h.model.availability().scopeHelpText(row), QStringLiteral("Available only in selected applications."));
}

TEST(InspectorAvailability, RemovingMovesTheSelectionAndAddingSelects) {
  // Both hosts must behave alike here, although the inspector reads its list from the binding and
  // the panel from its own draft.
  for (const auto purpose : {KeyBindingInspectorPurpose::inspector, KeyBindingInspectorPurpose::draftPanel}) {
    auto row = makeRow({kA});
    InspectorHarness h({row});
    h.flags.purpose = purpose;
    h.panelScopeDraft.kind = ApplicationScopeDraftKind::only;
    h.show(row.id);
    h.model.availability().changeScopeKind(row, ApplicationScopeDraftKind::only);
    // Each addition selects the new application, so after three of them the selection rests on the
    // last one added.
    for (const QString& path : {kTerminal, kEditor, kFiles}) h.model.availability().addScopeApplication(row, path);
    EXPECT_EQ(h.model.availability().selectedScopeApplicationRowPath(), kFiles);

    // An application already listed is only selected.
    h.model.availability().addScopeApplication(row, kTerminal);
    EXPECT_EQ(h.model.availability().scopeDraft(row).appRows.size(), 3u);
    EXPECT_EQ(h.model.availability().selectedScopeApplicationRowPath(), kTerminal);

    // The last of three: the new last row is selected.
    const auto rows = h.model.availability().scopeDraft(row).appRows;
    // Both paths are read from the model, so the test does not rely on how the list is sorted.
    // With three rows the last is index 2 and its neighbour index 1. The copies stay usable after
    // the removal.
    const QString last = rows.back().path, nextToLast = rows[1].path;
    h.model.availability().setSelectedScopeApplicationRowPath(last);
    h.model.availability().removeSelectedScopeApplication(row);
    EXPECT_EQ(h.model.availability().selectedScopeApplicationRowPath(), nextToLast);
    EXPECT_EQ(h.inspected().applicationScope.paths.size(), 2u);

    // The two calls in a row work only because the first one moves the selection to the remaining
    // application. Without that move the second would find nothing selected and one row would
    // stay.
    h.model.availability().removeSelectedScopeApplication(row);
    h.model.availability().removeSelectedScopeApplication(row);
    EXPECT_FALSE(h.model.availability().selectedScopeApplicationRowPath()) << "the only row removed: no selection";
    EXPECT_FALSE(h.model.availability().canRemoveScopeApplication());
    EXPECT_TRUE(h.model.availability().scopeDraft(row).appRows.empty());
  }
}

TEST(InspectorAvailability, RemovalWithoutSelectionOnlyReportsAnAssertion) {
  std::vector<QString> reasons;
  // Answers yes to the consent question so that the assertion reaches the reporter set on the next
  // line.
  setDiagnosticsConsentProvider([] { return true; });
  setAssertionReporter([&](const AssertionException& e) { reasons.push_back(e.reason); });
  auto row = makeRow({kA}, holdSpace(), ApplicationScope::only(paths({kTerminal})));
  InspectorHarness h({row});
  h.show(row.id);
  h.model.availability().removeSelectedScopeApplication(row);
  // The reporter holds a reference to the local reasons, and it is installed globally. It is taken
  // out before the checks, because a failed ASSERT leaves the function at once and would skip the
  // cleanup.
  setAssertionReporter({});
  setDiagnosticsConsentProvider({});
  EXPECT_TRUE(h.undoNames.empty());
  ASSERT_EQ(reasons.size(), 1u);
  // Compares the beginning alone, so the reason may carry further detail after this text.
  EXPECT_TRUE(reasons[0].startsWith("remove selected scope application requested without selection"));
}

TEST(InspectorAvailability, ACancelledChooserChangesNothing) {
  auto row = makeRow({kA}, holdSpace(), ApplicationScope::only(paths({kTerminal})));
  InspectorHarness h({row});
  h.show(row.id);
  // Called without a path, the method asks the chooser. No chosen path has been set yet, which
  // stands for a cancelled dialog, so the scope is not touched and no undo step is made.
  h.model.availability().addScopeApplication(row);
  EXPECT_EQ(h.fake.chooserRequests, std::vector<editor::ChooseFileKind>{editor::ChooseFileKind::application});
  EXPECT_TRUE(h.undoNames.empty());
  h.fake.chosenPath = kEditor;
  h.model.availability().addScopeApplication(row);
  EXPECT_EQ(h.inspected().applicationScope, ApplicationScope::only(paths({kTerminal, kEditor})));
}

// ---- After running

TEST(InspectorAfterRunning, OptionsAndTheShownSelection) {
  auto row = makeRow({kA, kB});
  InspectorHarness h({row});
  h.show(row.id);
  const auto options = h.model.afterRunning().continuationOptions(row);
  ASSERT_EQ(options.size(), 3u);
  EXPECT_EQ(options[0].title, QStringLiteral("Return to top level"));
  // Returning to the top level is stored as no index. The negative indexes count from the end: for
  // A B, -1 is after both keys and -2 is one key earlier.
  EXPECT_FALSE(options[0].storageIndex);
  EXPECT_EQ(options[1].storageIndex, -2);
  EXPECT_EQ(options[2].storageIndex, -1);
  EXPECT_EQ(options[2].title, QStringLiteral("Keep listening after A B"));

  // Stored indexes are brought to the form the options use. In a two-key binding 1 and -2 name the
  // same point, so 1 is shown as -2, while 5 lies outside the sequence and counts as no choice.
  for (const auto& [stored, shown] : std::vector<std::pair<std::optional<int>, std::optional<int>>>{
           {-1, -1}, {5, std::nullopt}, {1, -2}, {std::nullopt, std::nullopt}}) {
    // Written to the host's copy. The row passed in is the same for all four pairs, so the
    // differing results must come from the refreshed inputs.
    h.rows[0].holdContinuationIndexAfterAction = stored;
    h.refresh();
    EXPECT_EQ(h.model.afterRunning().selectedContinuationTag(row), shown);
  }
}

TEST(InspectorAfterRunning, AChoiceIsNormalisedAgainstTheStoredKeys) {
  // Starts from 5, which does not fit two keys, so choosing the top level has a stored value to
  // remove.
  auto row = makeRow({kA, kB}, holdSpace(), allApps(), true, 5);
  InspectorHarness h({row});
  h.show(row.id);
  h.model.afterRunning().chooseContinuation(row, std::nullopt);
  EXPECT_FALSE(h.inspected().holdContinuationIndexAfterAction);
  h.model.afterRunning().chooseContinuation(row, -2);
  EXPECT_EQ(h.inspected().holdContinuationIndexAfterAction, -2);
  // The binding lost a key meanwhile: the tag no longer fits.
  h.rows[0].keys = {kA};
  h.model.afterRunning().chooseContinuation(row, -2);
  EXPECT_FALSE(h.inspected().holdContinuationIndexAfterAction);
  // The choice that ended as none is an undo step too, under the same name as the other two.
  EXPECT_EQ(h.undoNames, std::vector<QString>(3, QStringLiteral("Edit Key Binding Continuation")));
}

TEST(InspectorAfterRunning, AffectedShortcutsOfAnEnabledBranchAction) {
  // The index -1 makes this a branch action: after A has run it keeps listening, so longer
  // bindings that start with A are affected by it.
  auto branch = makeRow({kA}, holdSpace(), allApps(), true, -1);
  const auto longer = makeRow({kA, kB}), disabledLonger = makeRow({kA, kD}, holdSpace(), allApps(), false);
  InspectorHarness h({branch, longer, disabledLonger});
  h.show(branch.id);
  const auto impacts = h.model.afterRunning().affectedShortcuts(branch);
  ASSERT_EQ(impacts.size(), 2u) << "disabled longer bindings are listed too";
  h.model.afterRunning().showPrefixRow(impacts[0].longerRow);
  EXPECT_EQ(h.log.back(), "prefix:" + uuidText(impacts[0].longerRow.id)) << "the longer binding is shown";

  // A disabled action does not run and so affects nothing, even though its continuation index and
  // the longer bindings are unchanged.
  h.rows[0].enabled = false;
  h.refresh();
  EXPECT_TRUE(h.model.afterRunning().affectedShortcuts(branch).empty());
}

// ---- Multiple selection

TEST(MultipleSelection, TextsAndControls) {
  EXPECT_EQ(MultipleSelectionSummary::title(500), QStringLiteral("500 key bindings selected"));
  const auto a = makeRow({kA}), b = makeRow({kB});
  // Order does not matter, but coverage does: one row out of two is not all of them. With no rows
  // at all the answer is false, although "every row is selected" would formally hold.
  EXPECT_TRUE(MultipleSelectionSummary::allSelected({a, b}, {b, a}));
  EXPECT_FALSE(MultipleSelectionSummary::allSelected({a}, {a, b}));
  EXPECT_FALSE(MultipleSelectionSummary::allSelected({}, {}));

  // A kind without parameters shows its title alone. A shell command adds its command after a
  // dash.
  EXPECT_EQ(MultipleSelectionSummary::detailText(makeRow({kA})), QStringLiteral("Sleep"));
  auto shell = makeRow({kA});
  shell.action = Action(Kind::RunShellCommand{QStringLiteral("make test")});
  EXPECT_EQ(MultipleSelectionSummary::detailText(shell), QStringLiteral("Run Shell Command - make test"));

  // No state at all is drawn like an unchecked box, but the next line shows the difference: such a
  // box is disabled even when the second argument is true.
  EXPECT_EQ(MultipleSelectionSummary::checkboxState(std::nullopt), Qt::Unchecked);
  EXPECT_FALSE(MultipleSelectionSummary::checkboxEnabled(std::nullopt, true));
  EXPECT_TRUE(MultipleSelectionSummary::checkboxEnabled(Qt::PartiallyChecked, true));
  // The second argument can also disable the box by itself, here with everything checked.
  EXPECT_FALSE(MultipleSelectionSummary::checkboxEnabled(Qt::Checked, false));
  EXPECT_EQ(MultipleSelectionSummary::deleteHelpText(), QStringLiteral("Delete selected key bindings (Ctrl+Backspace)"));
}

}  // namespace
