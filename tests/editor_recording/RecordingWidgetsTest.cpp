// The recording widgets on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "common/Clock.h"
#include "editor/EditorTestRows.h"
#include "editor/recording/ConfigurationLeaderKeyView.h"
#include "editor/recording/KeyView.h"
#include "editor/recording/PathChooser.h"
#include "editor/recording/LeaderKeyView.h"
#include "editor/recording/ShortcutAvailabilityKeyboard.h"
#include "editor/recording/ShortcutRecorderView.h"
#include "editor/recording/ShortcutRecordingInvocationReleaseMonitor.h"
#include "ui/HotKeyRecorderControl.h"
#include "ui/LocalEventMonitor.h"

using namespace editor;

namespace {

// X keycodes (evdev + 8).
constexpr int kXSpace = 65, kXJ = 44, kXK = 45, kXEscape = 9, kXOne = 10, kXControlL = 37;

// Sends the event synchronously, so every effect that does not wait on a timer has happened when
// this returns and the expectations can follow directly. The X keycode travels as the native scan
// code, next to the Qt key.
void sendKey(QWidget* target, QEvent::Type type, int qtKey, Qt::KeyboardModifiers modifiers, int xKeycode) {
  // Static, so the timestamps keep rising across all tests of the process: the first event gets
  // 1001, the next 1002.
  static quint64 timestamp = 1000;
  QKeyEvent event(type, qtKey, modifiers, static_cast<quint32>(xKeycode), 0, 0);
  event.setTimestamp(++timestamp);
  QApplication::sendEvent(target, &event);
}

// Collects the three engine switches in one list, so a test can check their order as well as their
// number. The callbacks capture this object by address: it must stay in place and outlive the view
// that holds them.
struct EngineLog {
  QStringList calls;
  KeyEngineSwitch engine() {
    return {[this] { calls << "disable"; }, [this] { calls << "invalidate"; }, [this] { calls << "enable"; }};
  }
};

// No modifier and no key counts as held, so a recording starts without waiting for a release. Time
// passes only through the manual clock. The log and the clock are borrowed, so the tests declare
// them before the view.
ShortcutRecorderView::Environment environment(EngineLog& log, common::ManualClock& clock) {
  ShortcutRecorderView::Environment env;
  env.engine = log.engine();
  env.scheduler = &clock;
  env.currentModifierFlags = [] { return std::uint64_t{0}; };
  env.isKeyDown = [](int) { return false; };
  return env;
}

}  // namespace

TEST(ShortcutRecorderView, EscapeCancelsOnceAfterTheEngineIsBackOn) {
  EngineLog log;
  common::ManualClock clock;
  ShortcutRecorderController::Inputs inputs;
  // Shares the list with the engine calls, which makes the order between the engine coming back
  // and the callback visible.
  inputs.didCancel = [&] { log.calls << "didCancel"; };
  ShortcutRecorderView view(inputs, environment(log, clock));
  view.show();
  QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
  EXPECT_TRUE(view.controller().isRecording());
  EXPECT_EQ(view.primaryButton()->accessibleName(), "Restart Recording");
  EXPECT_EQ(ui::LocalEventMonitor::instance().count(), 2u);  // keys, and the click boundary

  sendKey(&view, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, kXEscape);
  EXPECT_EQ(log.calls, (QStringList{"disable", "invalidate", "enable", "didCancel"}));
  // The key monitor goes with the recording, and the click boundary stays: 2 becomes 1.
  EXPECT_EQ(ui::LocalEventMonitor::instance().count(), 1u);
  EXPECT_EQ(view.helperLabel()->text(), "Record a shortcut for this key binding.");
}

