// The inspector's widgets on the offscreen platform: which content shows,
// the identifiers people and tests find, per-keystroke commits that never
// take the stored text back into a field being typed in, the mixed-state
// check box, the Ctrl-digit section shortcuts (focus, then the click once
// the control stands still) and Ctrl-1's wait for both keys to be up.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include "editor/EditorText.h"
#include "editor/action/ActionSectionView.h"
#include "editor/action/ApplicationScopeDraftEditor.h"
#include "editor/inspector/KeyBindingGroupInspectorView.h"
#include "editor/inspector/KeyBindingInspectorPanelView.h"
#include "editor/inspector/KeyBindingManualShortcutEditorSheet.h"
#include "editor/inspector/KeyBindingMultiSelectionView.h"
#include "editor/inspector/StableFrameSampler.h"
#include "editor/recording/ShortcutRecorderView.h"
#include "editor_inspector/QuietInspectorHost.h"
#include "ui/MixedStateCheckbox.h"

using namespace editor;

namespace {

// Key codes as the rows store them. kA is 0, so zero is a real key and a code must not be tested
// for being nonzero.
constexpr int kA = 0, kO = 31, kF = 3, kSpace = 49;
// Keycodes that sendKey puts into an event as its native scan code; they are numbered differently
// from the key codes above.
constexpr int kXOne = 10, kXControlL = 37;

// Sets no id, so tests that select or look up rows by id depend on a new row bringing its own.
FlatKeysAndActionRow makeRow(std::vector<int> keys, Action::Kind kind = Action::Kind::Sleep{},
                             LeaderKey leader = LeaderKey::hold(kSpace, true)) {
  FlatKeysAndActionRow row;
  row.keys = std::move(keys);
  row.leaderKey = leader;
  row.action = Action(std::move(kind));
  return row;
}

// An action with a path and a second control, under a hold leader, so that all seven sections of
// the inspector are present.
FlatKeysAndActionRow openAppRow() {
  return makeRow({kO, kF}, Action::Kind::OpenApp{"/usr/share/applications/firefox.desktop", false, std::nullopt,
                                                 std::nullopt});
}

void sendKey(QWidget* target, QEvent::Type type, int qtKey, Qt::KeyboardModifiers modifiers, int xKeycode) {
  // Kept across calls, so each event sent in this process has a later time than the one before.
  static quint64 timestamp = 5000;
  QKeyEvent event(type, qtKey, modifiers, static_cast<quint32>(xKeycode), 0, 0);
  event.setTimestamp(++timestamp);
  // Delivered before the call returns, so the event can live on the stack and the result can be
  // checked on the next line.
  QApplication::sendEvent(target, &event);
}

// A host like the window: keeps the bindings, applies updateRow, stores
// group names trimmed, and hands fresh inputs in after every change.
struct Host : editor_inspector_test::QuietInspectorHost {
  std::vector<FlatKeysAndActionRow> rows;
  std::optional<QUuid> inspected;
  std::vector<QUuid> selected;
  std::optional<KeyBindingTreePresentation::NodeSelection> node;
  bool canEdit = true;
  std::optional<Qt::CheckState> enabledState;
  std::vector<QString> undoNames;
  // The names exactly as the panel sent them; the trimmed form goes into node.
  std::vector<QString> groupNames;
  int toggles = 0;
  std::vector<ChooseFileKind> chosenKinds;
  // Declared after the data the callbacks use. Members are destroyed in reverse order, so the
  // window takes the panel down while the rows and logs still exist.
  std::unique_ptr<QWidget> window;
  // Not owned here: adding it to the layout makes it a child of window, which deletes it.
  KeyBindingInspectorPanelView* panel = nullptr;

  Host() {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    KeyBindingInspectorViewDependencies deps;
    // Notes what was asked for and answers with no path, so no file dialog opens in a test. The
    // lambda holds this, and the panel gets a reference to the host, so a Host must stay where it
    // was built.
    deps.actionEditor.choosePath = [this](ChooseFileKind kind) -> std::optional<QString> {
      chosenKinds.push_back(kind);
      return std::nullopt;
    };
    panel = new KeyBindingInspectorPanelView(*this, std::move(deps));
    layout->addWidget(panel);
    window->resize(380, 900);
  }

