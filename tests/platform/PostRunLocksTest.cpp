// A run of the tap's posts sets the locks and the layout group each press
// needs, and gives the user theirs back after it.
#include <gtest/gtest.h>

#include "platform/linux/PostRunLocks.h"

namespace {

using platform::linux_x11::PostRunLocks;
using State = PostRunLocks::State;
using Change = PostRunLocks::Change;

// The usual core bits: Shift, Lock (Caps), Mod2 (Num Lock), Mod5 (a locked level).
constexpr unsigned kShift = 1u << 0, kCaps = 1u << 1, kNum = 1u << 4, kLevel = 1u << 7;
constexpr unsigned kLockMods = kShift | kCaps | kNum | kLevel;
constexpr unsigned kTypingLocks = kShift | kCaps | kLevel;

PostRunLocks runFrom(const State& user, unsigned groups = 1) {
  return PostRunLocks(user, kLockMods, kTypingLocks, groups);
}

TEST(PostRunLocks, TheAppsOwnKeysGoOutWithoutTheLocksThatChangeWhatTheyTypeAndTheUsersComeBack) {
  for (const unsigned userLocks : {kCaps, kShift, kLevel, kCaps | kNum, kCaps | kShift | kNum}) {
    SCOPED_TRACE(userLocks);
    PostRunLocks run = runFrom({userLocks, 0, 0});
    // Num Lock stays: it changes only the keypad, which the app's keys do not use.
    EXPECT_EQ(run.beforeKey(true, true, std::nullopt, std::nullopt), (Change{userLocks & kNum, std::nullopt}));
    EXPECT_EQ(run.beforeKey(true, false, std::nullopt, std::nullopt), Change{}) << "a release sets nothing";
    EXPECT_EQ(run.beforeKey(true, true, std::nullopt, std::nullopt), Change{}) << "already set";
    ASSERT_TRUE(run.changedAny());
    EXPECT_EQ(run.afterRun({userLocks & kNum, 0, 0}), (Change{userLocks, std::nullopt}));
  }
  PostRunLocks run = runFrom({kNum, 0, 0});
  EXPECT_EQ(run.beforeKey(true, true, std::nullopt, std::nullopt), Change{});
  EXPECT_FALSE(run.changedAny()) << "nothing to put back";
}

TEST(PostRunLocks, AKeyOfTheUsersGoesOutUnderTheLocksItWasTypedWith) {
  // Caps Lock went on after a letter was typed and before the engine passed it.
  PostRunLocks run = runFrom({kCaps | kNum, 0, 0});
  EXPECT_EQ(run.beforeKey(false, true, kNum, std::nullopt), (Change{kNum, std::nullopt}));
  EXPECT_EQ(run.beforeKey(false, true, kCaps | kNum, std::nullopt), (Change{kCaps | kNum, std::nullopt}));
  EXPECT_EQ(run.beforeKey(false, true, std::nullopt, std::nullopt), Change{}) << "typed with no record: as they are";
  EXPECT_FALSE(run.changedAny());
  // Bits beyond the locks followed are not the run's.
  EXPECT_EQ(run.beforeKey(false, true, kNum | (1u << 3), std::nullopt), (Change{kNum, std::nullopt}));
}

TEST(PostRunLocks, ALockKeyOfTheUsersTurnsTheLockAsItGoesOutAndTheUserKeepsIt) {
  // Typed, Caps Lock turned the lock at once; the engine passed it later, and
  // its post turns it again from the locks it was typed under.
  PostRunLocks run = runFrom({kCaps, 0, 0});
  EXPECT_EQ(run.beforeKey(false, true, 0, std::nullopt), (Change{0u, std::nullopt}));
  run.turned({0, 0, 0}, {kCaps, 0, 0});
  EXPECT_FALSE(run.changedAny()) << "the lock is as the user left it";
  EXPECT_EQ(run.afterRun({kCaps, 0, 0}), Change{});
}

TEST(PostRunLocks, ALockOrGroupAKeyboardTurnedDuringTheRunStaysTurned) {
  // Num Lock pressed on a keyboard while the app's keys went out with Caps off.
  PostRunLocks run = runFrom({kCaps, 0, 0}, 2);
  run.beforeKey(true, true, std::nullopt, 1);
  EXPECT_EQ(run.afterRun({kNum, 1, 1}), (Change{kCaps | kNum, 0u}));
  // The group switched on a keyboard meanwhile: not the run's to put back.
  EXPECT_EQ(run.afterRun({0, 0, 0}), (Change{kCaps, std::nullopt}));
}

TEST(PostRunLocks, APressGoesOutInItsGroupWithTheGroupTheUserHoldsAdded) {
  struct Case {
    unsigned groups;
    State user;
    unsigned wanted;
    std::optional<unsigned> lockedGroup;
  };
  const Case cases[] = {
      {2, {0, 1, 1}, 0, 0u},           // locked in the second layout
      {2, {0, 1, 1}, 1, std::nullopt},  // already there
      {2, {0, 1, 0}, 0, 1u},           // the second held (a group shift key): locking 1 adds to it, back to 0
      {3, {0, 2, 1}, 0, 2u},           // held +1 over locked 1
      {3, {0, 0, 0}, 4, 1u},           // a group beyond the keymap's wraps
      {1, {0, 0, 0}, 1, std::nullopt},  // one layout: nothing to switch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.groups << " groups, user " << c.user.group << "/" << c.user.lockedGroup
                                    << ", wanted " << c.wanted);
    PostRunLocks run = runFrom(c.user, c.groups);
    EXPECT_EQ(run.beforeKey(false, false, std::nullopt, c.wanted), Change{}) << "a release keeps the group";
    EXPECT_EQ(run.beforeKey(false, true, std::nullopt, c.wanted), (Change{std::nullopt, c.lockedGroup}));
    if (!c.lockedGroup) continue;
    EXPECT_EQ(run.afterRun({0, c.wanted % c.groups, *c.lockedGroup}), (Change{std::nullopt, c.user.lockedGroup}));
  }
}

TEST(PostRunLocks, ALayoutSwitchOfTheUsersGoesOutAsTypedAndStaysTheirs) {
  // Alt+Shift typed under a group toggle: it switched the group at once, and
  // its post switches it again from the group it was typed in.
  PostRunLocks run = runFrom({0, 1, 1}, 2);
  EXPECT_EQ(run.beforeKey(false, true, std::nullopt, 0), (Change{std::nullopt, 0u}));
  run.turned({0, 0, 0}, {0, 1, 1});
  EXPECT_FALSE(run.changedAny());
  // A key the run posts after it that was typed in the first group goes out there, and the switch is put back.
  EXPECT_EQ(run.beforeKey(false, true, std::nullopt, 0), (Change{std::nullopt, 0u}));
  EXPECT_EQ(run.afterRun({0, 0, 0}), (Change{std::nullopt, 1u}));
}

}  // namespace
