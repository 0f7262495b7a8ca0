// The new-binding panel: which message the footer shows and when, which
// checks refuse a save, and how the inspector inside it reaches the draft.
#include <gtest/gtest.h>

#include "editor/EditorTestRows.h"
#include "editor/action/ActionSectionController.h"
#include "editor/inspector/KeyBindingInspectorModel.h"
#include "editor/inspector/NewKeyBindingPanelModel.h"

using namespace editor_test;
using editor::ApplicationScopeDraftKind;
using editor::KeyBindingInspectorInvalidActionDraft;
using editor::KeyBindingInspectorModel;
using editor::KeyBindingInspectorUnsavedShortcutDraft;
using editor::NewKeyBindingPanelModel;
using editor::ShortcutConflict;
using editor::ShortcutConflictAction;

namespace {

// Joins a real panel and a real inspector as a window would. An edit in the inspector goes through
// the panel's inspector host to Host::setDraft, which stores the row and hands fresh inputs back
// to the inspector. A test can therefore edit on one side and read the result on the other.
class NewBindingPanel : public ::testing::Test {
 protected:
  // A panel on `start` among `existing`, with the inspector inside it.
  void open(FlatKeysAndActionRow start, std::vector<FlatKeysAndActionRow> existing = {},
            std::optional<int> searchTrigger = std::nullopt) {
    // Stored first, because the panel is constructed from it and its host reads the draft from
    // here.
    draft = std::move(start);
    panel = std::make_unique<NewKeyBindingPanelModel>(editor::InspectorDraftMode::newBinding, draft, host);
    // Given before the inspector exists, so that the first inputs already contain the other
    // bindings and the search trigger.
    panel->setEnvironment({std::move(existing), searchTrigger, false, false});
    inspector = std::make_unique<KeyBindingInspectorModel>(panel->inspectorHost());
    // Inputs come before shown(), which needs a binding to start the action draft from.
    inspector->setInputs(panel->inspectorInputs());
    inspector->shown();
  }
  void refresh() {
    // Host callbacks end up here, so the call has to be harmless while either of the two has not
    // been built.
    if (panel && inspector) inspector->setInputs(panel->inspectorInputs());
  }
  std::optional<QString> message() const { return panel->validationMessage(); }

  // The window's side, recorded.
  struct Host final : editor::NewKeyBindingPanelHost {
    explicit Host(NewBindingPanel& t) : t(t) {}
    FlatKeysAndActionRow draft() const override { return t.draft; }
    void setDraft(const FlatKeysAndActionRow& row) override {
      // The new draft is stored before the refresh. In the other order the inspector would be
      // given the row as it was before the edit.
      t.draft = row;
      t.log.push_back("setDraft");
      t.refresh();
    }
    // Records the row and does nothing else: the draft and the panel stay as they are, so a test
    // can go on after a successful save.
    void saveDraft(const FlatKeysAndActionRow& row) override { t.saved.push_back(row); }
    void discardDraft() override { t.log.push_back("discard"); }
    void dismissDraft() override { t.log.push_back("dismiss"); }
    void conflictActionHandler(ShortcutConflictAction, const FlatKeysAndActionRow& row) override {
      t.log.push_back("show:" + uuidText(row.id));
    }
    void shortcutEditingStateChanged(bool active) override { t.hostEditing.push_back(active); }
    void panelDidChange() override { t.refresh(); }
    void inspectorDidChange() override { t.refresh(); }
    NewBindingPanel& t;
  };