TEST(ShortcutRecorderView, RecordsFromKeyEventsAndFinishesTapLeadersByTime) {
  EngineLog log;
  common::ManualClock clock;
  std::vector<ShortcutRecordingState::RecordedShortcut> recorded;
  ShortcutRecorderController::Inputs inputs;
  inputs.didRecord = [&](const auto& shortcut) { recorded.push_back(shortcut); };
  ShortcutRecorderView view(inputs, environment(log, clock));
  view.show();
  QTest::mouseClick(view.primaryButton(), Qt::LeftButton);

  // Hold Space, J, K, release Space.
  sendKey(&view, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, kXSpace);
  sendKey(&view, QEvent::KeyPress, Qt::Key_J, Qt::NoModifier, kXJ);
  EXPECT_EQ(view.displayLabel()->text(), "Hold Space while pressing J");
  sendKey(&view, QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, kXK);
  // Letting go of the hold leader is what completes the recording, so no clock advance is needed
  // before the check.
  sendKey(&view, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, kXSpace);
  ASSERT_EQ(recorded.size(), 1u);
  // The recorded codes are not the X keycodes that were sent: 65 arrives as 49, 44 as 38 and 45 as
  // 40.
  EXPECT_EQ(recorded[0], (ShortcutRecordingState::RecordedShortcut{LeaderKey::hold(49, true), {38, 40}}));

  // Ctrl+K as a combination leader (Ctrl is Command), then J: finishes 0.8 s later.
  QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
  // The press carries no modifier yet and the release further down still carries Control, because
  // X11 reports the modifier state from before the event.
  sendKey(&view, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, kXControlL);
  sendKey(&view, QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, kXK);
  sendKey(&view, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier, kXControlL);
  sendKey(&view, QEvent::KeyPress, Qt::Key_J, Qt::NoModifier, kXJ);
  // Releasing Control does not finish a tap leader, only the wait after J does. 0.79 s is just
  // short of the 0.8 s limit, and the further 0.02 s makes 0.81 s.
  clock.advance(0.79);
  EXPECT_EQ(recorded.size(), 1u);
  clock.advance(0.02);
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[1], (ShortcutRecordingState::RecordedShortcut{LeaderKey::tap(HotKey::combo(40, 0x100)), {38}}));
  // One disable and one enable for each of the two recordings, so neither way of finishing leaves
  // the engine off.
  EXPECT_EQ(log.calls.count("disable"), 2);
  EXPECT_EQ(log.calls.count("enable"), 2);
}

TEST(ShortcutRecorderView, DeactivationAndHidingStopWithoutCancelCallback) {
  EngineLog log;
  common::ManualClock clock;
  ShortcutRecorderController::Inputs inputs;
  inputs.startsRecordingOnAppear = true;
  inputs.didCancel = [&] { log.calls << "didCancel"; };
  ShortcutRecorderView view(inputs, environment(log, clock));
  view.show();
  // Showing the view only schedules the start, so the scheduler has to run once before the
  // recording is on.
  clock.runDue();
  ASSERT_TRUE(view.controller().isRecording());
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(&view, &deactivate);
  // A window activated again at once keeps recording; one that stays inactive stops.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&view, &activate);
  // Twice the grace passes without a stop, which shows that the activation dropped the pending one
  // instead of delaying it.
  clock.advance(ShortcutRecorderController::kDeactivationGrace * 2);
  ASSERT_TRUE(view.controller().isRecording());
  QApplication::sendEvent(&view, &deactivate);
  // Exactly one grace period is enough when no activation follows.
  clock.advance(ShortcutRecorderController::kDeactivationGrace);
  EXPECT_FALSE(view.controller().isRecording());

  QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
  // Hiding stops at once, with no grace and no clock advance.
  view.hide();
  EXPECT_FALSE(view.controller().isRecording());
  // Two complete off and on cycles, one per recording. A cancel callback would show up here as an
  // extra "didCancel".
  EXPECT_EQ(log.calls, (QStringList{"disable", "invalidate", "enable", "disable", "invalidate", "enable"}));
}

// The monitor waits until both the key that invoked the recording and its modifiers are up. The
// events go to a widget it was never given, so it has to watch the whole application.
TEST(ShortcutRecordingInvocationReleaseMonitor, FiresOnceWhenKeyAndCommandAreReleased) {
  QWidget widget;
  int fired = 0;
  ShortcutRecordingInvocationReleaseMonitor monitor(18, {ShortcutRecordingState::Modifier::command});
  monitor.start([&] { ++fired; });
  // Control goes up first, but key 18, the "1" key, has not been released yet, so nothing fires.
  sendKey(&widget, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier, kXControlL);
  EXPECT_EQ(fired, 0);
  // The second condition is met here. The monitor fires and stops watching by itself, which is why
  // the same release sent again leaves the count at 1.
  sendKey(&widget, QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, kXOne);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(monitor.isWatching());
  sendKey(&widget, QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, kXOne);
  EXPECT_EQ(fired, 1);

  ShortcutRecordingInvocationReleaseMonitor cancelled(18, {ShortcutRecordingState::Modifier::command});
  cancelled.start([&] { ++fired; });
  // Cancelling before the release drops the callback: the count stays at the 1 left by the first
  // monitor.
  cancelled.cancel();
  sendKey(&widget, QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, kXOne);
  EXPECT_EQ(fired, 1);
}