  // Builds a full snapshot from the fields on each call. selectedRows comes out in the order of
  // rows, not of selected, and an inspected id that matches no row leaves the row empty.
  KeyBindingInspectorInputs inputs() {
    KeyBindingInspectorInputs in;
    for (const auto& r : rows) {
      if (inspected && r.id == *inspected) in.row = r;
      if (std::find(selected.begin(), selected.end(), r.id) != selected.end()) in.selectedRows.push_back(r);
    }
    in.selectedTreeNode = node;
    in.rows = rows;
    in.canEditKeyBindings = canEdit;
    in.selectedEnabledState = enabledState;
    in.sectionShortcutsEnabled = true;
    return in;
  }
  void toggleSelectedEnabledState() override { ++toggles; }
  // Logs the name even if no row has the id, and only stores the result. The panel sees it once
  // inputs are handed in again, through inspectorDidChange or a test's own update().
  void updateRow(const QUuid& id, const QString& name, const RowTransform& t) override {
    undoNames.push_back(name);
    for (auto& r : rows) {
      if (r.id == id) r = t(r);
    }
  }
  void updateGroupName(const LeaderKey&, const std::vector<int>&, const QString& name) override {
    groupNames.push_back(name);
    // A name of nothing but spaces becomes no name at all, and "Web " is stored as "Web". The
    // stored text can therefore differ from what is in the field, which the group name test needs.
    if (node) node->node.groupName = trimmedText(name).isEmpty() ? std::nullopt : std::optional(trimmedText(name));
  }
  std::optional<FlatKeysAndActionRow> currentRowForCommands() const override {
    for (const auto& r : rows) {
      if (inspected && r.id == *inspected) return r;
    }
    return std::nullopt;
  }
  // Hands the inputs back while the model's call is still running, so the panel has to accept
  // setInputs in the middle of a change.
  void inspectorDidChange() override { update(); }
  void update() { panel->setInputs(inputs()); }
  // Adds the row behind those already there and makes it the sole selection; earlier rows stay in
  // the list.
  void inspect(const FlatKeysAndActionRow& row) {
    rows.push_back(row);
    inspected = row.id;
    selected = {row.id};
    update();
  }
  // Shows the binding with its live shortcut editor open.
  ShortcutEditingState& openLiveEditor(const FlatKeysAndActionRow& row) {
    inspect(row);
    show();
    auto& editing = panel->model().shortcutEditing();
    // Takes the first row, which is the one just added only if the host had none before.
    editing.live().beginShortcutEdit(rows.front());
    update();
    return editing;
  }
  void show() {
    window->show();
    window->activateWindow();
    // Keyboard focus needs an active window. A failed assertion here leaves show() alone, so the
    // calling test carries on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
};

}  // namespace

TEST(InspectorPanelView, ShowsOneContentAtATime) {
  Host host;
  host.update();
  EXPECT_EQ(host.panel->objectName(), "key-binding-inspector-panel");
  // The stack is reached through a page: a QStackedWidget is the parent of the pages added to it,
  // and the cast below depends on that.
  auto* stack = host.panel->emptyState()->parentWidget();
  auto current = [&] { return static_cast<QStackedWidget*>(stack)->currentWidget(); };
  EXPECT_EQ(current(), host.panel->emptyState());
  host.canEdit = false;
  host.update();
  EXPECT_FALSE(host.panel->emptyStateAddButton()->isEnabled());

  host.canEdit = true;
  host.inspect(openAppRow());
  EXPECT_EQ(current(), host.panel->singleBindingArea());

  auto second = makeRow({kA});
  host.rows.push_back(second);
  host.selected.push_back(second.id);
  // The first row is still the inspected one, yet two selected rows have to win over it and show
  // the multi-selection page.
  host.update();
  EXPECT_EQ(current(), host.panel->multiSelectionArea());
  EXPECT_EQ(host.panel->multiSelectionArea()->objectName(), "key-binding-inspector-multi-selection");
  EXPECT_TRUE(host.panel->sectionShortcutNumbers().empty());

  host.selected.clear();
  host.inspected.reset();
  // Supplies a real tree node to select, built from the same rows. With the selection and the
  // inspected row cleared, the node alone decides the page.
  KeyBindingTreePresentation presentation(host.rows, {});
  host.node = KeyBindingTreePresentation::NodeSelection{LeaderKey::hold(kSpace, true),
                                                        presentation.sections.front().nodes.front()};
  host.update();
  EXPECT_EQ(current(), host.panel->groupArea());
}

TEST(InspectorPanelView, SingleBindingCarriesTheIdentifiers) {
  Host host;
  auto row = openAppRow();
  // The binding is limited to one application, so that the scope's application list, one of the
  // names looked for below, has something to show.
  row.applicationScope = ApplicationScope::only({"/usr/share/applications/code.desktop"});
  host.inspect(row);
  for (const char* name :
       {"key-binding-inspector-duplicate-button", "key-binding-inspector-delete-button",
        "key-binding-inspector-export-button", "key-binding-shortcut-display-control",
        "key-binding-shortcut-display-change-button", "key-binding-shortcut-title-manual-editor-button",
        "key-binding-inspector-scope-kind-picker", "key-binding-inspector-scope-app-list",
        "key-binding-hold-continuation-picker", "key-binding-hold-continuation-help"}) {
    EXPECT_NE(host.panel->findChild<QWidget*>(name), nullptr) << name;
  }
  EXPECT_EQ(host.panel->shortcutSection()->changeButton()->text(), "Change Shortcut");
  EXPECT_EQ(host.panel->shortcutSection()->changeButton()->toolTip(), "Change Shortcut (Ctrl+1)");
  // Open application: shortcut, action, path, second control, description, scope, after running.
  EXPECT_EQ(host.panel->sectionShortcutNumbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

  // A tap leader has no After Running section and no button for it.
  Host tap;
  tap.inspect(makeRow({kA}, Action::Kind::Sleep{}, LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option))));
  // The section's widget stays in place and is hidden, so the accessor still returns it.
  EXPECT_TRUE(tap.panel->afterRunningSection()->isHidden());
  // The numbers close up instead of leaving gaps. Of the seven above, the sleep action has no path
  // and no second control and the tap leader no After Running, which leaves 1 to 4.
  EXPECT_EQ(tap.panel->sectionShortcutNumbers(), (std::vector<int>{1, 2, 3, 4}));
}

