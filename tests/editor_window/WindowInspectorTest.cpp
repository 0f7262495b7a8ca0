// The inspector on the key-bindings window's state: its edits take the
// window's editing road, and what it reports reaches the window.
#include "editor/EditorTestRows.h"
#include "editor/action/ActionSectionController.h"
#include "editor/inspector/KeyBindingInspectorModel.h"
#include "editor/window/WindowInspectorInputs.h"
#include "editor_window/EditorWindowFixture.h"

using namespace editor_test;
using namespace editor_window_test;

namespace {

class WindowInspector : public EditorWindowTest {
 protected:
  void SetUp() override {
    start(std::vector<FlatKeysAndActionRow>{a, b});
    host = std::make_unique<editor::WindowInspectorHost>(*state);
    model = std::make_unique<editor::KeyBindingInspectorModel>(*host);
    state->selection().setSelectedRowIDs({a.id});
    refresh();
    inspector().shown();
  }
  void refresh() { inspector().setInputs(editor::windowInspectorInputs(*state, std::nullopt)); }
  editor::KeyBindingInspectorModel& inspector() { return *model; }
  FlatKeysAndActionRow stored(const QUuid& id) const {
    for (const auto& row : *state->mirror().flatKeysAndActionRows()) {
      if (row.id == id) return row;
    }
    return {};
  }

