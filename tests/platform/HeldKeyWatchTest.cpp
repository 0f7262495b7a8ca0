// The bound on keys the event tap holds for the engine, with the time passed
// in: when the keyboard must be let go, and what the tap may grab after.
#include <gtest/gtest.h>

#include "platform/linux/HeldKeyWatch.h"

namespace {

using platform::linux_x11::HeldKeyWatch;
using namespace std::chrono_literals;

const HeldKeyWatch::TimePoint t0{};

// Typing every 3 ms into an engine that answers the oldest key every 100 ms:
// it makes progress all the while, yet the keyboard is let go once the
// oldest key still waiting has waited the bound (key 5, taken at 15 ms).
TEST(HeldKeyWatch, AnEngineAnsweringNowAndThenBehindAGrowingQueueCannotKeepTheKeyboard) {
  HeldKeyWatch watch(500ms);
  std::vector<std::uint64_t> waiting;
  std::optional<std::chrono::milliseconds> letGoAfter;
  for (auto now = 0ms; now <= 3000ms && !letGoAfter; now += 1ms) {
    if (now % 3ms == 0ms) waiting.push_back(watch.taken(t0 + now));
    if (now % 100ms == 0ms && now > 0ms) {
      watch.answered(waiting.front());
      waiting.erase(waiting.begin());
    }
    if (watch.mustLetGo(t0 + now)) letGoAfter = now;
  }
  ASSERT_TRUE(letGoAfter.has_value()) << "the keyboard was never let go";
  EXPECT_EQ(*letGoAfter, 515ms);
}

TEST(HeldKeyWatch, TheBoundCountsFromTheOldestKeyStillWaiting) {
  HeldKeyWatch watch(500ms);
  EXPECT_FALSE(watch.letGoAt()) << "no key waits: nothing to bound";
  const auto first = watch.taken(t0);
  const auto second = watch.taken(t0 + 200ms);
  EXPECT_EQ(watch.letGoAt(), t0 + 500ms);
  EXPECT_FALSE(watch.mustLetGo(t0 + 499ms));
  EXPECT_TRUE(watch.mustLetGo(t0 + 500ms));
  // Answering a later key does not move the bound; answering the oldest does.
  watch.answered(second);
  EXPECT_EQ(watch.letGoAt(), t0 + 500ms);
  const auto third = watch.taken(t0 + 300ms);
  watch.answered(first);
  EXPECT_EQ(watch.letGoAt(), t0 + 800ms);
  watch.answered(third);
  EXPECT_FALSE(watch.letGoAt()) << "every key answered";
  EXPECT_FALSE(watch.mustLetGo(t0 + 10s));
  EXPECT_TRUE(watch.mayGrab());
}

// The let-go hands on every key still waiting, oldest first; no grab is taken
// again until the engine has caught up, even when a key slips into a grab
// that was still in place (it waits, and is bounded, like any other).
TEST(HeldKeyWatch, LettingGoHandsOnTheWaitingKeysAndGrabsNothingUntilTheEngineCaughtUp) {
  HeldKeyWatch watch(500ms);
  const auto a = watch.taken(t0);
  const auto b = watch.taken(t0 + 1ms);
  const auto c = watch.taken(t0 + 2ms);
  watch.answered(b);
  ASSERT_TRUE(watch.mustLetGo(t0 + 500ms));
  EXPECT_EQ(watch.letGo(), (std::vector<std::uint64_t>{a, c}));
  EXPECT_FALSE(watch.isWaiting(a));
  EXPECT_FALSE(watch.anyWaiting());
  EXPECT_FALSE(watch.mayGrab());
  watch.answered(a);  // the answer that came too late changes nothing
  EXPECT_FALSE(watch.mayGrab());

  const auto late = watch.taken(t0 + 600ms);
  EXPECT_EQ(watch.letGoAt(), t0 + 1100ms);
  EXPECT_EQ(watch.letGo(), std::vector<std::uint64_t>{late});
  watch.caughtUp();
  EXPECT_TRUE(watch.mayGrab());
  EXPECT_FALSE(watch.letGoAt());

  watch.taken(t0 + 2s);
  watch.reset();
  EXPECT_FALSE(watch.anyWaiting());
  EXPECT_TRUE(watch.mayGrab());
}

}  // namespace