TEST(InspectorPanelView, DescriptionCommitsEveryKeystrokeAndKeepsWhatIsTyped) {
  Host host;
  host.inspect(openAppRow());
  host.show();
  QLineEdit* field = host.panel->descriptionField();
  field->setFocus();
  QTest::keyClicks(field, " Web ");
  // One update for each of the five characters typed, the two spaces included.
  EXPECT_EQ(host.undoNames.size(), 5u);
  EXPECT_EQ(host.undoNames.back(), "Edit Key Binding Description");
  EXPECT_EQ(field->text(), " Web ");
  EXPECT_EQ(host.rows.front().action.actionDescription, QString(" Web "));
  field->clear();
  QTest::keyClicks(field, "  ");
  // Spaces alone are stored as no description, but the field keeps them: the difference comes from
  // the user's own typing and must not be written back.
  EXPECT_FALSE(host.rows.front().action.actionDescription.has_value());
  EXPECT_EQ(field->text(), "  ");

  // A save that failed puts the stored text back: the field, still being
  // typed in, shows what is stored, and typing goes on from there.
  QTest::keyClicks(field, "Unsaved");
  // Puts a text into the row that the field never sent. The field has to tell this from its own
  // commits coming back, which leave the typed text alone.
  host.rows.front().action = Action(host.rows.front().action.kind, QStringLiteral("Stored"));
  host.update();
  ASSERT_TRUE(field->hasFocus());
  EXPECT_EQ(field->text(), "Stored");
  QTest::keyClicks(field, "!");
  EXPECT_EQ(host.rows.front().action.actionDescription, QString("Stored!"));
}