namespace {

// Holds a single value and ignores the name, so a write under whichever name is seen by the next
// read.
struct MemoryStore final : NamedShortcutStore {
  std::optional<RecordedHotKeyShortcut> value;
  std::optional<RecordedHotKeyShortcut> shortcut(const QString&) const override { return value; }
  void setShortcut(const std::optional<RecordedHotKeyShortcut>& v, const QString&) override { value = v; }
};

}  // namespace

TEST(LeaderKeyView, TapFormSwitchesTheEngineForItsRecorderAndReportsEdits) {
  EngineLog log;
  MemoryStore store;
  store.value = RecordedHotKeyShortcut{1, 0x100};  // left by an earlier edit
  std::vector<LeaderKeyEditorState::Result> results;
  LeaderKeyView::Environment env;
  env.shortcutStore = &store;
  env.engine = log.engine();
  LeaderKeyView view(LeaderKey::hold(49, true), [&](const auto& result) { results.push_back(result); }, env);
  view.show();
  view.activateWindow();
  // Focus events reach the recorder only in a window that is shown and active, and the engine
  // switching below depends on them.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_TRUE(view.keepTapToggle()->isChecked());
  EXPECT_TRUE(results.empty());  // the seeded value is not reported

  // Unticking the toggle before another key has been chosen leaves the form incomplete, and that
  // is reported as an error result, not passed over in silence.
  view.keepTapToggle()->click();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results.back(), LeaderKeyEditorState::Result(SettingError::unselectedKey));

  view.kindPicker()->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so the
  // test emits it to stand for one.
  Q_EMIT view.kindPicker()->activated(1);
  EXPECT_EQ(results.back(), LeaderKeyEditorState::Result(SettingError::noHotKeyRecorded));
  ASSERT_NE(view.tapView(), nullptr);
  EXPECT_EQ(store.value, std::nullopt);  // no host hot key: the stored one is cleared

  auto* recorder = view.tapView()->recorder();
  recorder->setFocus();
  // Focus alone turns the engine off, before a key is pressed, so that the engine does not act on
  // the keys meant for the recorder.
  EXPECT_EQ(log.calls, QStringList{"disable"});
  // Control gives 0x100 and Shift 0x200, so K, code 40, is stored with the mask 0x300.
  sendKey(recorder, QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, kXK);
  EXPECT_EQ(results.back(), LeaderKeyEditorState::Result(LeaderKey::tap(HotKey::combo(40, 0x300))));
  EXPECT_EQ(store.value, (RecordedHotKeyShortcut{40, 0x300}));
  EXPECT_EQ(log.calls, (QStringList{"disable", "invalidate", "enable"}));

  // Switching to "Single Modifier" while the recorder has focus hides it: the engine comes back.
  recorder->setFocus();
  view.tapView()->kindGroup()->button(1)->click();
  // The first enable came from the recorded shortcut, the second from the recorder losing its
  // place on the form.
  EXPECT_EQ(log.calls.count("enable"), 2);
  // The new form starts with the command modifier selected, so the result is valid at once.
  EXPECT_EQ(results.back(), LeaderKeyEditorState::Result(LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command))));
}

TEST(LeaderKeyView, ClosedWhileTheRecorderHasFocusLeavesTheEngineOn) {
  EngineLog log;
  MemoryStore store;
  LeaderKeyView::Environment env;
  env.shortcutStore = &store;
  env.engine = log.engine();
  // On the heap so that the test can destroy the view while the log is still there to be read.
  auto* view = new LeaderKeyView(LeaderKey::tap(HotKey::combo(40, 0x100)), {}, env);
  view->show();
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  view->tapView()->recorder()->setFocus();
  EXPECT_EQ(log.calls, QStringList{"disable"});
  // Destruction with the focus still inside has to run the same invalidate and enable steps as a
  // normal loss of focus, or the engine would stay off after the window is gone.
  delete view;
  EXPECT_EQ(log.calls, (QStringList{"disable", "invalidate", "enable"}));
}

