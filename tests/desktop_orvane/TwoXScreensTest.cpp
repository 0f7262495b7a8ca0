// An X server with two screens (ORVANE_TEST_DESKTOP_X_SCREENS), each with a
// root window and a window manager of its own, the app on the first: a
// window focused on the second gets none of a leader's keys, and the hint
// window opens on that second screen.
#include <gtest/gtest.h>

#include "desktop/OrvaneApp.h"
// Xlib last (OrvaneApp.h includes it).
#include "desktop/KeyRecorder.h"

namespace {

using namespace orvanetest;
using testdesktop::KeyRecorder;

constexpr auto kHintsTitle = "Orvane Hints";
// The second X screen as the suite's ctest entry makes it.
const QRect kSecondScreen(0, 0, 1024, 768);

class TwoXScreens : public OrvaneAppTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("ORVANE_TEST_DESKTOP_X_SCREENS"))
        << "run in a test desktop with a second X screen (ORVANE_TEST_DESKTOP_X_SCREENS)";
    ASSERT_NO_FATAL_FAILURE(OrvaneAppTest::SetUp());
  }

  // Runs `run` with the second X screen as the default one.
  template <class F>
  static auto onSecondScreen(F run) {
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", display + ".1");
    const auto result = run();
    qputenv("DISPLAY", display);
    return result;
  }

  // Opens a window on the second screen and gives it the focus.
  static void focusWindowOnSecondScreen(KeyRecorder& recorder) {
    ASSERT_TRUE(onSecondScreen([&] { return recorder.open(); }));
    ASSERT_TRUE(waitFor([&] {
      if (recorder.focused() && inputFocus() == recorder.window()) return true;
      onSecondScreen([&] { return xdotool({"windowactivate", QString::number(recorder.window())}); });
      return waitFor([&] { return recorder.focused() && inputFocus() == recorder.window(); }, 1s);
    }, 20s)) << "the window on the second screen did not get the focus";
  }
};

TEST_F(TwoXScreens, AWindowFocusedOnTheSecondScreenGetsNoneOfALeadersKeys) {
  const QString holdMarker = home.filePath("hold.txt");
  const QString tapMarker = home.filePath("tap.txt");
  addShellBinding("g", holdMarker);
  addShellBinding({"--leader-kind", "tap", "--leader-key", "k", "--leader-modifiers", "ctrl"}, "e", tapMarker);
  ASSERT_NO_FATAL_FAILURE(startApp());
  EXPECT_TRUE(waitFor([] { return onSecondScreen([] { return spaceIsGrabbed(); }); }))
      << "Space is not grabbed on the second screen";

  KeyRecorder recorder;
  ASSERT_NO_FATAL_FAILURE(focusWindowOnSecondScreen(recorder));

  xdotool({"sleep", "0.5", "keydown", "space", "sleep", "0.5", "key", "g", "keyup", "space"});
  EXPECT_TRUE(waitFor([&] { return lineCount(holdMarker) == 1; })) << "the hold binding did not run";
  xdotool({"sleep", "0.3", "key", "ctrl+k", "sleep", "0.2", "key", "e"});
  EXPECT_TRUE(waitFor([&] { return lineCount(tapMarker) == 1; })) << "the tap binding did not run";
  xdotool({"sleep", "0.3", "type", "hello"});
  EXPECT_TRUE(waitFor([&] { return recorder.text().endsWith("hello"); })) << recorder.text().toStdString();
  // Nothing but the text (Ctrl's own press and release aside) reached the window.
  EXPECT_EQ(recorder.text().toStdString(), "hello");
  for (const auto& key : recorder.received()) {
    EXPECT_FALSE(key.press && (key.state & ControlMask)) << "Ctrl+" << key.keycode << " reached the window";
  }
  EXPECT_EQ(lineCount(holdMarker), 1);
  EXPECT_EQ(lineCount(tapMarker), 1);
  EXPECT_TRUE(waitFor([] { return !anyKeyDown() && keyboardIsFree(); }));
}

// The hint window belongs to the screen of the focused window: a window of
// the second screen's root, there in full, and none on the first.
TEST_F(TwoXScreens, TheHintWindowOpensOnTheScreenOfTheFocusedWindow) {
  ASSERT_NO_FATAL_FAILURE(setPreferences({{"HintWindowDelayAfterSpaceKeyDown", 0}}));
  addShellBinding("g", home.filePath("ran.txt"), "Alpha Marker");
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_TRUE(waitFor([] { return onSecondScreen([] { return spaceIsGrabbed(); }); }));
  KeyRecorder recorder;
  ASSERT_NO_FATAL_FAILURE(focusWindowOnSecondScreen(recorder));

  const auto hintOn = [&](bool second) {
    const auto find = [&] { return viewableWindow(kHintsTitle, app.processId()); };
    return second ? onSecondScreen(find) : find();
  };
  xdotool({"sleep", "0.3", "keydown", "space"});
  const bool shown = waitFor([&] { return hintOn(true) || hintOn(false); }, 5s);
  const auto onSecond = hintOn(true);
  const bool onFirst = hintOn(false).has_value();
  xdotool({"keyup", "space"});
  ASSERT_TRUE(shown) << "holding Space showed no hint window";
  EXPECT_FALSE(onFirst) << "the hint window opened on the first screen";
  ASSERT_TRUE(onSecond.has_value()) << "the hint window is not on the second screen";
  EXPECT_TRUE(kSecondScreen.contains(onSecond->geometry));
  EXPECT_TRUE(waitFor([&] { return !hintOn(true) && !hintOn(false); }, 5s)) << "releasing Space left the hint window";
  EXPECT_TRUE(waitFor([] { return !anyKeyDown() && keyboardIsFree(); }));
}

}  // namespace