  FlatKeysAndActionRow a = makeRow({kA}), b = makeRow({kB});
  std::unique_ptr<editor::WindowInspectorHost> host;
  std::unique_ptr<editor::KeyBindingInspectorModel> model;
};

TEST_F(WindowInspector, ASavedShortcutTakesTheEditingRoad) {
  auto& shortcut = inspector().shortcutEditing();
  shortcut.live().beginShortcutEdit(a);
  EXPECT_TRUE(state->selection().shortcutEditorIsActive());
  shortcut.live().didRecord(a, holdSpace(), {kD, kF});
  EXPECT_EQ(state->selection().inspectorUnsavedShortcutDraft(), editor::KeyBindingInspectorUnsavedShortcutDraft{a.id});

  ASSERT_TRUE(shortcut.live().saveShortcutEdit(a));
  EXPECT_EQ(stored(a.id).keys, (std::vector<int>{kD, kF}));
  EXPECT_EQ(state->editing().undoStack().undoText(), QStringLiteral("Change Key Binding Shortcut"));
  EXPECT_FALSE(state->selection().inspectorUnsavedShortcutDraft());
  EXPECT_FALSE(state->selection().shortcutEditorIsActive());
}

// Closing the manual sheet over a live editor with a pending recording must
// leave the window's shortcut editor active, or its key map would take the
// keys back while the draft waits for Save or Cancel.
TEST_F(WindowInspector, TheWindowKeepsShortcutEditingOnWhileALiveDraftIsPending) {
  auto& shortcut = inspector().shortcutEditing();
  shortcut.live().beginShortcutEdit(a);
  shortcut.live().didRecord(a, holdSpace(), {kD});
  shortcut.manual().beginManualShortcutEdit(a);
  shortcut.manual().cancelManualShortcutEdit(a);
  EXPECT_TRUE(state->selection().shortcutEditorIsActive());
  EXPECT_TRUE(state->selection().inspectorUnsavedShortcutDraft());

  shortcut.live().resetShortcutEditor();  // Cancel in the live editor
  EXPECT_FALSE(state->selection().shortcutEditorIsActive());
}

TEST_F(WindowInspector, IssuesAndCommandsComeFromTheWindow) {
  EXPECT_EQ(inspector().content(), editor::KeyBindingInspectorContent::singleBinding);
  EXPECT_EQ(host->currentRowForCommands()->id, a.id);
  EXPECT_TRUE(inspector().inputs().sectionShortcutsEnabled);
  inspector().generalFields().setEnabled(a, false);
  EXPECT_FALSE(stored(a.id).enabled);
  EXPECT_EQ(state->editing().undoStack().undoText(), QStringLiteral("Disable Key Binding"));

  state->selection().setSelectedRowIDs({a.id, b.id});
  refresh();
  EXPECT_EQ(inspector().content(), editor::KeyBindingInspectorContent::multipleSelection);
  EXPECT_FALSE(host->currentRowForCommands());
  EXPECT_TRUE(inspector().sections().sectionShortcuts().empty());
}

// The action editor keeps its draft while the stored row follows it (and
// while a draft cannot be saved); a change it did not make (an undo) brings
// it back to the stored action.
TEST_F(WindowInspector, TheActionDraftFollowsTheRowAfterUndo) {
  using CK = ActionConfigurability::ConfigurationKind;
  using P = editor::ActionEditorParams;
  editor::ActionSectionController action(inspector().actionState());
  const auto command = [&] {
    const auto params = inspector().actionState().currentActionDraft(a).paramsByKind.value(CK::runShellCommand);
    const auto* record = params.getIf<P::RunShellCommand>();
    return record ? record->command : QString();
  };
  action.selectKind(a, CK::runShellCommand);
  refresh();
  action.updateActionParams(a, CK::runShellCommand, P(P::RunShellCommand{"echo one"}));
  refresh();
  action.updateActionParams(a, CK::runShellCommand, P(P::RunShellCommand{"echo two"}));
  refresh();
  ASSERT_EQ(std::get<Action::Kind::RunShellCommand>(stored(a.id).action.kind.value).command, "echo two");
  EXPECT_EQ(command(), "echo two");

  // An empty command is not saved: the draft keeps it for the user to finish.
  action.updateActionParams(a, CK::runShellCommand, P(P::RunShellCommand{""}));
  refresh();
  EXPECT_EQ(command(), "");
  EXPECT_TRUE(inspector().actionState().actionValidationMessage().has_value());

  state->editing().undo();
  refresh();
  ASSERT_NE(stored(a.id).action.kind, (Action::Kind::RunShellCommand{"echo two"}));
  EXPECT_EQ(inspector().actionState().currentActionDraft(a), editor::ActionEditorDraft::fromAction(stored(a.id).action))
      << "the editor kept a draft the binding no longer has";
  EXPECT_FALSE(inspector().actionState().actionValidationMessage().has_value());
}

TEST_F(WindowInspector, TheNewBindingPanelComposesAndAddsThroughTheWindow) {
  state->newBindingPanel().open();
  ASSERT_TRUE(state->newBindingPanel().draft());
  editor::WindowNewKeyBindingPanelHost panelHost(*state);
  editor::NewKeyBindingPanelModel panel(state->newBindingPanel().draftMode(), *state->newBindingPanel().draft(), panelHost);
  panel.setEnvironment(editor::newKeyBindingPanelEnvironment(*state, std::nullopt));
  editor::KeyBindingInspectorModel body(panel.inspectorHost());
  auto redraw = [&] { body.setInputs(panel.inspectorInputs()); };
  redraw();
  body.shown();
  // The application to open, chosen first: a fresh draft has none.
  editor::ActionSectionController(body.actionState()).updateActionParams(
      *state->newBindingPanel().draft(), ActionConfigurability::ConfigurationKind::openApp,
      editor::ActionEditorParams(editor::ActionEditorParams::OpenApp{"/usr/share/applications/x.desktop", {}, {}}));
  redraw();

  const FlatKeysAndActionRow draft = *state->newBindingPanel().draft();
  body.shortcutEditing().live().beginShortcutEdit(draft);
  EXPECT_TRUE(state->selection().shortcutEditorIsActive());
  body.shortcutEditing().live().didRecord(draft, holdSpace(), {kA});
  redraw();
  EXPECT_EQ(state->newBindingPanel().draft()->keys, std::vector<int>{kA});
  EXPECT_TRUE(state->newBindingPanel().wasEdited());
  EXPECT_FALSE(state->selection().shortcutEditorIsActive());

  EXPECT_FALSE(panel.attemptSaveDraft()) << "Space A is taken by an enabled binding";
  EXPECT_EQ(panel.validationMessage(), QStringLiteral("This shortcut conflicts with an enabled key binding."));

  body.shortcutEditing().recordShortcutAgain(*state->newBindingPanel().draft());
  body.shortcutEditing().live().didRecord(*state->newBindingPanel().draft(), holdSpace(), {kF});
  redraw();
  ASSERT_TRUE(panel.attemptSaveDraft());
  EXPECT_EQ(state->mirror().flatKeysAndActionRows()->size(), 3u);
  EXPECT_EQ(state->mirror().flatKeysAndActionRows()->back().keys, std::vector<int>{kF});
  EXPECT_FALSE(state->newBindingPanel().isPresented());
  EXPECT_EQ(state->editing().undoStack().undoText(), QStringLiteral("Add Key Binding"));
}

// The inspector shares the window's rows and selected rows instead of
// copying them at every refresh: inputs taken before a change keep what they
// were handed, and the next inputs show the change, whichever way the rows
// changed (several at once, another writer's save, an edit of one in place).
TEST_F(WindowInspector, SharedRowsShowEachChangeAndNeverChangeUnderTheirHolder) {
  using Flags = std::vector<bool>;
  const auto enabled = [](const editor::SharedRows& rows) {
    Flags flags;
    for (const auto& row : rows) flags.push_back(row.enabled);
    return flags;
  };
  const auto setEnabled = [](bool on) {
    return [on](FlatKeysAndActionRow row) {
      row.enabled = on;
      return row;
    };
  };
  state->selection().setSelectedRowIDs({a.id, b.id});
  struct Step {
    const char* change;
    std::function<void()> apply;
    Flags rows, selected;
  };
  const std::vector<Step> steps{
      {"the selection switched off", [&] { state->editing().toggleSelectedKeyBindingsEnabledState(); },
       {false, false}, {false, false}},
      {"another writer switches one on",
       [&] {
         AppConfiguration configuration = store().configuration();
         configuration.setBindings({setEnabled(true)(stored(a.id)), stored(b.id)});
         saveToStore(configuration);
       },
       {true, false}, {true, false}},
      {"an edit of one row", [&] { state->editing().updateRow(b.id, QStringLiteral("Edit"), setEnabled(true)); },
       {true, true}, {true}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    const editor::KeyBindingInspectorInputs before = editor::windowInspectorInputs(*state, std::nullopt);
    const Flags rowsBefore = enabled(before.rows), selectedBefore = enabled(before.selectedRows);
    step.apply();
    EXPECT_EQ(enabled(before.rows), rowsBefore) << "the rows changed under their holder";
    EXPECT_EQ(enabled(before.selectedRows), selectedBefore);
    const editor::KeyBindingInspectorInputs after = editor::windowInspectorInputs(*state, std::nullopt);
    EXPECT_EQ(enabled(after.rows), step.rows);
    EXPECT_EQ(enabled(after.selectedRows), step.selected) << "stale selected rows";
  }
}

}  // namespace
