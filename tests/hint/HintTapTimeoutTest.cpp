// The countdown the panel shows for a tap leader's idle timeout, and the hold
// of that timeout while the pointer rests on the panel.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "hint/HintTapTimeout.h"

namespace {

using Emphasis = HintTapTimeoutPresentation::Emphasis;

// A fixed UTC instant keeps the progress figures below independent of the wall clock and the local
// time zone.
const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());

// The end is derived from the duration in whole milliseconds, so countdown(1, 5) ends 5000 ms
// after kStart and a duration of 0 ends where it starts.
HintTapTimeoutCountdown countdown(qint64 generation, double duration) {
  return {generation, kStart, kStart.addMSecs(static_cast<qint64>(duration * 1000)), duration};
}

// The tracker reports through the first callback and asks the other two for the search mode and
// the pointer, so a test steers it by flipping the flags between calls. The lambdas reach the
// fixture through this; the flags and the vector are declared before the tracker so that they
// exist before it and outlive it.
struct TrackerFixture : ::testing::Test {
  bool pointerOver = false;
  bool searchMode = false;
  std::vector<std::optional<HintTapTimeoutPresentation>> presented;
  HintTapTimeoutTracker tracker{{[this](auto p) { presented.push_back(p); }, [this] { return searchMode; },
                                 [this] { return pointerOver; }}};
  int timeoutRuns = 0;
  std::function<void()> timeout = [this] { ++timeoutRuns; };
  // Needs at least one earlier presentation, since back() on an empty vector is undefined.
  std::optional<HintTapTimeoutPresentation> shown() const { return presented.back(); }
};

}  // namespace

// The times in the remarks only tell the story: the test calls the tracker directly and moves no
// clock.
TEST_F(TrackerFixture, HeldWhileHoveredAndRunOnceOnExit) {
  tracker.noteTapLeaderTimeoutScheduled(countdown(1, 5));
  EXPECT_EQ(shown()->emphasis, Emphasis::normal);
  tracker.mouseEntered();  // after 2 s
  EXPECT_EQ(shown()->emphasis, Emphasis::subdued);
  pointerOver = true;
  EXPECT_TRUE(tracker.deferTapLeaderTimeoutIfHovered(1, timeout));  // at 5 s
  EXPECT_TRUE(shown()->isExpired);
  EXPECT_EQ(timeoutRuns, 0);
  tracker.mouseExited();  // at 9 s
  EXPECT_EQ(timeoutRuns, 1);
  // The held callback is used up by the first exit, so neither a second exit nor a direct request
  // may run it again.
  tracker.mouseExited();
  EXPECT_FALSE(tracker.runDeferredTapLeaderTimeoutIfNeeded());
  EXPECT_EQ(timeoutRuns, 1);
}

// Each refusal lacks a different condition: first the countdown, then the pointer, then the
// matching generation (1 asked for while 2 is current).
TEST_F(TrackerFixture, NotHeldUnlessHoveredForTheCurrentGeneration) {
  EXPECT_FALSE(tracker.deferTapLeaderTimeoutIfHovered(1, timeout));  // no countdown, panel hidden
  tracker.noteTapLeaderTimeoutScheduled(countdown(2, 5));
  EXPECT_FALSE(tracker.deferTapLeaderTimeoutIfHovered(2, timeout));  // pointer elsewhere
  pointerOver = true;
  EXPECT_FALSE(tracker.deferTapLeaderTimeoutIfHovered(1, timeout));  // stale generation
  EXPECT_FALSE(tracker.holdsTimeout());
  // Leaving with nothing held only returns the emphasis to normal.
  tracker.mouseExited();
  EXPECT_EQ(shown()->emphasis, Emphasis::normal);
  EXPECT_EQ(timeoutRuns, 0);
}

