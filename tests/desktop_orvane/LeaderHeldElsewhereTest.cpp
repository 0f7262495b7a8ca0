// Another program holds the leader key for a while as orvane starts (a
// dialog, a game, another launcher being closed): once it lets go, the
// leader works, without the person touching the bindings or restarting.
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

}  // namespace