TEST(InspectorPanelView, GroupNameFieldKeepsTheUntrimmedTextWhileTyping) {
  Host host;
  // Both bindings begin with kO, so the tree's first node is a group that can have a name.
  host.rows = {makeRow({kO, kF}), makeRow({kO, kA})};
  KeyBindingTreePresentation presentation(host.rows, {});
  host.node = KeyBindingTreePresentation::NodeSelection{LeaderKey::hold(kSpace, true),
                                                        presentation.sections.front().nodes.front()};
  host.update();
  host.show();
  QLineEdit* field = host.panel->groupView()->nameField();
  EXPECT_EQ(field->objectName(), "key-binding-inspector-group-name-field");
  field->setFocus();
  QTest::keyClicks(field, "Web ");
  EXPECT_EQ(host.groupNames, (std::vector<QString>{"W", "We", "Web", "Web "}));
  EXPECT_EQ(field->text(), "Web ");  // the host stored "Web"
  // Shows that the space survived: had the stored "Web" been put back into the field, this key
  // would have given "Webx".
  QTest::keyClicks(field, "x");
  EXPECT_EQ(host.groupNames.back(), "Web x");
}

TEST(InspectorPanelView, MixedStateCheckboxShowsTheOwnersStateAndNeverAdvances) {
  Host host;
  auto a = makeRow({kA});
  auto b = makeRow({kF});
  host.rows = {a, b, makeRow({kO})};
  host.selected = {a.id, b.id};
  host.enabledState = Qt::PartiallyChecked;
  host.update();
  auto* checkbox = host.panel->multiSelectionView()->enabledCheckbox();
  EXPECT_EQ(checkbox->checkState(), Qt::PartiallyChecked);
  // A check box normally moves to its next state on a click. This one just reports the toggle and
  // shows a new state once the owner's inputs bring it, hence one toggle and an unchanged mark.
  checkbox->click();
  EXPECT_EQ(host.toggles, 1);
  EXPECT_EQ(checkbox->checkState(), Qt::PartiallyChecked);
  host.enabledState = Qt::Checked;
  host.update();
  EXPECT_EQ(checkbox->checkState(), Qt::Checked);
  // No state means that there is nothing to switch, which is shown as unchecked and disabled and
  // so differs from a plain unchecked box.
  host.enabledState.reset();
  host.update();
  EXPECT_EQ(checkbox->checkState(), Qt::Unchecked);
  EXPECT_FALSE(checkbox->isEnabled());
}

// A paste selects thousands of bindings: the list shows the first 200 and how
// many more, built a few at a time, and a refresh with the same selection
// keeps the widgets it has.
TEST(InspectorPanelView, ALargeSelectionListsTwoHundredAndIsNotBuiltAgainForTheSameRows) {
  Host host;
  // The last key repeats every 40 rows, so rows 0 and 40 have the same shortcut and just their ids
  // tell the entries apart.
  for (int i = 0; i < 260; ++i) host.rows.push_back(makeRow({kA, kF, i % 40}));
  // 230 of the 260 rows are selected: 200 are listed and the remaining 30 make the text "30 more".
  for (int i = 0; i < 230; ++i) host.selected.push_back(host.rows[size_t(i)].id);
  host.update();
  QWidget* list = host.panel->multiSelectionView()->shortcutList();
  const auto entries = [&] {
    // Looks at direct children only, so widgets inside an entry do not add to the count.
    return list->findChildren<QWidget*>(QRegularExpression("^key-binding-inspector-selected-shortcut-"),
                                        Qt::FindDirectChildrenOnly);
  };
  const auto moreText = [&] {
    QStringList texts;
    for (auto* label : list->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) texts << label->accessibleName();
    return texts;
  };
  // Checked before the event loop has run again, so it sees what the update itself built; the rest
  // follows in later turns, which the wait below lets happen.
  EXPECT_LT(entries().size(), 200) << "every entry was built in one turn";
  EXPECT_TRUE(QTest::qWaitFor([&] { return entries().size() == 200 && moreText().contains("30 more"); }))
      << entries().size() << " entries; " << moreText().join(", ").toStdString();
  ASSERT_FALSE(entries().isEmpty());
  // Kept to compare addresses after the refresh: the same pointer at the front means that the
  // entry was not replaced.
  const QWidget* first = entries().front();
  EXPECT_EQ(first->objectName(), "key-binding-inspector-selected-shortcut-" +
                                     host.rows[0].id.toString(QUuid::WithoutBraces));

  host.update();
  // Lets work that the refresh may have queued run first; without it a rebuild on a later turn
  // would go unnoticed.
  QCoreApplication::processEvents();
  EXPECT_EQ(entries().front(), first) << "the same rows were listed anew";

  host.selected = {host.rows[5].id, host.rows[6].id};
  host.update();
  EXPECT_TRUE(QTest::qWaitFor([&] { return entries().size() == 2; })) << entries().size();
  // The label from the large selection has to disappear too, as two rows leave nothing over.
  EXPECT_FALSE(moreText().join(' ').contains("more"));
}