  FlatKeysAndActionRow draft;
  // Declared before the panel and the inspector. Members are destroyed in reverse order, so the
  // host outlives both of them.
  Host host{*this};
  std::unique_ptr<NewKeyBindingPanelModel> panel;
  std::unique_ptr<KeyBindingInspectorModel> inspector;
  std::vector<FlatKeysAndActionRow> saved;
  std::vector<QString> log;
  std::vector<bool> hostEditing;
};

// Missing keys are no error until the user tries to save. The refused attempt is remembered, and
// from then on the footer, the message under the shortcut box and the inspector's inputs all
// report it.
TEST_F(NewBindingPanel, AFreshDraftShowsNothingUntilSave) {
  open(makeRow({}));
  EXPECT_FALSE(message());
  EXPECT_FALSE(panel->shortcutSaveAttemptValidationMessage());
  EXPECT_FALSE(panel->attemptSaveDraft());
  EXPECT_EQ(message(), QStringLiteral("Record a shortcut before saving."));
  EXPECT_EQ(panel->shortcutSaveAttemptValidationMessage(), QStringLiteral("Record a shortcut before saving."));
  EXPECT_TRUE(saved.empty());
  EXPECT_TRUE(inspector->inputs().showsValidationMessages) << "the inspector shows its messages from now on";
  EXPECT_TRUE(inspector->shortcutEditing().showsSaveAttemptMessage(inspector->inputs().saveAttemptShortcutValidationMessage))
      << "under the shortcut box, which turns red";
}

TEST_F(NewBindingPanel, TheShortcutSectionListsConflictsAfterASaveAttempt) {
  // Both rows have the key A but come from separate makeRow calls, so the existing one is a
  // different binding with the same shortcut.
  open(makeRow({kA}), {makeRow({kA})});
  const auto& shortcut = inspector->shortcutEditing();
  EXPECT_FALSE(shortcut.showsSectionConflictRows(draft, !inspector->inputs().conflicts.empty()));
  panel->attemptSaveDraft();
  EXPECT_TRUE(shortcut.showsSectionConflictRows(draft, !inspector->inputs().conflicts.empty()));
  inspector->shortcutEditing().live().beginShortcutEdit(draft);
  // Passes true for the conflicts directly, so the open editor is the one reason left for hiding
  // the rows.
  EXPECT_FALSE(shortcut.showsSectionConflictRows(draft, true)) << "not while the live editor is open";
}

// A conflict blocks when the existing binding is enabled and neither sequence leaves the other
// reachable. That covers equal keys and a prefix in either direction. An existing A with
// continuation -1 keeps listening, so A B can still be typed and may be saved.
TEST_F(NewBindingPanel, OnlyEnabledNonBranchConflictsBlock) {
  struct Case {
    const char* name;
    FlatKeysAndActionRow existing;
    std::vector<int> keys;
    bool blocks;
  };
  for (const Case& c : {
           Case{"exact, disabled", makeRow({kA}, holdSpace(), allApps(), false), {kA}, false},
           Case{"exact, enabled", makeRow({kA}), {kA}, true},
           Case{"draft is a prefix of an enabled binding", makeRow({kA, kB}), {kA}, true},
           Case{"an enabled binding is a prefix of the draft", makeRow({kA}), {kA, kB}, true},
           Case{"prefix of an enabled branch action", makeRow({kA}, holdSpace(), allApps(), true, -1), {kA, kB}, false},
       }) {
    // All cases run in one fixture, so the saved rows must be emptied by hand. The new panel from
    // open() then starts without the previous case's save attempt.
    saved.clear();
    open(makeRow(c.keys), {c.existing});
    EXPECT_EQ(panel->attemptSaveDraft(), !c.blocks) << c.name;
    EXPECT_EQ(saved.size(), c.blocks ? 0u : 1u) << c.name;
    EXPECT_EQ(message(), c.blocks ? std::optional(QStringLiteral("This shortcut conflicts with an enabled key binding."))
                                  : std::nullopt)
        << c.name;
  }
}

TEST_F(NewBindingPanel, TheCountIncludesTheSearchTrigger) {
  open(makeRow({kA}), {makeRow({kA}), makeRow({kA})}, kA);
  EXPECT_FALSE(panel->attemptSaveDraft());
  // Two enabled bindings on A and the search trigger on the same key make 3, and the plural
  // message carries that number.
  EXPECT_EQ(panel->displayedBlockingIssueCount(), 3);
  EXPECT_EQ(message(), QStringLiteral("This shortcut conflicts with 3 enabled key bindings."));
}

// A disabled draft does not compete for the key, so the clash with the search trigger is still
// listed but no longer refuses the save.
TEST_F(NewBindingPanel, ADisabledDraftMayUseTheSearchTrigger) {
  open(makeRow({kA}, holdSpace(), allApps(), false), {}, kA);
  EXPECT_TRUE(panel->attemptSaveDraft());
  EXPECT_EQ(panel->reservedTriggerConflicts().size(), 1u) << "still listed in the footer";
  EXPECT_TRUE(panel->showsFooterConflictRows());
}

TEST_F(NewBindingPanel, AListedScopeNeedsAnApplication) {
  // The scope names a list kind but has no entries. The panel takes the kind over from the row,
  // and saving is refused since the binding would apply nowhere.
  open(makeRow({kA}, holdSpace(), ApplicationScope::only({})));
  EXPECT_EQ(panel->applicationScopeDraft().kind, ApplicationScopeDraftKind::only);
  EXPECT_FALSE(panel->attemptSaveDraft());
  EXPECT_EQ(message(), QStringLiteral("Add at least one application for this App Scope."));
}

// A fresh panel opens an application with no path: Save asks for it, as an
// edit of the action would, and saves once the action editor has one.
TEST_F(NewBindingPanel, AnActionThatCannotRunIsNotSaved) {
  open(makeRow({kA}, holdSpace(), allApps(), true, std::nullopt, Action::Kind::OpenApp{}));
  EXPECT_FALSE(panel->attemptSaveDraft());
  EXPECT_TRUE(saved.empty());
  const auto asked = message();
  ASSERT_TRUE(asked.has_value());
  // The expected text is taken from the validation error itself, so the test checks that the panel
  // shows the same words as the action editor without repeating them.
  const editor::ActionEditorValidationError invalidPath{editor::ActionEditorValidationError::Kind::openAppInvalidPath, {}};
  EXPECT_EQ(*asked, invalidPath.message());

  // Works on the inspector's own action state, so the edit takes the route of the action editor:
  // through the panel into the draft, without touching the draft directly.
  editor::ActionSectionController action(inspector->actionState());
  action.updateActionParams(draft, ActionConfigurability::ConfigurationKind::openApp,
                            editor::ActionEditorParams(editor::ActionEditorParams::OpenApp{"/usr/share/applications/x.desktop", {}, {}}));
  // The message goes away with the edit. No second save attempt is needed to clear it.
  EXPECT_FALSE(message()) << "the edit's own check cleared the question";
  EXPECT_TRUE(panel->attemptSaveDraft());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(std::get<Action::Kind::OpenApp>(saved.front().action.kind.value).path, "/usr/share/applications/x.desktop");

  // An action without an editor (a pasted one) has nothing to ask for.
  saved.clear();
  // Opens a second panel with a key of its own. The kind has no parameters that could be checked,
  // so the first attempt saves.
  open(makeRow({kB}, holdSpace(), allApps(), true, std::nullopt, Action::Kind::ReWaitTriggerKeys{}));
  EXPECT_TRUE(panel->attemptSaveDraft());
  EXPECT_EQ(saved.size(), 1u);
}

// All four problems exist at once, and each step removes the one being shown: the invalid action
// first, then the unsaved shortcut, then the empty scope, and the conflict last.
TEST_F(NewBindingPanel, MessagesWinInOrder) {
  open(makeRow({kA}, holdSpace(), ApplicationScope::only({})), {makeRow({kA})});
  panel->attemptSaveDraft();
  auto& inputs = panel->inspectorHost();
  // Reported straight to the panel, in place of an action editor that would find the error.
  inputs.invalidActionDraftChanged(KeyBindingInspectorInvalidActionDraft{draft.id, QStringLiteral("URL is empty.")});
  inputs.unsavedShortcutDraftChanged(KeyBindingInspectorUnsavedShortcutDraft{draft.id});
  EXPECT_EQ(message(), QStringLiteral("URL is empty."));
  inputs.invalidActionDraftChanged(std::nullopt);
  EXPECT_EQ(message(), QStringLiteral("Save or cancel the shortcut change before adding this binding."));
  inputs.unsavedShortcutDraftChanged(std::nullopt);
  EXPECT_EQ(message(), QStringLiteral("Add at least one application for this App Scope."));
  // A scope for all applications needs no list, so the scope message ends and the conflict on A is
  // the last one left.
  inspector->availability().changeScopeKind(draft, ApplicationScopeDraftKind::all);
  EXPECT_EQ(message(), QStringLiteral("This shortcut conflicts with an enabled key binding."));
}

TEST_F(NewBindingPanel, AnOpenShortcutEditorHidesMessagesButStillRefuses) {
  // The draft A is a prefix of the enabled A B, so a blocking conflict exists the whole time. The
  // checks below are about when it may be seen.
  open(makeRow({kA}), {makeRow({kA, kB})});
  auto& shortcut = inspector->shortcutEditing();
  shortcut.live().beginShortcutEdit(draft);
  EXPECT_EQ(hostEditing, std::vector<bool>{true});
  // A key clicked on the keyboard is applied to the draft at once; a
  // recording that is reported unsaved keeps the save refused.
  panel->inspectorHost().unsavedShortcutDraftChanged(KeyBindingInspectorUnsavedShortcutDraft{draft.id});
  EXPECT_FALSE(panel->attemptSaveDraft());
  EXPECT_FALSE(message()) << "no missing-key, unsaved or conflict text while the editor is open";
  // The count follows the display rather than the facts: it reads 0 although the conflict still
  // refuses the save.
  EXPECT_EQ(panel->displayedBlockingIssueCount(), 0);

  shortcut.live().didCancelRecording(draft);  // nothing changed: the editor closes
  EXPECT_FALSE(panel->shortcutEditorIsActive());
  // The earlier refused attempt is still remembered, so the conflict appears as soon as the editor
  // closes, without another click on Save.
  EXPECT_EQ(message(), QStringLiteral("This shortcut conflicts with an enabled key binding."))
      << "the editor's reset reported no unsaved draft";
}

TEST_F(NewBindingPanel, ARecordingIsAppliedToTheDraftAndOpensTheMessages) {
  open(makeRow({}), {makeRow({kD})});
  auto& shortcut = inspector->shortcutEditing();
  shortcut.live().beginShortcutEdit(draft);
  // The recorded D reaches the draft without a separate confirmation. It equals an existing
  // enabled binding, so there is a conflict to report right away.
  shortcut.live().didRecord(draft, holdSpace(), {kD});
  EXPECT_EQ(draft.keys, std::vector<int>{kD});
  EXPECT_TRUE(panel->validationState().didCompleteShortcutRecording);
  // A finished recording opens the messages in the shortcut section alone. The footer keeps quiet,
  // because attemptSaveDraft has not been called.
  EXPECT_FALSE(message()) << "the footer waits for a save attempt";
  EXPECT_EQ(panel->shortcutSaveAttemptValidationMessage(),
            QStringLiteral("This shortcut conflicts with an enabled key binding."));
  EXPECT_TRUE(inspector->inputs().showsShortcutValidationMessages);
}

// The draft A B meets two bindings on A. The branch action does not block it, so that binding is
// shown beside the open panel. For the blocking one the panel is dismissed first and the binding
// shown afterwards.
TEST_F(NewBindingPanel, ShowingAConflictClosesThePanelOnlyForABlockingOne) {
  const auto enabled = makeRow({kA});
  const auto branch = makeRow({kA}, holdSpace(), allApps(), true, -1);
  open(makeRow({kA, kB}), {enabled, branch});
  auto& inputs = panel->inspectorHost();
  inputs.shortcutConflictActionHandler(ShortcutConflict{ShortcutConflict::Kind::candidateStartsWithExistingBranch, branch},
                                       ShortcutConflictAction::show);
  EXPECT_EQ(log, std::vector<QString>{"show:" + uuidText(branch.id)});
  log.clear();
  inputs.shortcutConflictActionHandler(ShortcutConflict{ShortcutConflict::Kind::exact, enabled},
                                       ShortcutConflictAction::show);
  EXPECT_EQ(log, (std::vector<QString>{"dismiss", "show:" + uuidText(enabled.id)}));
}

TEST_F(NewBindingPanel, DeleteDiscardsAndOtherRowsAreLeftAlone) {
  const auto other = makeRow({kB});
  open(makeRow({kA}), {other});
  auto& inputs = panel->inspectorHost();
  // Inside the panel, deleting means giving up the draft. The row passed in is another binding,
  // yet it is not deleted: the single entry is the discard.
  inputs.deleteRow(other);
  EXPECT_EQ(log, std::vector<QString>{"discard"});
  const auto before = draft;
  // An update is applied only when the id is the draft's. Here the callback would turn Enabled
  // off, and the draft has to stay equal to the copy taken before.
  inputs.updateRow(other.id, QStringLiteral("Edit Key Binding Scope"), [](const FlatKeysAndActionRow& r) {
    auto changed = r;
    changed.enabled = false;
    return changed;
  });
  EXPECT_EQ(draft, before);
  // The draft's own edits keep its identity.
  inspector->generalFields().setEnabled(draft, false);
  EXPECT_FALSE(draft.enabled);
  EXPECT_EQ(draft.id, before.id);
}

TEST_F(NewBindingPanel, InspectorInputsOfTheDraftPanel) {
  const auto other = makeRow({kB});
  open(makeRow({kA}), {other});
  const auto inputs = panel->inspectorInputs();
  ASSERT_EQ(inputs.rows.size(), 2u);
  // The draft is listed together with the existing bindings, so the inspector can find it by id
  // like any stored row.
  EXPECT_EQ(inputs.rows[0].id, draft.id) << "the draft first";
  EXPECT_EQ(inputs.purpose, editor::KeyBindingInspectorPurpose::draftPanel);
  EXPECT_FALSE(inputs.showsRowManagementActions);
  EXPECT_TRUE(inputs.sectionShortcutsEnabled);
  EXPECT_FALSE(inputs.showsValidationMessages);
  panel->disappeared();
  // Closing the panel reports the end of shortcut editing even though no editor was opened, so the
  // window cannot be left believing that one is active.
  EXPECT_EQ(hostEditing, std::vector<bool>{false});
}

}  // namespace
