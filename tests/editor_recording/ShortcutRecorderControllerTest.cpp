/*
 * Drives the recorder controller without widgets, through a harness that supplies its dependencies
 * and writes down each call in order. A test starts a recording, feeds key events to the installed
 * monitor or advances the manual clock, and then compares the call list. The order the tests
 * insist on is disable and install at the start, then remove, invalidate and enable at the end,
 * with the callbacks to the owner last.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "common/Clock.h"
#include "editor/recording/ShortcutRecorderController.h"
#include "platform/KeyEventPoster.h"

using namespace editor;
using Event = RecordingKeyEvent;

namespace {

// Records the calls the controller makes on its surroundings, in order.
struct Harness {
  // Stands still until a test advances it, so delays such as the grace period can be checked
  // without waiting.
  common::ManualClock clock;
  QStringList calls;
  // Holds the handlers now installed. An empty map after a recording proves that the monitor was
  // removed.
  std::map<int, std::function<void(const RecordingKeyEvent&)>> monitors;
  int nextMonitor = 1;
  // Read through a callback when the controller asks, so a test has to set it, like keysDown,
  // before the recording starts.
  std::uint64_t flags = 0;
  QSet<int> keysDown;
  std::vector<ShortcutRecordingState::RecordedShortcut> recorded;

  // The callbacks capture the harness by address, so it must outlive the controller and must not
  // be moved. The tests declare it first.
  ShortcutRecorderController::Dependencies dependencies() {
    ShortcutRecorderController::Dependencies d;
    d.scheduler = &clock;
    d.installKeyMonitor = [this](auto handler) {
      calls << "install";
      monitors[nextMonitor] = handler;
      // Ids only count up, so the id of a removed monitor is not handed out again within a test.
      return nextMonitor++;
    };
    d.removeKeyMonitor = [this](int id) {
      calls << "remove";
      monitors.erase(id);
    };
    d.disableEngine = [this] { calls << "disable"; };
    d.invalidateEngineCachedPreferences = [this] { calls << "invalidate"; };
    d.enableEngine = [this] { calls << "enable"; };
    d.currentModifierFlags = [this] { return flags; };
    d.isKeyDown = [this](int code) { return keysDown.contains(code); };
    return d;
  }
  ShortcutRecorderController::Inputs inputs() {
    ShortcutRecorderController::Inputs in;
    in.didCancel = [this] { calls << "didCancel"; };
    in.didClickOutsideWhileRecording = [this] { calls << "didClickOutside"; };
    in.didRecord = [this](const auto& shortcut) {
      calls << "didRecord";
      recorded.push_back(shortcut);
    };
    return in;
  }
  void send(Event event) {
    // Keys can arrive only while exactly one monitor is installed. Sending one with no recording
    // running, or with two monitors, fails the test.
    ASSERT_EQ(monitors.size(), 1u);
    monitors.begin()->second(event);
  }
  void down(int code, std::uint64_t eventFlags = 0) { send({Event::Type::keyDown, code, eventFlags, false}); }
  void up(int code) { send({Event::Type::keyUp, code, 0, false}); }
  void flagsChanged(std::uint64_t eventFlags) { send({Event::Type::flagsChanged, 0, eventFlags, false}); }
};

const QStringList kStart{"install"};

}  // namespace

TEST(ShortcutRecorderController, EveryWayOutRemovesTheMonitorAndEnablesTheEngineOnce) {
  struct Case {
    const char* name;
    // Ends a running recording in one particular way. The calls up to the stop have to be the same
    // for each of them.
    std::function<void(Harness&, ShortcutRecorderController&)> leave;
    QStringList tail;  // calls after the stop
  };
  const Case cases[] = {
      {"escape", [](Harness& h, auto&) { h.down(53); }, {"didCancel"}},
      {"cancel button", [](Harness&, auto& c) { c.cancelButtonPressed(); }, {}},
      {"window deactivated",
       [](Harness& h, auto& c) {
         c.windowDeactivated();
         // The deactivation only schedules the stop, so the grace has to run out before the calls
         // are compared.
         h.clock.advance(ShortcutRecorderController::kDeactivationGrace);
       },
       {}},
      {"disappeared", [](Harness&, auto& c) { c.disappeared(); }, {}},
      {"click outside", [](Harness&, auto& c) { c.clickedOutside(); }, {"didClickOutside"}},
      {"recorded", [](Harness& h, auto&) { h.down(49); h.down(38); h.up(49); }, {"didRecord"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness and controller for each case, so that no calls carry over.
    Harness h;
    ShortcutRecorderController controller(h.dependencies(), h.inputs());
    controller.primaryButtonPressed();
    EXPECT_EQ(h.calls, (QStringList{"disable", "install"}));
    c.leave(h, controller);
    // The tail comes after "enable", so the owner is told only once the engine is back on. An
    // empty tail means that this way out reports nothing.
    EXPECT_EQ(h.calls, (QStringList{"disable", "install", "remove", "invalidate", "enable"} + c.tail));
    EXPECT_TRUE(h.monitors.empty());
    EXPECT_FALSE(controller.isRecording());
  }
}

// The toolkit can deactivate the window and activate it again at once when
// it handles a focus change late: the recording goes on, and the keys typed
// meanwhile count. A window that stays inactive ends it.
TEST(ShortcutRecorderController, ADeactivationUndoneWithinTheGraceKeepsRecording) {
  const double grace = ShortcutRecorderController::kDeactivationGrace;
  Harness h;
  ShortcutRecorderController controller(h.dependencies(), h.inputs());
  controller.primaryButtonPressed();
  controller.windowDeactivated();
  h.clock.advance(grace / 2);
  controller.windowActivated();
  // Well past the original deadline, which shows that the activation removed the pending stop.
  h.clock.advance(grace * 4);
  ASSERT_TRUE(controller.isRecording());
  h.down(49);
  h.down(38);
  h.up(49);
  EXPECT_EQ(h.calls, (QStringList{"disable", "install", "remove", "invalidate", "enable", "didRecord"}));

  // Deactivated again and again: the first deactivation's grace counts.
  controller.primaryButtonPressed();
  controller.windowDeactivated();
  h.clock.advance(grace * 0.9);
  controller.windowDeactivated();
  // 0.9 and 0.2 make 1.1 grace periods since the first deactivation but only 0.2 since the second.
  // The recording has ended, so the second did not push the deadline back.
  h.clock.advance(grace * 0.2);
  EXPECT_FALSE(controller.isRecording());

  // A stop pending from a recording that ended otherwise does not end the next one.
  controller.primaryButtonPressed();
  controller.windowDeactivated();
  controller.cancelButtonPressed();
  controller.primaryButtonPressed();
  // Without dropping the pending stop on cancel, it would fall due in here and end the new
  // recording.
  h.clock.advance(grace * 2);
  EXPECT_TRUE(controller.isRecording());
}

TEST(ShortcutRecorderController, RestartWhileRecordingKeepsOneMonitor) {
  Harness h;
  ShortcutRecorderController controller(h.dependencies(), h.inputs());
  controller.restartTokenChanged(0);
  EXPECT_FALSE(controller.isRecording());  // a token of 0 never starts
  controller.restartTokenChanged(1);
  h.down(49);
  controller.restartTokenChanged(2);  // a new token while recording starts over in place
  EXPECT_EQ(h.monitors.size(), 1u);
  // The Space already pressed is forgotten, and the state waits for a leader again.
  EXPECT_TRUE(std::holds_alternative<ShortcutRecordingState::WaitingForLeader>(controller.recordingState().phase()));
  h.down(53);
  // Two tokens but a single install and a single disable: starting over touches neither the
  // monitor nor the engine.
  EXPECT_EQ(h.calls, (QStringList{"disable", "install", "remove", "invalidate", "enable", "didCancel"}));
}

TEST(ShortcutRecorderController, DestroyedWhileRecordingLeavesNothingBehind) {
  Harness h;
  {
    ShortcutRecorderController controller(h.dependencies(), h.inputs());
    controller.recorderBoxClicked();
  }
  EXPECT_TRUE(h.monitors.empty());
  // The first two entries are the disable and install from the start. The destructor makes the
  // same three stop calls as the other ways out, but no callback follows.
  EXPECT_EQ(h.calls.mid(2), (QStringList{"remove", "invalidate", "enable"}));
}

TEST(ShortcutRecorderController, TapLeaderFinishesAfterTheLastKeyDown) {
  Harness h;
  ShortcutRecorderController controller(h.dependencies(), h.inputs());
  controller.primaryButtonPressed();
  h.flagsChanged(platform::kEventFlagCommand);
  h.flagsChanged(0);  // tap Command
  h.down(38);
  h.clock.advance(0.7);
  h.up(38);
  h.flagsChanged(platform::kEventFlagShift);  // key-ups and flags do not restart the wait
  h.flagsChanged(0);
  h.down(40);
  h.clock.advance(0.7);
  EXPECT_TRUE(controller.isRecording());  // each key-down restarts the 0.8 s
  // 0.7 + 0.1 reaches the 0.8 s counted from the press of key 40. From the first trigger 1.5 s
  // have passed.
  h.clock.advance(0.1);
  EXPECT_FALSE(controller.isRecording());
  ASSERT_EQ(h.recorded.size(), 1u);
  EXPECT_EQ(h.recorded[0], (ShortcutRecordingState::RecordedShortcut{
                               LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command)), {38, 40}}));
}

TEST(ShortcutRecorderController, HoldLeaderNeverFinishesByTime) {
  Harness h;
  ShortcutRecorderController controller(h.dependencies(), h.inputs());
  controller.primaryButtonPressed();
  h.down(49);
  h.down(38);
  // Far more than the 0.8 s of a tap leader. The wait must not apply here, since the user may
  // still be holding Space.
  h.clock.advance(60);
  EXPECT_TRUE(controller.isRecording());
  h.up(49);
  EXPECT_EQ(h.recorded.size(), 1u);
}

TEST(ShortcutRecorderController, StartsOnAppearOnceOnALaterTurn) {
  Harness h;
  auto inputs = h.inputs();
  inputs.startsRecordingOnAppear = true;
  // Only candidates: key 6 is up at the start, so just key 5 has to be released before input
  // counts.
  inputs.initialKeyCodesToIgnoreIfPressed = {5, 6};
  h.flags = platform::kEventFlagCommand | platform::kEventFlagShift;
  h.keysDown = {5};
  ShortcutRecorderController controller(h.dependencies(), inputs);
  // Schedules the start and returns, so nothing records until the clock runs what is due.
  controller.appeared();
  EXPECT_FALSE(controller.isRecording());
  h.clock.runDue();
  ASSERT_TRUE(controller.isRecording());
  EXPECT_TRUE(controller.recordingState().waitsForInitialModifierRelease());
  EXPECT_EQ(controller.recordingState().initialKeyCodesAwaitingKeyUp(), QSet<int>{5});
  controller.cancelButtonPressed();
  // A second appearance of the same controller does not start again, even though the first
  // recording was cancelled.
  controller.appeared();
  h.clock.runDue();
  EXPECT_FALSE(controller.isRecording());
}

TEST(ShortcutRecorderController, Texts) {
  Harness h;
  auto inputs = h.inputs();
  inputs.isCompact = true;
  ShortcutRecorderController controller(h.dependencies(), inputs);
  EXPECT_EQ(controller.primaryButtonLabel(), "Record Shortcut");
  EXPECT_EQ(controller.helperText(), "Record a shortcut for this key binding.");

  controller.setShortcut(LeaderKey::hold(49, true), {38, 40});
  EXPECT_EQ(controller.primaryButtonLabel(), "Change Shortcut");
  EXPECT_EQ(controller.helperText(), "Hold Space while pressing J, K");
  // The inputs can be changed in place, and the next call for the text follows them. The compact
  // form spells out the shortcut, the full form gives a general hint.
  controller.inputs().isCompact = false;
  EXPECT_EQ(controller.helperText(), "Hold the leader key while pressing trigger keys.");

  controller.primaryButtonPressed();
  EXPECT_EQ(controller.primaryButtonLabel(), "Restart Recording");
  // Disabled while no key has been entered, as there is nothing yet to start over or to use. A
  // leader and one trigger are enough to enable it.
  EXPECT_FALSE(controller.isPrimaryButtonEnabled());
  EXPECT_EQ(controller.helperText(), "Press the leader key, then the trigger keys. Press Esc to cancel.");
  h.down(49);
  h.down(38);
  EXPECT_TRUE(controller.isPrimaryButtonEnabled());
  EXPECT_EQ(controller.helperText(), "Release the leader key to finish, or use the shortcut now.");

  // The leader becomes one token with the key's name on this platform, so the option modifier
  // reads "Alt". The "then" between leader and trigger is a token of its own.
  const auto tokens = ShortcutRecorderController::shortcutTokenModels(
      LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option)), {38});
  EXPECT_EQ(tokens, (std::vector<ShortcutTokenModel>{{"Tap Alt", ShortcutTokenModel::Style::emphasized},
                                                     {"then", ShortcutTokenModel::Style::label},
                                                     {"J", ShortcutTokenModel::Style::normal}}));
}

TEST(ShortcutRecorderController, TokenFlowLayoutWraps) {
  // Four items in a width of 100, with gaps of 6. Item 1 starts at 60 + 6 = 66 and ends at 96, so
  // it fits. Item 2 would start at 102 and wraps to y = 20 + 6 = 26. The height is 26 + 20 = 46.
  const auto layout = ShortcutRecorderController::positions(
      100, {{0, QSize(60, 20)}, {1, QSize(30, 14)}, {2, QSize(40, 20)}}, 4);
  EXPECT_EQ(layout.offsets.at(0), QPoint(0, 0));
  EXPECT_EQ(layout.offsets.at(1), QPoint(66, 0));
  EXPECT_EQ(layout.offsets.at(2), QPoint(0, 26));
  EXPECT_EQ(layout.offsets.at(3), QPoint(46, 26));  // not yet measured: zero size
  EXPECT_EQ(layout.height, 46);
}