TEST(InspectorPanelView, CtrlDigitFocusesTheSectionAndClicksItsPopupOnceItStandsStill) {
  Host host;
  host.inspect(openAppRow());
  host.show();
  // Description (5) is a text field: focused, nothing to click.
  QTest::keyClick(host.window.get(), Qt::Key_5, Qt::ControlModifier);
  QTRY_VERIFY_WITH_TIMEOUT(host.panel->descriptionField()->hasFocus(), 2000);

  // Availability (6) is a pop-up: focused, then opened after its frame held
  // still over three measurements, not before the first sample.
  QComboBox* picker = host.panel->availabilityEditor()->picker();
  QTest::keyClick(host.window.get(), Qt::Key_6, Qt::ControlModifier);
  QTRY_VERIFY_WITH_TIMEOUT(picker->hasFocus(), 2000);
  // Focus comes first and the click later. Checked right after focus arrived, this would fail if
  // the popup opened in the same step.
  EXPECT_FALSE(picker->view()->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(picker->view()->isVisible(), 2000);
  // An open popup takes the keyboard, so it is closed before the next shortcut is sent.
  picker->hidePopup();

  // The path parameter (3) opens the application chooser directly.
  QTest::keyClick(host.window.get(), Qt::Key_3, Qt::ControlModifier);
  // No waiting here: the chooser is called while the key press is handled. It is also the sole
  // request so far, so 5 and 6 did not open one.
  EXPECT_EQ(host.chosenKinds, (std::vector<ChooseFileKind>{ChooseFileKind::application}));
}

TEST(InspectorPanelView, CtrlOneRecordsOnlyAfterBothKeysAreUp) {
  Host host;
  host.inspect(openAppRow());
  host.show();
  auto& editing = host.panel->model().shortcutEditing();
  // A press without its release, so the chord counts as held until the two releases are sent
  // below.
  QTest::keyPress(host.window.get(), Qt::Key_1, Qt::ControlModifier);
  EXPECT_TRUE(host.panel->model().sections().isAwaitingInvocationRelease());
  EXPECT_FALSE(editing.live().shortcutEditorRowID().has_value());
  // Held: a second press does nothing more.
  QTest::keyPress(host.window.get(), Qt::Key_1, Qt::ControlModifier);
  // Only the digit comes up. Recording now would catch Ctrl, which is still down, so the editor
  // has to stay closed.
  sendKey(host.window.get(), QEvent::KeyRelease, Qt::Key_1, Qt::ControlModifier, kXOne);
  EXPECT_FALSE(editing.live().shortcutEditorRowID().has_value());
  // The modifiers still name Control, as they did for the digit's release. The two events differ
  // in the key released, so the wait has to go by keys and not by modifiers.
  sendKey(host.window.get(), QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier, kXControlL);
  EXPECT_EQ(editing.live().shortcutEditorRowID(), host.rows.front().id);
  ASSERT_NE(host.panel->shortcutSection()->recorder(), nullptr);
  // The editor is open as soon as Ctrl is up, but the recorder may need further turns of the event
  // loop before it records, hence the wait.
  QTRY_VERIFY_WITH_TIMEOUT(host.panel->shortcutSection()->recorder()->controller().isRecording(), 2000);
  // Escape right away: nothing changed, the editor closes.
  host.panel->shortcutSection()->recorder()->controller().handleEvent(
      {RecordingKeyEvent::Type::keyDown, 53, 0, false});
  EXPECT_FALSE(editing.live().shortcutEditorRowID().has_value());
}

TEST(InspectorPanelView, ClickingTheShortcutBoxOfAReadOnlyBindingDoesNothing) {
  Host host;
  host.canEdit = false;
  host.inspect(openAppRow());
  host.show();
  QTest::mouseClick(host.panel->shortcutSection()->displayControl(), Qt::LeftButton);
  EXPECT_FALSE(host.panel->model().shortcutEditing().live().shortcutEditorRowID().has_value());
  EXPECT_FALSE(host.panel->shortcutSection()->changeButton()->isEnabled());
  host.canEdit = true;
  // The panel works from the inputs it was last given, so the changed canEdit has no effect until
  // they are handed in again.
  host.update();
  QTest::mouseClick(host.panel->shortcutSection()->displayControl(), Qt::LeftButton);
  EXPECT_EQ(host.panel->model().shortcutEditing().live().shortcutEditorRowID(), host.rows.front().id);
  EXPECT_NE(host.panel->findChild<QWidget*>("key-binding-shortcut-editor"), nullptr);
  EXPECT_NE(host.panel->findChild<QWidget*>("key-binding-shortcut-change-save-button"), nullptr);
}

TEST(StableFrameSampler, ClicksAfterThreeAgreeingFramesAndGivesUpAfterTwentySamples) {
  using Step = StableFrameSampler::Step;
  // The frame each sampler starts with. It counts as the first of the three that have to agree, so
  // two matching samples are enough for a click.
  const QRectF still(10, 20, 80, 24);
  struct Case {
    const char* name;
    // The frames measured after the starting one, each paired with the step of the same position
    // in steps.
    std::vector<QRectF> frames;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"still from the start", {still, still}, {Step::sampleAgain, Step::click}},
      {"within half a point", {still.translated(0.4, 0), still.translated(0.3, -0.2)},
       {Step::sampleAgain, Step::click}},
      {"moves, then settles",
       {still.translated(0, 30), still.translated(0, 10), still.translated(0, 10), still.translated(0, 10)},
       {Step::sampleAgain, Step::sampleAgain, Step::sampleAgain, Step::click}},
  };
  for (const auto& c : cases) {
    // In the last case the frame jumps to 30 and then to 10. That first frame at 10 starts a new
    // count, the second brings it to two and the third gives the click, so the count begins again
    // with each move.
    StableFrameSampler sampler(still);
    for (size_t i = 0; i < c.frames.size(); ++i) EXPECT_EQ(sampler.sample(c.frames[i]), c.steps[i]) << c.name << i;
  }
  StableFrameSampler moving(still);
  // Moves by one on every sample, so no two frames in a row match. Samples 1 to 19 ask for another
  // and the 20th gives up, which keeps a control that never settles from being measured forever.
  for (int i = 1; i < 20; ++i) EXPECT_EQ(moving.sample(still.translated(0, i)), Step::sampleAgain) << i;
  EXPECT_EQ(moving.sample(still.translated(0, 20)), Step::giveUp);
  // The limit itself is outside: a width that differs by exactly 0.5 does not match, while the
  // shift of 0.4 above does.
  EXPECT_FALSE(StableFrameSampler::framesMatch(still, still.adjusted(0, 0, 0.5, 0)));
}