TEST_F(TrackerFixture, NewGenerationDiscardsAHeldTimeout) {
  pointerOver = true;
  tracker.noteTapLeaderTimeoutScheduled(countdown(1, 5));
  // Held without any mouseEntered call: the pointer callback alone decides here.
  ASSERT_TRUE(tracker.deferTapLeaderTimeoutIfHovered(1, timeout));
  // The held callback belongs to generation 1. If it survived this call, leaving the panel would
  // run the timeout of a countdown already replaced.
  tracker.noteTapLeaderTimeoutScheduled(countdown(2, 5));
  EXPECT_FALSE(shown()->isExpired);
  EXPECT_FALSE(tracker.holdsTimeout());
  tracker.mouseExited();
  EXPECT_EQ(timeoutRuns, 0);
}

TEST_F(TrackerFixture, ClearingAndSearchModeDropEverything) {
  pointerOver = true;
  tracker.noteTapLeaderTimeoutScheduled(countdown(1, 5));
  tracker.mouseEntered();
  ASSERT_TRUE(tracker.deferTapLeaderTimeoutIfHovered(1, timeout));
  tracker.clearTapLeaderTimeoutPresentation();  // closing the panel
  EXPECT_EQ(shown(), std::nullopt);
  EXPECT_EQ(tracker.state(), HintTapTimeoutPresentationState{});
  // The pointer leaves after the clear, and the count stays at 0 because the held callback went
  // with the rest of the state.
  tracker.mouseExited();
  EXPECT_EQ(timeoutRuns, 0);

  tracker.mouseEntered();
  searchMode = true;
  // In search mode a newly scheduled countdown is not shown at all, and the state ends up equal to
  // a default one.
  tracker.noteTapLeaderTimeoutScheduled(countdown(3, 5));
  EXPECT_EQ(shown(), std::nullopt);
  EXPECT_EQ(tracker.state(), HintTapTimeoutPresentationState{});
}

// Progress is the share of time left, kept within 0 and 1: 1 s into 2 s gives 0.5, 3 s in would
// give -0.5 and becomes 0, 1 s before the start would give 1.5 and becomes 1. The normal list
// opacities fit 0.55 + 0.45 * progress, so 0.5 gives 0.775, while a subdued countdown leaves the
// list at 1. The zero duration row guards the division.
TEST(HintCountdownLookTest, ProgressAndOpacities) {
  struct Case {
    double duration;
    double secondsIn;
    Emphasis emphasis;
    double progress;
    double listOpacity;
  };
  const Case cases[] = {
      {2, 1, Emphasis::normal, 0.5, 0.775},
      {2, 1, Emphasis::subdued, 0.5, 1},
      {0, 0, Emphasis::normal, 0, 0.55},
      {2, 3, Emphasis::normal, 0, 0.55},    // past the end: never negative
      {2, -1, Emphasis::normal, 1, 1},      // end further away than the duration
  };
  for (const Case& c : cases) {
    HintTapTimeoutPresentation presentation{countdown(1, c.duration), c.emphasis, false};
    const double progress = presentation.progress(kStart.addMSecs(static_cast<qint64>(c.secondsIn * 1000)));
    EXPECT_DOUBLE_EQ(progress, c.progress);
    EXPECT_DOUBLE_EQ(HintCountdownLook::listOpacity(presentation, progress), c.listOpacity);
  }
  EXPECT_DOUBLE_EQ(HintCountdownLook::listOpacity(std::nullopt, 0), 1);
  EXPECT_DOUBLE_EQ(HintCountdownLook::barOpacity(Emphasis::normal), 0.4);
  EXPECT_DOUBLE_EQ(HintCountdownLook::barOpacity(Emphasis::subdued), 0.18);
  EXPECT_FALSE(HintCountdownLook::isTicking(std::nullopt));
  // Differs from the next case only in the expired flag, which alone stops the ticking.
  EXPECT_FALSE(HintCountdownLook::isTicking(HintTapTimeoutPresentation{countdown(1, 2), Emphasis::normal, true}));
  EXPECT_TRUE(HintCountdownLook::isTicking(HintTapTimeoutPresentation{countdown(1, 2), Emphasis::normal, false}));
}
