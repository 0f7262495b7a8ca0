// The app's own keys wait while a lock key is held, at most a bound, and the
// reader is woken when that bound runs out.
#include <gtest/gtest.h>

#include "platform/linux/LockKeyWait.h"

namespace {

using platform::linux_x11::LockKeyWait;
using std::chrono::milliseconds;

const LockKeyWait::TimePoint t0{std::chrono::seconds(100)};

TEST(LockKeyWait, TheAppsKeysWaitForTheReleaseOfALockKeyHeldAsAPersonTapsIt) {
  LockKeyWait wait(milliseconds(1000));
  EXPECT_FALSE(wait.waits(false, t0));
  EXPECT_FALSE(wait.wakeAt());
  bool began = false;
  EXPECT_TRUE(wait.waits(true, t0, &began));
  EXPECT_TRUE(began) << "the reader keeps the time from now";
  EXPECT_EQ(wait.wakeAt(), t0 + milliseconds(1000));
  EXPECT_TRUE(wait.waits(true, t0 + milliseconds(100), &began));
  EXPECT_FALSE(began) << "the same hold";
  EXPECT_FALSE(wait.ranOut(t0 + milliseconds(100)));
  // Let go: the keys go on at once, and the next hold waits afresh.
  EXPECT_FALSE(wait.waits(false, t0 + milliseconds(120)));
  EXPECT_FALSE(wait.wakeAt());
  EXPECT_FALSE(wait.ranOut(t0 + milliseconds(5000)));
  EXPECT_TRUE(wait.waits(true, t0 + milliseconds(5000), &began));
  EXPECT_TRUE(began);
  EXPECT_EQ(wait.wakeAt(), t0 + milliseconds(6000));
}

TEST(LockKeyWait, ALockKeyHeldForGoodStopsTheKeysNoLongerThanTheBound) {
  LockKeyWait wait(milliseconds(1000));
  ASSERT_TRUE(wait.waits(true, t0));
  EXPECT_TRUE(wait.waits(true, t0 + milliseconds(999)));
  // The reader, woken at the bound, says once that the wait is over.
  EXPECT_FALSE(wait.ranOut(t0 + milliseconds(999)));
  EXPECT_TRUE(wait.ranOut(t0 + milliseconds(1000)));
  EXPECT_FALSE(wait.ranOut(t0 + milliseconds(1001)));
  EXPECT_FALSE(wait.wakeAt()) << "nothing more to wake for";
  EXPECT_FALSE(wait.waits(true, t0 + milliseconds(1000)));
  EXPECT_FALSE(wait.waits(true, t0 + milliseconds(60'000))) << "still held: the keys go on";
  // Let go at last: the next hold is waited for, and its end told, afresh.
  EXPECT_FALSE(wait.waits(false, t0 + milliseconds(61'000)));
  EXPECT_TRUE(wait.waits(true, t0 + milliseconds(62'000)));
  EXPECT_EQ(wait.wakeAt(), t0 + milliseconds(63'000));
  EXPECT_TRUE(wait.ranOut(t0 + milliseconds(63'000)));
}

}  // namespace