TEST(InspectorPanelView, ReturnSavesARecordedShortcutOnlyOnceItDiffers) {
  Host host;
  auto& editing = host.openLiveEditor(openAppRow());
  auto* save = host.panel->shortcutSection()->liveSaveButton();
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->isEnabled());
  // The draft equals the stored shortcut, so Save is disabled and Return must not get round it: no
  // update reaches the host.
  QTest::keyClick(host.window.get(), Qt::Key_Return);
  EXPECT_TRUE(host.undoNames.empty());

  editing.live().didRecord(host.rows.front(), LeaderKey::hold(kSpace, true), {kA});
  // The recording went straight to the model here, so the panel is given inputs again before its
  // button is checked.
  host.update();
  EXPECT_TRUE(save->isEnabled());
  QTest::keyClick(host.window.get(), Qt::Key_Return);
  // One entry for two presses of Return: the first changed nothing and the second saved once.
  EXPECT_EQ(host.undoNames, (std::vector<QString>{"Change Key Binding Shortcut"}));
  EXPECT_EQ(host.rows.front().keys, (std::vector<int>{kA}));
  EXPECT_FALSE(editing.live().shortcutEditorRowID().has_value());
  EXPECT_TRUE(host.panel->shortcutSection()->displayControl()->isVisible());
}

