/*
 * Drives ActionSectionController with no widgets, against a fake inspector that keeps one row, one
 * draft and one validation message in memory. An edit goes into the inspector's draft first; a
 * valid draft then reaches the row through updateRow, while an invalid one leaves the row alone
 * and produces a message and an invalid report. The tests keep passing a copy of the row taken
 * before the edits, so they also check that the controller asks the inspector for the newest row.
 * Results are read from the fake's own fields.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "editor/EditorTestRows.h"
#include "editor/action/ActionSectionController.h"

using namespace editor;
using CK = ActionConfigurability::ConfigurationKind;
using K = Action::Kind;
using P = ActionEditorParams;

namespace {

// An inspector that applies updateRow to its own row and records what it was told.
struct FakeInspector final : KeyBindingInspectorActionContext {
  // Empty until a test sets it. currentRow then answers nullopt for any id, which is how a missing
  // newest row is played.
  std::optional<FlatKeysAndActionRow> row;
  std::optional<ActionEditorDraft> draft;
  std::optional<QUuid> draftRowID;
  std::optional<QString> validationMessage;
  std::vector<QString> undoNames;
  // Gets one entry per call: a value when a draft is reported invalid, nullopt when the report is
  // withdrawn. back() is therefore the latest state.
  std::vector<std::optional<KeyBindingInspectorInvalidActionDraft>> invalidReports;
  bool canEdit = true;
  bool showsMessages = true;
  InspectorNumberedShortcutLayout layout;

  std::optional<FlatKeysAndActionRow> currentRow(const QUuid& id) const override {
    return row && row->id == id ? row : std::nullopt;
  }
  std::optional<ActionEditorDraft> actionDraft() const override { return draft; }
  std::optional<QUuid> actionDraftRowID() const override { return draftRowID; }
  void setActionDraft(const ActionEditorDraft& d, const QUuid& id) override {
    draft = d;
    draftRowID = id;
  }
  std::optional<QString> actionValidationMessage() const override { return validationMessage; }
  void setActionValidationMessage(const std::optional<QString>& m) override { validationMessage = m; }
  void updateRow(const QUuid& id, const QString& undoName, const RowTransform& transform) override {
    // Recorded before the id is checked, so an empty undoNames proves that updateRow was not
    // called at all, not just that no row matched.
    undoNames.push_back(undoName);
    if (row && row->id == id) row = transform(*row);
  }
  void invalidActionDraftChanged(const std::optional<KeyBindingInspectorInvalidActionDraft>& d) override {
    invalidReports.push_back(d);
  }
  bool canEditKeyBindings() const override { return canEdit; }
  bool showsValidationMessages() const override { return showsMessages; }
  bool sectionShortcutsEnabled() const override { return true; }
  bool showsSectionShortcutHints() const override { return true; }
  InspectorNumberedShortcutLayout numberedShortcutLayout(const FlatKeysAndActionRow&) const override { return layout; }
  bool showsOpenAppOptions() const override { return false; }
  void setShowsOpenAppOptions(bool) override {}
  std::optional<QString> copiedBrimblePreviewURLString() const override { return std::nullopt; }
  void setCopiedBrimblePreviewURLString(const std::optional<QString>&) override {}
};

// The params name a tab behaviour even with no slot. The first test expects the committed action
// to leave that field at its default.
P::OpenURL url(const QString& text) { return P::OpenURL{text, {}, {}, K::OpenURLBrimbleBehavior::returnToCurrentTab}; }

}  // namespace

TEST(ActionSectionController, InvalidDraftReportsAndTheNextValidChangeCommitsOnce) {
  FakeInspector inspector;
  inspector.row = editor_test::rowWith(K::OpenURL{"https://old", {}, {}, {}});
  ActionSectionController section(inspector);
  // A copy, so it keeps the old action while inspector.row changes below. Its id is what ties the
  // later calls to the current row.
  const FlatKeysAndActionRow shown = *inspector.row;

  section.updateActionParams(shown, CK::openURL, url(""));
  EXPECT_TRUE(inspector.undoNames.empty());
  EXPECT_EQ(inspector.row->action.kind, K(K::OpenURL{"https://old", {}, {}, {}}));
  EXPECT_EQ(inspector.validationMessage, QString("Invalid URL."));
  EXPECT_EQ(section.visibleValidationMessage(shown), QString("Invalid URL."));
  ASSERT_EQ(inspector.invalidReports.size(), 1u);
  EXPECT_EQ(inspector.invalidReports[0], (KeyBindingInspectorInvalidActionDraft{shown.id, "Invalid URL."}));
  // The kept invalid draft is what the editor shows.
  EXPECT_EQ(inspector.currentActionDraft(shown).paramsByKind.value(CK::openURL), P(url("")));

  // One letter is enough to be valid here. This commit also clears the message and withdraws the
  // report.
  section.updateActionParams(shown, CK::openURL, url("h"));
  EXPECT_EQ(inspector.undoNames, std::vector<QString>{"Edit Key Binding Action"});
  EXPECT_EQ(inspector.row->action.kind, K(K::OpenURL{"h", {}, {}, {}}));
  EXPECT_EQ(inspector.validationMessage, std::nullopt);
  EXPECT_EQ(inspector.invalidReports.back(), std::nullopt);

  // Hiding messages affects only what visibleValidationMessage returns; the invalid report still
  // goes out with its text.
  inspector.showsMessages = false;
  section.selectKind(shown, CK::openFile);  // a new file action has no path yet
  EXPECT_EQ(section.visibleValidationMessage(shown), std::nullopt);
  EXPECT_EQ(inspector.invalidReports.back()->message, "Invalid path.");
  // The draft kept "h" for this kind, so coming back is valid and commits again. That makes two
  // undo names: one for typing "h", one for this; the file kind added none.
  section.selectKind(shown, CK::openURL);
  EXPECT_EQ(inspector.undoNames.size(), 2u);
  EXPECT_EQ(inspector.row->action.kind, K(K::OpenURL{"h", {}, {}, {}}));
}

TEST(ActionSectionController, DescriptionComesFromTheNewestRow) {
  FakeInspector inspector;
  inspector.row = editor_test::rowWith(K::RunShellCommand{"ls"}, QString("old description"));
  const FlatKeysAndActionRow shown = *inspector.row;
  ActionSectionController section(inspector);
  section.updateActionParams(shown, CK::runShellCommand, P::RunShellCommand{"pwd"});
  EXPECT_EQ(inspector.row->action.actionDescription, QString("old description"));

  // The user cleared the description in the inspector's own field.
  inspector.row->action.actionDescription.reset();
  // shown still carries "old description". Building the action from it would bring back text the
  // user has just deleted.
  section.updateActionParams(shown, CK::runShellCommand, P::RunShellCommand{"whoami"});
  EXPECT_EQ(inspector.row->action.actionDescription, std::nullopt);
  EXPECT_EQ(inspector.row->action.kind, K(K::RunShellCommand{"whoami"}));

  // Without a newest row the passed row's description is used.
  FakeInspector detached;
  ActionSectionController detachedSection(detached);
  // The change does nothing, so the draft shows exactly what it was seeded with.
  detachedSection.applyActionDraftChange(shown, "x", [](ActionEditorDraft&) {});
  EXPECT_EQ(detached.draft->actionDescription, "old description");
}

TEST(ActionSectionController, PickerAndReadOnlyRows) {
  FakeInspector inspector;
  inspector.row = editor_test::rowWith(K::GetLeaderKey{std::nullopt});
  ActionSectionController section(inspector);
  const auto options = section.kindOptions(*inspector.row);
  // The row's own kind comes last in the options.
  EXPECT_EQ(options.back(), CK::getLeaderKey);
  // With no action number in the layout the badge falls back to Ctrl+2; a number of 4 turns it
  // into Ctrl+4.
  EXPECT_EQ(section.kindPickerBadgeText(*inspector.row), "Ctrl+2");
  inspector.layout.action = 4;
  EXPECT_EQ(section.kindPickerBadgeText(*inspector.row), "Ctrl+4");

  EXPECT_TRUE(ActionSectionController::isReadOnly(editor_test::rowWith(K::ReWaitTriggerKeys{})));
  EXPECT_FALSE(ActionSectionController::isReadOnly(*inspector.row));

  inspector.canEdit = false;
  // Without permission the call stops before the draft is written, not merely before the commit.
  section.selectKind(*inspector.row, CK::sleep);
  EXPECT_TRUE(inspector.undoNames.empty());
  EXPECT_FALSE(inspector.draft);
}