TEST(LeaderKeyView, NumericFieldKeepsDigitsOnly) {
  std::vector<LeaderKeyEditorState::Result> results;
  LeaderKeyView view(LeaderKey::hold(53, true), [&](const auto& result) { results.push_back(result); }, {});
  auto* field = view.keepCustomField();
  EXPECT_EQ(field->text(), "53");
  field->clear();
  // Typed through real key events: "7" is taken and reported, "x" leaves no trace in the field.
  QTest::keyClicks(field, "7x");
  EXPECT_EQ(field->text(), "7");
  EXPECT_EQ(results.back(), LeaderKeyEditorState::Result(LeaderKey::hold(7, true)));
  // insert changes the text without emitting textEdited, so the signal is sent by hand. The cursor
  // is behind the 7, so the field holds "7a1b2" for a moment and is then cut down to "712", with
  // the cursor at the end.
  field->insert("a1b2");  // a paste
  Q_EMIT field->textEdited(field->text());
  EXPECT_EQ(field->text(), "712");
  EXPECT_EQ(field->cursorPosition(), 3);
}

TEST(ChoosePath, TitlesFoldersAndCancel) {
  const auto setup = pathChooserSetup(ChooseFileKind::appleScript);
  EXPECT_EQ(setup.title, "Choose AppleScript");
  EXPECT_TRUE(setup.message->startsWith("AppleScript files must be in "));
  // The message names the same folder in which the dialog opens.
  EXPECT_TRUE(setup.message->endsWith(setup.startFolder));
  EXPECT_EQ(pathChooserSetup(ChooseFileKind::executableFile).startFolder, "/");
  EXPECT_TRUE(pathChooserSetup(ChooseFileKind::folder).choosesFolders);

  QString title;
  // choosePath blocks while the dialog runs, so the hook has to arrange the answer beforehand. A
  // zero timer fires once the dialog's event loop is turning, and rejecting gives nullopt, not an
  // empty path.
  const auto cancelled = choosePath(ChooseFileKind::file, nullptr, [&](QFileDialog& dialog) {
    title = dialog.windowTitle();
    QTimer::singleShot(0, &dialog, &QDialog::reject);
  });
  EXPECT_EQ(title, "Choose File");
  EXPECT_EQ(cancelled, std::nullopt);

  QTemporaryDir dir;
  // The folder kind puts the dialog in directory mode, and accepting returns the selected folder
  // itself. The temporary folder has to exist until then.
  const auto chosen = choosePath(ChooseFileKind::folder, nullptr, [&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
    dialog.setDirectory(dir.path());
    dialog.selectFile(dir.path());
    QTimer::singleShot(0, &dialog, &QDialog::accept);
  });
  EXPECT_EQ(chosen, dir.path());
}

TEST(KeyView, HoverShowsOnlyTheDeleteButton) {
  int deleted = 0;
  KeyView chip(49, [&] { ++deleted; });
  chip.show();
  EXPECT_EQ(chip.nameLabel()->text(), "Space");
  QEvent leave(QEvent::Leave);
  // Enter and leave are sent by hand, so the test does not depend on where the pointer is.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(&chip, &enter);
  // isVisible is true only if the parents are shown too, so the chip has to be shown before these
  // checks mean anything.
  EXPECT_TRUE(chip.deleteButton()->isVisible());
  EXPECT_FALSE(chip.nameLabel()->isVisible());
  chip.deleteButton()->click();
  EXPECT_EQ(deleted, 1);
  QApplication::sendEvent(&chip, &leave);
  EXPECT_TRUE(chip.nameLabel()->isVisible());
}

TEST(ShortcutAvailabilityKeyboard, KeysAreNamedClickableAndDimmedWhenDisabled) {
  ShortcutAvailabilityKeyboard keyboard;
  ShortcutAvailabilityKeyboardModel model;
  // The edited row has no trigger keys yet and another row already uses A, so A is a used key on
  // this keyboard.
  model.currentRow = editor_test::makeRow({});
  model.rows = {editor_test::makeRow({editor_test::kA})};
  keyboard.setModel(model);
  keyboard.resize(420, keyboard.sizeHint().height());
  keyboard.show();
  std::vector<int> appended;
  keyboard.appendKey = [&](int code) { appended.push_back(code); };
  // Code 0 is the A key, so 0 is a real key code here and must not be read as "no key".
  auto* a = keyboard.keyCap(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->objectName(), "shortcut-availability-key-0");
  EXPECT_TRUE(a->toolTip().startsWith("A: "));
  QTest::mouseClick(a, Qt::LeftButton);  // used keys are still handed over
  EXPECT_EQ(appended, std::vector<int>{0});
  EXPECT_EQ(keyboard.findChildren<QAbstractButton*>().size(), 47);

  keyboard.setEnabled(false);
  // Disabling the keyboard disables the key caps inside it as well. The click appends nothing, and
  // the count stays at 1.
  QTest::mouseClick(a, Qt::LeftButton);
  EXPECT_EQ(appended.size(), 1u);
}