TEST(InspectorPanelView, ManualEditorSheetOpensFromThePencilAndEscapeCancelsIt) {
  Host host;
  host.inspect(openAppRow());
  host.show();
  host.panel->shortcutSection()->manualEditorButton()->click();
  auto* sheet = host.panel->shortcutSection()->manualEditorSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_FALSE(sheet->saveButton()->isEnabled());  // nothing changed yet
  QWidget* keyA = sheet->keyboard()->keyCap(kA);
  ASSERT_NE(keyA, nullptr);
  // Clicking a key cap adds to the sheet's draft, so {kO, kF} becomes {kO, kF, kA} and the
  // shortcut now differs from the stored one.
  QTest::mouseClick(keyA, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(sheet->saveButton()->isEnabled(), 2000);
  EXPECT_EQ(host.panel->model().shortcutEditing().draft().shortcutTriggerKeys(), (std::vector<int>{kO, kF, kA}));
  EXPECT_EQ(sheet->triggerKeyPicker()->itemText(0), "Add more keys");
  QTest::keyClick(sheet, Qt::Key_Escape);
  EXPECT_FALSE(host.panel->model().shortcutEditing().manual().manualShortcutEditorRowID().has_value());
  // The host never got an update, so Escape has nothing to undo: the added key lived only in the
  // draft.
  EXPECT_TRUE(host.undoNames.empty());
  EXPECT_EQ(host.rows.front().keys, (std::vector<int>{kO, kF}));
}

TEST(InspectorPanelView, AKeyClickedOnTheLiveKeyboardWhileRecordingIsAppended) {
  Host host;
  auto& editing = host.openLiveEditor(openAppRow());
  auto* recorder = host.panel->shortcutSection()->recorder();
  ASSERT_NE(recorder, nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(recorder->controller().isRecording(), 2000);
  // Space held: the recorder now records trigger keys after a hold leader.
  recorder->controller().handleEvent({RecordingKeyEvent::Type::keyDown, kSpace, 0, false});
  host.update();
  auto* keyboard = host.panel->shortcutSection()->liveKeyboard();
  // The keyboard is enabled only while trigger keys are being recorded, which begins once the held
  // Space has been taken as the leader.
  QTRY_VERIFY_WITH_TIMEOUT(keyboard->isEnabled(), 2000);
  ASSERT_NE(keyboard->keyCap(kA), nullptr);
  QTest::mouseMove(keyboard->keyCap(kA));
  // Press and release are sent apart, with the event loop run in between, because the redraw after
  // the recorder stops falls into that gap and must not swallow the click. The cap is looked up
  // again for the release.
  QTest::mousePress(keyboard->keyCap(kA), Qt::LeftButton);
  QCoreApplication::processEvents();  // the recorder's stop redraws on a later turn
  QTest::mouseRelease(keyboard->keyCap(kA), Qt::LeftButton);
  // The result is {kA} and not {kO, kF, kA}: the key is added to what the recorder holds, and
  // after the new leader that was still empty.
  QTRY_COMPARE_WITH_TIMEOUT(editing.draft().shortcutTriggerKeys(), (std::vector<int>{kA}), 2000);
  EXPECT_EQ(editing.live().shortcutEditorRowID(), host.rows.front().id);  // the editor stays open
  EXPECT_TRUE(editing.live().hasUnsavedShortcutChange(host.rows.front()));
}
