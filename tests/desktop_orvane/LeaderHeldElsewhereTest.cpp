// Another program holds the leader key for a while as orvane starts (a
// dialog, a game, another launcher being closed, a shortcut daemon): once it
// lets go, the leader works, without the person touching the bindings or
// restarting; until then it is that program's.
#include <gtest/gtest.h>

#include "desktop/OrvaneApp.h"
#include "desktop/PassiveGrab.h"

namespace {

using namespace orvanetest;

class LeaderHeldElsewhere : public OrvaneAppTest {};

TEST_F(LeaderHeldElsewhere, SpaceAnotherProgramHeldAtStartLeadsOnceItIsLetGo) {
  const QString ran = home.filePath("ran.txt");
  addShellBinding("k", ran);
  // A second leader, free: once it is armed the app has asked for Space too.
  addShellBinding({"--leader-kind", "tap", "--leader-key", "l", "--leader-modifiers", "alt"}, "k", ran);
  testdesktop::PassiveGrab other("space", LockMask);  // Space with Caps Lock on
  ASSERT_TRUE(other.held());

  ASSERT_NO_FATAL_FAILURE(startApp({}, false));
  ASSERT_TRUE(waitFor([] { return keyIsGrabbed("l", Mod1Mask); }, 60s)) << "the app never armed Alt+L";
  // Space with no lock on is not taken behind the other program's back either.
  EXPECT_TRUE(waitFor([] { return !spaceIsGrabbed(); })) << "part of Space stayed grabbed";

  other.release();
  ASSERT_TRUE(waitFor([] { return spaceIsGrabbed(); })) << "the app did not take Space once it was free";
  holdSpaceAndType("k", testdesktop::kSpaceHold, Keyboard::user);
  EXPECT_TRUE(waitFor([&] { return lineCount(ran) == 1; })) << "holding Space did not run the binding";
}

// A shortcut daemon or the window manager holds a leader combination by a
// core grab before the app starts: the combination stays that program's,
// and the app takes it once the program lets it go.
TEST_F(LeaderHeldElsewhere, CombinationAnotherProgramHoldsByACoreGrabStaysItsUntilLetGo) {
  const QString ran = home.filePath("ran.txt");
  addShellBinding({"--leader-kind", "tap", "--leader-key", "k", "--leader-modifiers", "ctrl"}, "j", ran);
  // A second leader, free: once it is armed the app has asked for Ctrl+K too.
  addShellBinding({"--leader-kind", "tap", "--leader-key", "l", "--leader-modifiers", "alt"}, "j", ran);
  testdesktop::CoreGrab other("k", ControlMask);
  ASSERT_TRUE(other.held());

  ASSERT_NO_FATAL_FAILURE(startApp({}, false));
  ASSERT_TRUE(waitFor([] { return keyIsGrabbed("l", Mod1Mask); }, 60s)) << "the app never armed Alt+L";
  EXPECT_FALSE(keyIsGrabbed("k", ControlMask)) << "the app took Ctrl+K from the program holding it";
  xdotool({"key", "ctrl+k"});
  EXPECT_TRUE(waitFor([&] { return other.presses() == 1; })) << "the program holding Ctrl+K did not get it";

  other.release();
  ASSERT_TRUE(waitFor([] { return keyIsGrabbed("k", ControlMask); })) << "the app did not take Ctrl+K once it was free";
  xdotool({"key", "ctrl+k", "sleep", "0.2", "key", "j"});
  EXPECT_TRUE(waitFor([&] { return lineCount(ran) == 1; })) << "Ctrl+K did not lead once it was the app's";
}

}  // namespace
