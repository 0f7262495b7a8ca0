/*
 * Works the action section through its real widgets inside ActionEditorTestHost, which holds the
 * row, the draft, the message and the undo names. A test types, clicks or picks as a user would; a
 * valid draft changes host.row(), an invalid one leaves the row and shows or reports a message.
 * The clock, clipboard, file chooser, input sources and link opening come from TestEnvironment,
 * which is declared before the host because the environment it makes points back into it. Widgets
 * are found by object name, or by their text where a test looks for a certain button or box. The
 * last test needs no host and tries the multi-line field's Tab handling in a plain window.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "common/Clock.h"
#include "editor/EditorTestRows.h"
#include "editor/action/ActionEditorWidgets.h"
#include "editor_action/ActionEditorTestHost.h"
#include "model/KeyCodes.h"
#include "platform/sim/SimPasteboard.h"

using namespace editor;
using editor_test::ActionEditorTestHost;
using K = Action::Kind;

namespace {

// Picks an entry as a user would. Qt emits activated only for a user's choice, not for
// setCurrentIndex, so it is emitted by hand, after the index is set so that slots read the new
// entry. The ASSERTs leave only this helper; the calling test goes on after a failure.
void choose(QComboBox* picker, const QString& text) {
  ASSERT_NE(picker, nullptr);
  // findText gives -1 for a text that is not offered, which the next check turns into a failure
  // naming that text.
  const int index = picker->findText(text);
  ASSERT_GE(index, 0) << text.toStdString();
  picker->setCurrentIndex(index);
  Q_EMIT picker->activated(index);
}

QStringList itemTexts(QComboBox* picker) {
  QStringList texts;
  for (int i = 0; i < picker->count(); ++i) texts << picker->itemText(i);
  return texts;
}

// Sends one key event per character, so each letter is an edit of its own: "docs" passes through
// "d", "do" and "doc", and the draft is checked at every step.
void typeInto(QWidget* field, const QString& text) {
  ASSERT_NE(field, nullptr);
  QTest::keyClicks(field, text);
}

// Goes through the keyboard because QLineEdit::setText does not emit textEdited. Selecting first
// makes the removal a single edit straight to the empty text.
void clearLineEdit(QLineEdit* field) {
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
}

// Gives nullopt both when the message widget is absent and when it is hidden. isVisible also needs
// every parent to be shown, so this is what a user would really see.
std::optional<QString> visibleMessage(ActionEditorTestHost& host) {
  auto* message = host.find<ui::InspectorValidationMessage>("key-binding-inspector-action-validation-message");
  if (!message || !message->isVisible()) return std::nullopt;
  return message->message();
}

// An environment with a manual clock, an in-memory clipboard and recorded links.
struct TestEnvironment {
  // Time stands still until a test calls advance(), so timers can be checked exactly. make() hands
  // out pointers to this and the next members, so the object must stay in place and outlive the
  // host.
  common::ManualClock clock;
  platform::sim::SimPasteboard pasteboard;
  editor_test::FakeInputSources inputSources;
  std::vector<std::optional<QString>> chooserAnswers;  // consumed in order
  // One entry per request, cancelled ones included, so a test can check which kind of chooser each
  // button opened.
  std::vector<ChooseFileKind> chooserKinds;
  std::vector<QUrl> opened;

  ActionEditorEnvironment make() {
    ActionEditorEnvironment env;
    env.scheduler = &clock;
    env.pasteboard = &pasteboard;
    env.inputSources = &inputSources;
    env.openURL = [this](const QUrl& url) { opened.push_back(url); };
    env.revealPath = [](const QString&) {};
    env.choosePath = [this](ChooseFileKind kind) -> std::optional<QString> {
      chooserKinds.push_back(kind);
      // An empty queue acts like a cancelled chooser, the same as a queued nullopt. Tests that
      // never choose a path need no setup.
      if (chooserAnswers.empty()) return std::nullopt;
      auto answer = chooserAnswers.front();
      chooserAnswers.erase(chooserAnswers.begin());
      return answer;
    };
    return env;
  }
};

}  // namespace

// ---- The section: kinds, read-only actions, permissions

// AppleScript cannot run on Linux: the picker offers it only to a binding that
// already has it, and the editor says why it will not run.
TEST(ActionSectionView, AppleScriptIsOfferedOnlyToItsOwnBindingWithANote) {
  TestEnvironment env;
  ActionEditorTestHost host(editor_test::rowWith(K::RunAppleScript{"/s.scpt"}), env.make());
  QComboBox* picker = host.view().kindPicker();
  const QString appleScript = ActionConfigurability::name(ActionConfigurability::ConfigurationKind::runAppleScript);
  EXPECT_EQ(picker->currentText(), appleScript);
  auto* note = host.find<QLabel>("key-binding-inspector-apple-script-unavailable-note");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_TRUE(note->text().contains("cannot run on Linux"));

  // Sleep needs no parameters, so it is valid at once and the choice commits straight away.
  choose(picker, ActionConfigurability::name(ActionConfigurability::ConfigurationKind::sleep));
  EXPECT_TRUE(host.row().action.kind.is<K::Sleep>());
  // The same picker widget is refilled in place. Once the draft's kind is no longer AppleScript,
  // nothing keeps that entry in the list.
  EXPECT_FALSE(itemTexts(picker).contains(appleScript));
}

TEST(ActionSectionView, KindPickerOffersTheVisibleKindsAndKeepsAHiddenOwnKind) {
  TestEnvironment env;
  ActionEditorTestHost host(editor_test::rowWith(K::GetLeaderKey{K::GetLeaderKeyKind::keyCodeText}), env.make());
  QComboBox* picker = host.view().kindPicker();
  EXPECT_EQ(picker->objectName(), "key-binding-inspector-action-editor");
  // Thirteen kinds are offered to everyone; the fourteenth is this row's own hidden kind. After
  // the switch to Sleep below the count drops to 13.
  EXPECT_EQ(picker->count(), 14);
  EXPECT_EQ(picker->itemText(0), ActionConfigurability::name(ActionConfigurability::ConfigurationKind::notification));
  EXPECT_EQ(picker->currentText(), ActionConfigurability::name(ActionConfigurability::ConfigurationKind::getLeaderKey));
  auto* kindPicker = host.find<QComboBox>("key-binding-inspector-leader-key-kind-picker");
  ASSERT_NE(kindPicker, nullptr);
  EXPECT_EQ(itemTexts(kindPicker), (QStringList{"Display Name", "Key Code Text"}));
  EXPECT_EQ(kindPicker->currentText(), "Key Code Text");

  // Switching away commits at once; the hidden kind stays offered while it is the draft's.
  choose(picker, ActionConfigurability::name(ActionConfigurability::ConfigurationKind::sleep));
  EXPECT_TRUE(host.row().action.kind.is<K::Sleep>());
  // A kind without parameters has no editor widget at all, so callers of parameterEditor() must
  // expect null.
  EXPECT_EQ(host.view().parameterEditor(), nullptr);
  EXPECT_EQ(picker->count(), 13);
  EXPECT_EQ(host.undoNames, std::vector<QString>{"Edit Key Binding Action"});
}

TEST(ActionSectionView, ReadOnlyKindShowsOnlyItsHeadline) {
  ActionEditorTestHost host(editor_test::rowWith(K::ReWaitTriggerKeys{}));
  auto* headline = host.find<QLabel>("key-binding-inspector-action-read-only");
  ASSERT_NE(headline, nullptr);
  EXPECT_TRUE(headline->isVisible());
  EXPECT_FALSE(headline->text().isEmpty());
  EXPECT_GT(headline->font().weight(), QFont::Normal);
  // The picker still exists for a read-only action and is only hidden, so kindPicker() can be
  // dereferenced here.
  EXPECT_FALSE(host.view().kindPicker()->isVisible());
}

TEST(ActionSectionView, WithoutEditPermissionEveryControlIsDisabled) {
  TestEnvironment env;
  // The slot name turns the reusable tab on, so the slot field, the behaviour picker and the
  // preview's copy button are all in use for the checks below.
  ActionEditorTestHost host(editor_test::rowWith(K::OpenURL{"https://a.example", "/usr/share/applications/b.desktop",
                                                            QString("slot"), {}}),
                            env.make());
  host.canEdit = false;
  // canEdit is a plain flag on the host; refresh() makes the view read it again and update widgets
  // that were built as editable.
  host.view().refresh();
  EXPECT_FALSE(host.view().kindPicker()->isEnabled());
  for (const char* name : {"key-binding-inspector-open-url-field", "key-binding-inspector-open-url-slot-name-field"}) {
    EXPECT_FALSE(host.find<QLineEdit>(name)->isEnabled()) << name;
  }
  EXPECT_FALSE(host.find<QCheckBox>("key-binding-inspector-open-url-brimble-toggle")->isEnabled());
  EXPECT_FALSE(host.find<QComboBox>("key-binding-inspector-open-url-brimble-behavior-picker")->isEnabled());
  for (auto* button : host.view().findChildren<QPushButton*>()) {
    if (button->text() == "Choose Application") {
      EXPECT_FALSE(button->isEnabled());
    }
  }
  // The copy button is not an edit.
  EXPECT_TRUE(host.find<QPushButton>("key-binding-inspector-open-url-brimble-preview-copy-button")->isEnabled());
}

TEST(ActionSectionView, BadgesFollowTheLayoutAndTheHintSettings) {
  ActionEditorTestHost host(editor_test::rowWith(K::OpenApp{"/usr/share/applications/x.desktop", false, {}, {}}));
  // A shown badge lives beside its control, not inside it.
  auto badgeOf = [&](QWidget* control) -> ui::KeyboardHintBadge* {
    for (auto* badge : control->window()->findChildren<ui::KeyboardHintBadge*>()) {
      if (badge->target() == control) return badge;
    }
    return nullptr;
  };
  // A badge carries its text even while inactive. Only isActive tells whether it may show, so the
  // two are checked apart.
  EXPECT_EQ(badgeOf(host.view().kindPicker())->text(), "Ctrl+2");
  EXPECT_FALSE(badgeOf(host.view().kindPicker())->isActive());
  auto* ifRunning = host.find<QComboBox>("key-binding-inspector-open-app-if-running-picker");
  EXPECT_FALSE(badgeOf(ifRunning)->isActive());  // no secondary number

  host.shortcutHints = true;
  host.layout.action = 3;
  host.layout.secondaryParams = 5;
  host.view().refresh();
  EXPECT_EQ(badgeOf(host.view().kindPicker())->text(), "Ctrl+3");
  EXPECT_TRUE(badgeOf(host.view().kindPicker())->isActive());
  // Looked up again after refresh(), so the checks do not depend on the earlier pointer still
  // being the current widget.
  ifRunning = host.find<QComboBox>("key-binding-inspector-open-app-if-running-picker");
  EXPECT_EQ(badgeOf(ifRunning)->text(), "Ctrl+5");
  EXPECT_TRUE(badgeOf(ifRunning)->isActive());

  EXPECT_TRUE(host.view().focusSection(InspectorSectionFocus::secondaryParams));
  EXPECT_TRUE(host.view().focusSection(InspectorSectionFocus::action));
  // The result tells whether this view has a target for the section. Scope belongs elsewhere, so
  // the call is refused.
  EXPECT_FALSE(host.view().focusSection(InspectorSectionFocus::scope));
}

// Holding Ctrl shows the hint badges on the editor as it is: the field being
// typed in keeps the keyboard, its selection (a Ctrl+A is followed by the
// replacement text) and its undo history (Ctrl+Z is pressed with Ctrl).
TEST(ActionSectionView, HintBadgesComingUpLeaveTheFocusedFieldAndItsHistory) {
  ActionEditorTestHost host(editor_test::rowWith(K::RunShellCommand{"echo one"}));
  host.view().show();
  auto* field = host.find<QPlainTextEdit>("key-binding-inspector-shell-command-field");
  ASSERT_NE(field, nullptr);
  field->setFocus();
  field->moveCursor(QTextCursor::End);
  // insertPlainText adds an undo step, whereas setPlainText would wipe the history. A refresh that
  // set the text again, even to the same words, would thus fail the undo check below.
  field->insertPlainText(" two");
  field->selectAll();
  host.shortcutHints = true;
  host.view().refresh();
  // Asks the window which child holds its focus. Unlike hasFocus, this also works when the window
  // is not the active one.
  EXPECT_EQ(host.view().window()->focusWidget(), field) << "the field was replaced";
  EXPECT_EQ(field->textCursor().selectedText(), "echo one two");
  EXPECT_TRUE(field->document()->isUndoAvailable());
  bool shown = false;
  for (auto* each : host.view().window()->findChildren<ui::KeyboardHintBadge*>()) {
    // Ctrl+3 is the parameter's number when the layout sets none, next to the kind picker's
    // Ctrl+2.
    if (each->text() == "Ctrl+3" && each->isVisible()) shown = true;
  }
  EXPECT_TRUE(shown) << "the parameter's badge did not come up";

  host.shortcutHints = false;
  host.view().refresh();
  for (auto* each : host.view().window()->findChildren<ui::KeyboardHintBadge*>()) {
    EXPECT_FALSE(each->isVisible()) << each->text().toStdString();
  }
}

TEST(ActionSectionView, FocusingATargetTellsTheInspectorItsSection) {
  TestEnvironment env;
  ActionEditorEnvironment environment = env.make();
  std::vector<InspectorSectionFocus> focused;
  environment.sectionFocused = [&](InspectorSectionFocus focus) { focused.push_back(focus); };
  ActionEditorTestHost host(editor_test::rowWith(K::OpenApp{"/usr/bin/app", false, {}, {}}), environment);
  auto focusIn = [](QWidget* target) {
    // The event is sent straight to the widget, so the handlers run at once and no active window
    // is needed. The real keyboard focus does not move.
    QFocusEvent event(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(target, &event);
  };
  focusIn(host.view().kindPicker());
  focusIn(host.find<QComboBox>("key-binding-inspector-open-app-if-running-picker"));
  for (auto* button : host.view().findChildren<QPushButton*>()) {
    if (button->text() == "Choose App") focusIn(button);
  }
  // Comparing the whole list checks the order and also that each of the three events was reported
  // exactly once.
  EXPECT_EQ(focused, (std::vector{InspectorSectionFocus::action, InspectorSectionFocus::secondaryParams,
                                  InspectorSectionFocus::params}));
}

// ---- Commit road through the widgets

TEST(ActionSectionView, ClearingTheURLReportsAndTheNextValidKeystrokeCommits) {
  TestEnvironment env;
  ActionEditorTestHost host(editor_test::rowWith(K::OpenURL{"https://old.example", {}, {}, {}}), env.make());
  auto* field = host.find<QLineEdit>("key-binding-inspector-open-url-field");
  clearLineEdit(field);
  EXPECT_EQ(visibleMessage(host), QString("Invalid URL."));
  // The row keeps the last valid URL while the field is empty, and no undo step is made for the
  // failed edit.
  EXPECT_EQ(host.row().action.kind.getIf<K::OpenURL>()->url, "https://old.example");
  ASSERT_TRUE(host.invalidReports.back().has_value());
  EXPECT_EQ(host.invalidReports.back()->rowID, host.row().id);
  EXPECT_TRUE(host.undoNames.empty());

  typeInto(field, "h");
  EXPECT_EQ(visibleMessage(host), std::nullopt);
  EXPECT_EQ(host.row().action.kind.getIf<K::OpenURL>()->url, "h");
  EXPECT_EQ(host.invalidReports.back(), std::nullopt);
  // The commit refreshes the view while the user is typing; the field must come out of it with its
  // text unchanged.
  EXPECT_EQ(field->text(), "h");

  // URL -> file -> URL keeps the typed URL; the file kind without a path is invalid.
  choose(host.view().kindPicker(), ActionConfigurability::name(ActionConfigurability::ConfigurationKind::openFile));
  EXPECT_EQ(visibleMessage(host), QString("Invalid path."));
  // The picker already stands on the file kind while the stored action is still the URL: a choice
  // that is not yet valid lives only in the draft.
  EXPECT_TRUE(host.row().action.kind.is<K::OpenURL>());
  choose(host.view().kindPicker(), ActionConfigurability::name(ActionConfigurability::ConfigurationKind::openURL));
  EXPECT_EQ(host.find<QLineEdit>("key-binding-inspector-open-url-field")->text(), "h");

  // With messages hidden nothing appears on screen, yet the invalid report is still sent.
  host.showsMessages = false;
  clearLineEdit(host.find<QLineEdit>("key-binding-inspector-open-url-field"));
  EXPECT_EQ(visibleMessage(host), std::nullopt);
  EXPECT_TRUE(host.invalidReports.back().has_value());
}

// ---- Notification

TEST(ActionSectionView, NotificationClickURLAppearsEmptyAndStaysInvalidUntilTyped) {
  TestEnvironment env;
  ActionEditorTestHost host(editor_test::rowWith(K::Notification{"Hello"}), env.make());
  auto* picker = host.find<QComboBox>("key-binding-inspector-notification-click-action-picker");
  EXPECT_EQ(itemTexts(picker), (QStringList{"Show Key Bindings Window", "Open URL"}));
  EXPECT_EQ(picker->currentText(), "Show Key Bindings Window");
  // The URL field exists from the start and is only hidden, so this one pointer serves the whole
  // test.
  auto* url = host.find<QLineEdit>("key-binding-inspector-notification-click-url-field");
  EXPECT_FALSE(url->isVisible());

  choose(picker, "Open URL");
  EXPECT_TRUE(url->isVisible());
  EXPECT_EQ(url->text(), "");
  EXPECT_EQ(visibleMessage(host), QString("Invalid notification click URL."));
  // Open URL was picked with no URL, so the row still holds the plain notification. It becomes a
  // notification with a click action only once the URL is valid.
  EXPECT_TRUE(host.row().action.kind.is<K::Notification>());

  typeInto(url, "https://example.com");
  // stored points into the host's row, so it is read before the next choice commits another
  // action. The title must survive the change of type.
  const auto* stored = host.row().action.kind.getIf<K::NotificationWithClick>();
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->info.clickAction, K::NotificationClickAction::openURL("https://example.com"));
  EXPECT_EQ(stored->info.title, "Hello");

  choose(picker, "Show Key Bindings Window");
  EXPECT_FALSE(url->isVisible());
  EXPECT_EQ(visibleMessage(host), std::nullopt);
  choose(picker, "Open URL");
  EXPECT_EQ(url->text(), "");  // starts empty, not with the earlier URL
}

// ---- Open URL and the reusable tab

TEST(ActionSectionView, BrimbleToggleSlotBehaviourWarningAndPreview) {
  TestEnvironment env;
  ActionEditorTestHost host(editor_test::rowWith(K::OpenURL{"https://example.com/a", {}, {}, {}}), env.make());
  auto* toggle = host.find<QCheckBox>("key-binding-inspector-open-url-brimble-toggle");
  auto* slot = host.find<QLineEdit>("key-binding-inspector-open-url-slot-name-field");
  auto* behavior = host.find<QComboBox>("key-binding-inspector-open-url-brimble-behavior-picker");
  auto* warning = host.find<QLabel>("key-binding-inspector-open-url-brimble-replace-warning");
  auto* link = host.find<QLabel>("key-binding-inspector-open-url-brimble-preview-link");
  auto* placeholder = host.find<QLabel>("key-binding-inspector-open-url-brimble-preview-placeholder");
  EXPECT_TRUE(host.find<QLabel>("key-binding-inspector-open-url-brimble-help-text")->isVisible());
  EXPECT_FALSE(slot->isVisible());

  toggle->click();
  // An empty slot name means the reusable tab is on but unnamed; nullopt means it is off, as
  // checked after the toggle is clicked again. Treating the two alike would switch the feature off
  // whenever the name is blank.
  EXPECT_EQ(host.row().action.kind.getIf<K::OpenURL>()->slotName, QString(""));
  EXPECT_TRUE(slot->isVisible());
  EXPECT_EQ(behavior->currentText(), "Return to current tab");
  EXPECT_FALSE(warning->isVisible());
  EXPECT_TRUE(link->isVisible());
  // The tool tip carries the complete URL, so the test compares it with what the model builds from
  // the same URL, slot and behaviour.
  EXPECT_EQ(link->toolTip(), *K::openURLBrimbleURLString(QString("https://example.com/a"), "",
                                                        K::OpenURLBrimbleBehavior::returnToCurrentTab));

  typeInto(slot, "docs");
  choose(behavior, "Replace current slot tab");
  EXPECT_TRUE(warning->isVisible());
  const auto& stored = *host.row().action.kind.getIf<K::OpenURL>();
  EXPECT_EQ(stored.slotName, QString("docs"));
  EXPECT_EQ(stored.brimbleBehavior, K::OpenURLBrimbleBehavior::replaceCurrentTab);
  // Only the start is fixed here: the typed URL, then the marker. The rest, which depends on the
  // slot and behaviour, is left open.
  EXPECT_TRUE(link->toolTip().startsWith("https://example.com/a###brimble:v1:"));
  choose(behavior, "Return to current tab");
  EXPECT_FALSE(warning->isVisible());
  // Set again on purpose: after the toggle goes off and on, the picker must return to this choice
  // and not to the default it showed at first.
  choose(behavior, "Replace current slot tab");

  // No scheme: the preview gives way to its placeholder (and the URL is invalid).
  auto* url = host.find<QLineEdit>("key-binding-inspector-open-url-field");
  clearLineEdit(url);
  typeInto(url, "example.com");
  EXPECT_TRUE(placeholder->isVisible());
  EXPECT_FALSE(link->isVisible());

  toggle->click();
  EXPECT_FALSE(slot->isVisible());
  clearLineEdit(url);
  typeInto(url, "https://x.example");
  // The slot name "docs" is dropped when the toggle goes off, which is why the slot field is empty
  // after it comes back on. The behaviour is kept.
  EXPECT_EQ(host.row().action.kind.getIf<K::OpenURL>()->slotName, std::nullopt);
  toggle->click();
  EXPECT_EQ(slot->text(), "");
  EXPECT_EQ(behavior->currentText(), "Replace current slot tab");  // the behaviour chosen before

  // The help link and the preview link open through the environment.
  Q_EMIT link->linkActivated("preview");
  ASSERT_FALSE(env.opened.empty());
  EXPECT_TRUE(env.opened.back().toString().startsWith("https://x.example"));
}

TEST(ActionSectionView, CopyMarksCopiedForOneAndAHalfSeconds) {
  TestEnvironment env;
  FlatKeysAndActionRow row = editor_test::rowWith(K::OpenURL{"https://example.com", {}, QString("s"), {}});
  ActionEditorTestHost host(row, env.make());
  auto* copy = host.find<QPushButton>("key-binding-inspector-open-url-brimble-preview-copy-button");
  // The tool tip holds the whole preview URL, which is what the button must put on the clipboard.
  const QString first = copy->toolTip();
  EXPECT_EQ(copy->text(), "Copy");

  copy->click();
  EXPECT_EQ(env.pasteboard.string(), first);
  // One copy clears the clipboard exactly once.
  EXPECT_EQ(env.pasteboard.clearCount(), 1);
  EXPECT_EQ(copy->text(), "Copied");
  env.clock.advance(1.4);
  EXPECT_EQ(copy->text(), "Copied");
  // 1.4 s and 0.1 s add up to 1.5 s: the mark goes when that time is reached, not at some later
  // tick.
  env.clock.advance(0.1);
  EXPECT_EQ(copy->text(), "Copy");

  // The same text twice: the first timer clears the mark.
  copy->click();
  env.clock.advance(1.0);
  copy->click();
  // The clicks came at 0 s and 1.0 s. It is now 1.5 s, when the first timer fires, finds the same
  // text still marked and clears it only 0.5 s after the second click.
  env.clock.advance(0.5);
  EXPECT_EQ(copy->text(), "Copy");
  // The second timer is due at 2.5 s. Moving on to 3.0 s lets it run out, so it cannot disturb the
  // next part.
  env.clock.advance(1.5);

  // Edited between two copies: the second copy's mark lasts its own 1.5 s.
  copy->click();
  env.clock.advance(1.0);
  // Any edit changes the preview, which then no longer matches the copied text, so the button says
  // Copy again without waiting for a timer.
  typeInto(host.find<QLineEdit>("key-binding-inspector-open-url-field"), "/b");
  EXPECT_EQ(copy->text(), "Copy");
  copy->click();
  EXPECT_NE(copy->toolTip(), first);
  // The first copy's timer comes due now, but the marked text is the newer one, so the mark stays.
  // It goes 1.0 s later, 1.5 s after the second copy.
  env.clock.advance(0.5);
  EXPECT_EQ(copy->text(), "Copied");
  env.clock.advance(1.0);
  EXPECT_EQ(copy->text(), "Copy");
  // The mark is state held by the host, not by the button, and it must be gone once the last timer
  // has run.
  EXPECT_EQ(host.copiedBrimblePreviewURLString(), std::nullopt);
}

TEST(ActionSectionView, OpenWithAppliesAChosenApplicationAndIgnoresACancel) {
  TestEnvironment env;
  ActionEditorTestHost host(editor_test::rowWith(K::OpenFile{"/tmp/report.pdf", {}}), env.make());
  // Finds the button anew on each call, so no pointer is kept across a commit. Hidden buttons with
  // the same title are skipped.
  auto chooseButton = [&](const QString& title) -> QPushButton* {
    for (auto* button : host.view().findChildren<QPushButton*>()) {
      if (button->text() == title && button->isVisible()) return button;
    }
    return nullptr;
  };
  // Answers for three clicks in order: a cancel, an application, then a file.
  env.chooserAnswers = {std::nullopt, QString("/usr/share/applications/viewer.desktop"), QString("/tmp/other.pdf")};
  chooseButton("Choose Application")->click();
  EXPECT_TRUE(host.undoNames.empty());
  chooseButton("Choose Application")->click();
  // Lets queued events run after the commit, before the next button is looked up.
  QCoreApplication::processEvents();
  chooseButton("Choose File")->click();
  EXPECT_EQ(env.chooserKinds,
            (std::vector{ChooseFileKind::application, ChooseFileKind::application, ChooseFileKind::file}));
  // Choosing another file keeps the application chosen before it, since the two are separate
  // fields of the action.
  EXPECT_EQ(host.row().action.kind,
            K(K::OpenFile{"/tmp/other.pdf", QString("/usr/share/applications/viewer.desktop")}));
}

// ---- Open application

TEST(ActionSectionView, OpenAppStoresHideAndSwitchBackAsOneChoice) {
  TestEnvironment env;
  // Starts from an action that is already valid, so it is easy to see that the row stays on Sleep
  // while the new kind still lacks a path.
  FlatKeysAndActionRow row = editor_test::rowWith(K::Sleep{});
  ActionEditorTestHost host(row, env.make());
  choose(host.view().kindPicker(), ActionConfigurability::name(ActionConfigurability::ConfigurationKind::openApp));
  auto* ifRunning = host.find<QComboBox>("key-binding-inspector-open-app-if-running-picker");
  EXPECT_EQ(itemTexts(ifRunning), (QStringList{"None", "Hide", "Switch to Previous App"}));
  bool noPath = false;
  for (auto* label : host.view().findChildren<QLabel*>()) noPath |= label->isVisible() && label->text() == "No path selected";
  EXPECT_TRUE(noPath);

  choose(ifRunning, "Hide");
  EXPECT_EQ(visibleMessage(host), QString("Invalid path."));
  // Hide is remembered in the draft although nothing is committed. It reaches the row later,
  // together with the chosen path.
  EXPECT_TRUE(host.row().action.kind.is<K::Sleep>());

  env.chooserAnswers = {QString("/usr/share/applications/editor.desktop")};
  for (auto* button : host.view().findChildren<QPushButton*>()) {
    if (button->text() == "Choose App") {
      button->click();
      // Stops after the click: the commit refreshes the view, and the list being walked was taken
      // before that.
      break;
    }
  }
  EXPECT_EQ(env.chooserKinds.back(), ChooseFileKind::application);
  // The second field is hide, the last one switch back. The picker sets both at once: Hide gives
  // true and false, Switch to Previous App gives false and true, None gives false twice, so the
  // two are not both on.
  EXPECT_EQ(host.row().action.kind, K(K::OpenApp{"/usr/share/applications/editor.desktop", true, {}, false}));
  choose(ifRunning, "Switch to Previous App");
  EXPECT_EQ(host.row().action.kind, K(K::OpenApp{"/usr/share/applications/editor.desktop", false, {}, true}));
  choose(ifRunning, "None");
  EXPECT_EQ(host.row().action.kind, K(K::OpenApp{"/usr/share/applications/editor.desktop", false, {}, false}));
}

TEST(ActionSectionView, OptionsStayOpenWhileLaunchArgumentsExist) {
  TestEnvironment env;
  // Stored launch arguments open the options group by themselves, with no click from the user.
  ActionEditorTestHost host(editor_test::rowWith(K::OpenApp{"/usr/bin/app", false, QString("-v\n"), {}}), env.make());
  auto* header = host.find<QToolButton>("key-binding-inspector-open-app-options");
  auto* arguments = host.find<QPlainTextEdit>("key-binding-inspector-open-app-arguments-field");
  EXPECT_TRUE(arguments->isVisible());
  EXPECT_EQ(arguments->toPlainText(), "-v\n");
  header->click();  // collapsing has no effect while arguments exist
  EXPECT_TRUE(arguments->isVisible());
  // The host's flag records only that the user opened the group. It stays false here, because the
  // group is open on account of the arguments.
  EXPECT_FALSE(host.showsOpenAppOptions());

  // Opened by itself: deleting the last character closes the group.
  arguments->selectAll();
  QTest::keyClick(arguments, Qt::Key_Backspace);
  EXPECT_FALSE(arguments->isVisible());
  // Emptied arguments are stored as absent, not as an empty text.
  EXPECT_EQ(host.row().action.kind.getIf<K::OpenApp>()->launchArgumentsText, std::nullopt);

  // Opened by the user: it stays open until collapsed.
  header->click();
  EXPECT_TRUE(arguments->isVisible());
  typeInto(arguments, "a b");
  // The stored text ends with a newline the user did not type, and the space inside the line is
  // kept: "a b" becomes "a b\n".
  EXPECT_EQ(host.row().action.kind.getIf<K::OpenApp>()->launchArgumentsText, QString("a b\n"));
  arguments->selectAll();
  QTest::keyClick(arguments, Qt::Key_Backspace);
  // The same deletion closed the group before. This time the user had opened it, so it stays.
  EXPECT_TRUE(arguments->isVisible());
  header->click();
  EXPECT_FALSE(arguments->isVisible());
}

TEST(ActionSectionView, ExecutableArgumentsClearedAreStoredAbsent) {
  TestEnvironment env;
  ActionEditorTestHost host(editor_test::rowWith(K::ExecuteFile{"/usr/bin/env", QString("-i x")}), env.make());
  auto* arguments = host.find<QPlainTextEdit>("key-binding-inspector-execute-file-arguments-field");
  // The field shows one argument per line, so the stored "-i x" appears as two lines.
  EXPECT_EQ(arguments->toPlainText(), "-i\nx");
  arguments->selectAll();
  QTest::keyClick(arguments, Qt::Key_Backspace);
  EXPECT_EQ(host.row().action.kind, K(K::ExecuteFile{"/usr/bin/env", std::nullopt}));
  // Dropping the arguments must leave the kind as it was: an executable without arguments is still
  // the same kind of action.
  EXPECT_EQ(host.currentActionDraft(host.row()).kind, ActionConfigurability::ConfigurationKind::executeFile);
}

TEST(ActionSectionView, KeystrokeModifiersKeepTheKeyAndTheOtherFlags) {
  TestEnvironment env;
  Keystroke stroke;
  stroke.mainKeyCode = 40;
  stroke.cmd = true;
  ActionEditorTestHost host(editor_test::rowWith(K::SimulateKeystroke{stroke}), env.make());
  auto* key = host.find<QComboBox>("key-binding-inspector-simulated-key-picker");
  EXPECT_EQ(key->currentText(), displayString(40));
  QCheckBox* shift = nullptr;
  for (auto* box : host.view().findChildren<QCheckBox*>()) {
    if (box->text() == "Shift") shift = box;
    // The box labelled Ctrl stands for the cmd flag, the only one set above. The separate control
    // flag is still false at the end.
    if (box->text() == "Ctrl") {
      EXPECT_TRUE(box->isChecked());
    }
  }
  ASSERT_NE(shift, nullptr);
  // Ticking one box must change one flag. A keystroke built afresh from this box alone would lose
  // key code 40 and cmd.
  shift->click();
  const auto& stored = host.row().action.kind.getIf<K::SimulateKeystroke>()->keystroke;
  EXPECT_EQ(stored.mainKeyCode, 40);
  EXPECT_TRUE(stored.cmd && stored.shift && !stored.option && !stored.control);
}

TEST(ActionSectionView, PickerKindsListTheirOptionsInOrder) {
  TestEnvironment env;
  ActionEditorTestHost layout(editor_test::rowWith(K::MoveResizeWindow{K::WindowLayoutKind::center}), env.make());
  auto* picker = layout.find<QComboBox>("key-binding-inspector-window-layout-picker");
  // The lists are compared entry by entry, so a changed order fails as well as a missing name.
  EXPECT_EQ(itemTexts(picker), (QStringList{"Left Half", "Right Half", "Top Half", "Bottom Half", "Maximize", "Center",
                                            "Left Third", "Center Third", "Right Third", "Left Two Thirds",
                                            "Right Two Thirds"}));
  EXPECT_EQ(picker->currentText(), "Center");
  choose(picker, "Maximize");
  EXPECT_EQ(layout.row().action.kind, K(K::MoveResizeWindow{K::WindowLayoutKind::maximize}));

  ActionEditorTestHost front(editor_test::rowWith(K::GetFrontmostApp{K::GetFrontmostAppKind::bundleURL}), env.make());
  auto* kind = front.find<QComboBox>("key-binding-inspector-frontmost-app-kind-picker");
  EXPECT_EQ(itemTexts(kind), (QStringList{"Bundle URL", "Localized Name", "Bundle Identifier"}));
  EXPECT_EQ(kind->currentText(), "Bundle URL");
}

// ---- Text entry: shell, menu, input method

TEST(ActionSectionView, ShellAndMenuTextsReachTheDraftUntrimmed) {
  TestEnvironment env;
  ActionEditorTestHost host(editor_test::rowWith(K::RunShellCommand{"ls"}), env.make());
  auto* shell = host.find<QPlainTextEdit>("key-binding-inspector-shell-command-field");
  shell->moveCursor(QTextCursor::End);
  typeInto(shell, " -l ");
  EXPECT_EQ(host.row().action.kind, K(K::RunShellCommand{"ls -l"}));
  // Trimming happens on the way to the row, not in the draft. If the draft lost the trailing
  // space, a refresh would take it out of the field before the next word could be typed.
  EXPECT_EQ(host.currentActionDraft(host.row()).paramsByKind.value(ActionConfigurability::ConfigurationKind::runShellCommand),
            ActionEditorParams(ActionEditorParams::RunShellCommand{"ls -l "}));
  shell->selectAll();
  QTest::keyClick(shell, Qt::Key_Backspace);
  EXPECT_EQ(visibleMessage(host), QString("Empty shell command."));

  choose(host.view().kindPicker(), ActionConfigurability::name(ActionConfigurability::ConfigurationKind::menuCommand));
  auto* menu = host.find<QLineEdit>("key-binding-inspector-menu-title-field");
  EXPECT_EQ(menu->placeholderText(), "File->Export as PDF...");
  // Menu Command is chosen while the shell text is empty and invalid. The new kind is judged by
  // its own params, so typing a title commits.
  typeInto(menu, "File->Save");
  EXPECT_EQ(host.row().action.kind.getIf<K::MenuCommand>()->info.menuTitle, "File->Save");
  host.find<QToolButton>("key-binding-inspector-menu-command-help")->click();
  // Only the path of the help link is checked, so its host may change freely.
  EXPECT_EQ(env.opened.back().path(), "/references/run-menu-command");
}

TEST(ActionSectionView, InputMethodPickerReloadsEachTimeItComesOnScreen) {
  TestEnvironment env;
  // next is the list that the following reload will deliver. Changing it later has no effect on
  // the picker until the editor reloads.
  env.inputSources.next = {{"xkb:us", "English (US)", {}}};
  ActionEditorTestHost host(editor_test::rowWith(K::SwitchInputMethod{"xkb:de"}), env.make());
  auto* picker = host.find<QComboBox>("key-binding-inspector-input-method-picker");
  EXPECT_EQ(env.inputSources.reloads, 1);
  EXPECT_EQ(itemTexts(picker), (QStringList{"Select input method", "English (US)"}));
  // No entry is selected, rather than the first one: "Select input method" stands for an empty
  // choice, while this draft still names a source the list lacks.
  EXPECT_EQ(picker->currentIndex(), -1);  // the stored source is not installed

  env.inputSources.next.push_back({"xkb:de", "German", {}});
  // Hiding and showing the view is what triggers the second reload. The German source is then
  // found and selected without any edit.
  host.view().hide();
  host.view().show();
  EXPECT_EQ(env.inputSources.reloads, 2);
  EXPECT_EQ(itemTexts(picker), (QStringList{"Select input method", "English (US)", "German"}));
  EXPECT_EQ(picker->currentText(), "German");

  choose(picker, "English (US)");
  EXPECT_EQ(host.row().action.kind, K(K::SwitchInputMethod{"xkb:us"}));
  choose(picker, "Select input method");
  // Picking the first entry empties the draft's source, which is invalid, so the row keeps the
  // English one. The picker stays on that entry instead of going blank.
  EXPECT_EQ(visibleMessage(host), QString("Input method not selected."));
  EXPECT_EQ(picker->currentText(), "Select input method");
  EXPECT_EQ(host.row().action.kind, K(K::SwitchInputMethod{"xkb:us"}));
}

// ---- Insert text

TEST(ActionSectionView, InsertTextModesKeepBothTexts) {
  TestEnvironment env;
  ActionEditorTestHost host(editor_test::rowWith(K::InsertText{K::InsertTextInfo::Mode::pasting, "héllo"}), env.make());
  auto* pasting = host.find<QPlainTextEdit>("key-binding-inspector-insert-text-pasting-field");
  auto* typing = host.find<QPlainTextEdit>("key-binding-inspector-insert-text-typing-field");
  auto* typingButton = host.find<QAbstractButton>("key-binding-inspector-insert-text-Insert by Typing");
  auto* pastingButton = host.find<QAbstractButton>("key-binding-inspector-insert-text-Insert by Pasting");
  EXPECT_TRUE(pasting->isVisible());
  EXPECT_EQ(pasting->toPlainText(), "héllo");

  // Switching the mode shows the other field with a text of its own; "héllo" is not carried over
  // into it.
  typingButton->click();
  EXPECT_TRUE(typing->isVisible());
  EXPECT_FALSE(pasting->isVisible());
  EXPECT_EQ(typing->toPlainText(), "");
  EXPECT_EQ(visibleMessage(host), std::nullopt);  // an empty typing text is valid

  // Pasting into the typing field keeps only what typing can type.
  typing->insertPlainText(QString::fromUtf8("a\u00e9b\U0001F600c\td"));
  // The accented letter and the emoji are dropped while the tab is kept. The emoji takes two
  // UTF-16 units in a QString, and both have to go.
  EXPECT_EQ(typing->toPlainText(), "abc\td");
  EXPECT_EQ(host.row().action.kind, K(K::InsertText{K::InsertTextInfo::Mode::typing, "abc\td"}));
  typing->insertPlainText(QString::fromUtf8("\u00fc!"));
  // The filter works on what is inserted: the accented letter is dropped, the "!" is added at the
  // caret and the text already there is untouched.
  EXPECT_EQ(typing->toPlainText(), "abc\td!");

  pastingButton->click();
  // The pasting text waited in the draft, accent included. The typing filter must not be applied
  // to it.
  EXPECT_EQ(pasting->toPlainText(), "héllo");
  EXPECT_EQ(host.row().action.kind, K(K::InsertText{K::InsertTextInfo::Mode::pasting, "héllo"}));
}

TEST(ActionSectionView, TypingTextWithAnUntypeableCharacterWarnsAndThePastingFieldNever) {
  TestEnvironment env;
  FlatKeysAndActionRow row = editor_test::rowWith(K::InsertText{K::InsertTextInfo::Mode::typing, "ok"});
  ActionEditorTestHost host(row, env.make());
  // A typing text loaded as it was stored elsewhere, with an emoji.
  ActionEditorDraft draft = ActionEditorDraft::fromAction(row.action);
  // The draft is written directly, past the typing field's filter, which would have dropped the
  // accented letter. The empty text is the pasting one, the last is the typing one.
  draft.paramsByKind.insert(ActionConfigurability::ConfigurationKind::insertText,
                            ActionEditorParams::InsertText{K::InsertTextInfo::Mode::typing, "", QString::fromUtf8("hi \u00e9")});
  host.setActionDraft(draft, row.id);
  // The inspector holds the draft's validation message, as it does for every invalid draft.
  const QString expected = QString::fromUtf8("Typing mode cannot input \"\u00e9\". Use Pasting mode for that text.");
  // Setting the draft by hand does not run the controller's check, so the message is set by hand
  // too. refresh() then shows both.
  host.setActionValidationMessage(expected);
  host.view().refresh();
  auto* warning = host.find<ui::InspectorValidationMessage>("key-binding-inspector-insert-text-typing-field-warning");
  ASSERT_NE(warning, nullptr);
  EXPECT_TRUE(warning->isVisible());
  EXPECT_EQ(warning->message(), expected);
  // Shown once: under the field, not again under the section.
  EXPECT_FALSE(host.find<ui::InspectorValidationMessage>("key-binding-inspector-action-validation-message")->isVisible());
  // The named editor sits directly inside its OutlinedTextEditor, which draws the warning state.
  // The cast gives null if the parent is of another type, and the next check catches that.
  auto* field = dynamic_cast<OutlinedTextEditor*>(
      host.find<QPlainTextEdit>("key-binding-inspector-insert-text-typing-field")->parentWidget());
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->showsWarning());

  host.find<QAbstractButton>("key-binding-inspector-insert-text-Insert by Pasting")->click();
  // The same letter that is refused for typing is fine for pasting, so that field's own warning
  // stays hidden.
  host.find<QPlainTextEdit>("key-binding-inspector-insert-text-pasting-field")->insertPlainText(QString::fromUtf8("\u00e9"));
  EXPECT_FALSE(host.find<ui::InspectorValidationMessage>("key-binding-inspector-insert-text-pasting-field-warning")
                   ->isVisible());
}

TEST(ActionSectionView, CursorPlaceholderGoesToTheCaretTheSelectionOrTheEnd) {
  // All cases start from "abcd". A caret at 2 splits it into "ab" and "cd"; a selection of 2 from
  // 1 replaces "bc"; with the focus elsewhere the same selection is ignored and the placeholder
  // goes to the end.
  struct Case {
    const char* name;
    int selectionStart;
    int selectionLength;
    bool focused;
    const char* expected;
  };
  const Case cases[] = {
      {"caret", 2, 0, true, "ab{{cursor}}cd"},
      {"selection", 1, 2, true, "a{{cursor}}d"},
      {"focus elsewhere", 1, 2, false, "abcd{{cursor}}"},
  };
  for (const Case& c : cases) {
    TestEnvironment env;
    ActionEditorEnvironment environment = env.make();
    // Filled in after the host is built, although the callback that uses it is installed earlier.
    // The callback captures it by reference and so sees the real field at the click.
    QPlainTextEdit* field = nullptr;
    const bool focused = c.focused;
    environment.focusedTextView = [&field, focused]() -> std::unique_ptr<FocusedTextView> {
      struct View final : FocusedTextView {
        QPlainTextEdit* edit;
        explicit View(QPlainTextEdit* e) : edit(e) {}
        QString text() const override { return edit->toPlainText(); }
        std::optional<std::pair<int, int>> firstSelectedRange() const override {
          const QTextCursor cursor = edit->textCursor();
          // The range is a start and a length, not a start and an end. A bare caret gives length
          // 0.
          return std::pair{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
        }
      };
      // Null means that no text field has the focus, which sends the placeholder to the end of the
      // text.
      if (!focused) return nullptr;
      return std::make_unique<View>(field);
    };
    ActionEditorTestHost host(editor_test::rowWith(K::InsertText{K::InsertTextInfo::Mode::typing, "abcd"}),
                              environment);
    field = host.find<QPlainTextEdit>("key-binding-inspector-insert-text-typing-field");
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(c.selectionStart);
    // KeepAnchor stretches a selection from the first position to this one. With length 0 both are
    // equal and only a caret remains.
    cursor.setPosition(c.selectionStart + c.selectionLength, QTextCursor::KeepAnchor);
    field->setTextCursor(cursor);
    host.find<QPushButton>("key-binding-inspector-insert-text-typing-field-cursor-button")->click();
    EXPECT_EQ(host.row().action.kind, K(K::InsertText{K::InsertTextInfo::Mode::typing, c.expected})) << c.name;
    EXPECT_EQ(field->toPlainText(), c.expected) << c.name;
  }
}

// The multi-line fields take Tab as text; Ctrl+Tab and Ctrl+Shift+Tab leave
// them, so the keyboard is never held there.
TEST(ActionSectionView, CtrlTabLeavesAFieldThatTakesTabAsText) {
  // Qt's Tab order follows the order in which the children are created, so the two buttons are the
  // field's neighbours on either side. They are placed by hand because the window has no layout.
  QWidget window;
  auto* before = new QPushButton("Before", &window);
  auto* field = new editor::OutlinedTextEditor(40, 60, 200, &window);
  auto* after = new QPushButton("After", &window);
  field->move(0, 40);
  after->move(0, 120);
  window.show();
  window.activateWindow();
  // hasFocus is true only in an active window, so the test cannot go on until the window system
  // has activated it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QPlainTextEdit* text = field->editor();
  text->setFocus();
  QTest::keyClick(text, Qt::Key_Tab);
  EXPECT_EQ(text->toPlainText(), "\t");
  EXPECT_TRUE(text->hasFocus());
  QTest::keyClick(text, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_TRUE(after->hasFocus());
  text->setFocus();
  // Qt reports Shift+Tab as Key_Backtab, so the way back has to be sent, and handled, as that key.
  QTest::keyClick(text, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(before->hasFocus());
  // Still just the one tab from the plain key press: neither way of leaving the field may add to
  // its text.
  EXPECT_EQ(text->toPlainText(), "\t");
}
