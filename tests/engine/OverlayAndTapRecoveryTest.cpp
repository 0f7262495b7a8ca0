/*
 * Exercises the detection of floating windows that belong to disabled applications, and the gate
 * that limits reports of a repeatedly interrupted keyboard grab. The decision tests feed
 * front-to-back window lists to pure functions, while the cache tests run the same detection
 * behind configuration, debounce and delay. Simulated windows, workspace and clock are shared
 * between the cache and each fixture test, so time and window reads are fully controlled. The
 * trigger tests check which key events of which binding rows call for a refresh. The gate tests
 * pass their timestamps in directly and need no clock.
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/Clock.h"
#include "engine/DisabledApplicationOverlay.h"
#include "engine/TapDisabledReportGate.h"
#include "platform/sim/SimPlatform.h"

using DisabledApplicationOverlayDetector::Decision;
using DisabledApplicationOverlayDetector::Window;
using platform::sim::SimWindowList;

namespace {

// The ids must stay distinct, because the scan treats them differently: kSelf and kFront are
// passed in as arguments, kDisabled is the one id the predicate accepts, and kOther is none of
// these and yields "owner app is not disabled".
constexpr qint64 kSelf = 1;
constexpr qint64 kFront = 100;
constexpr qint64 kDisabled = 200;
constexpr qint64 kOther = 300;

Window window(qint64 pid, int layer, bool onscreen = true) { return Window{pid, layer, onscreen, std::nullopt}; }

// Folds each decision into one string, with " *" appended when it counts as an overlay. Comparing
// the vectors then checks reason, verdict, order and number of decisions together.
std::vector<QString> reasons(const std::vector<Window>& windows) {
  std::vector<QString> out;
  for (const Decision& d : DisabledApplicationOverlayDetector::decisions(
           windows, kSelf, kFront, [](qint64 pid) { return pid == kDisabled; })) {
    out.push_back(d.reason + (d.isOverlay ? " *" : ""));
  }
  return out;
}

}  // namespace

// Lists run front to back, and a regular window ends the search for overlays, although windows
// behind it still get a reason. In the last case layers 3 and 2 are passed over and the disabled
// window at layer 1 is found; in the third, the frontmost app's window at layer 0 ends the search,
// so the disabled window at layer 3 does not count.
TEST(OverlayDecisions, FrontToBackRules) {
  struct Case {
    const char* name;
    std::vector<Window> windows;
    std::vector<QString> expected;
  } cases[] = {
      {"floating panel of a disabled app in front",
       {window(kDisabled, 3), window(kFront, 0)},
       {"disabled owner and layer > 0 *", "frontmost app"}},
      {"disabled app's normal window in front hides what is behind",
       {window(kDisabled, 0), window(kDisabled, 3)},
       {"disabled owner but not likely overlay", "behind the topmost regular window"}},
      {"floating disabled window behind the frontmost app's window",
       {window(kFront, 0), window(kDisabled, 3)},
       {"frontmost app", "behind the topmost regular window"}},
      {"own hint window and offscreen windows never stop the scan",
       {window(kSelf, 0), window(kOther, 0, false), window(kDisabled, 8)},
       {"self", "offscreen", "disabled owner and layer > 0 *"}},
      {"a floating window of the frontmost app does not end the scan",
       {window(kFront, 3), window(kOther, 2), window(kDisabled, 1)},
       {"frontmost app", "owner app is not disabled", "disabled owner and layer > 0 *"}},
  };
  for (const Case& c : cases) EXPECT_EQ(reasons(c.windows), c.expected) << c.name;
}

TEST(OverlayDecisions, WindowsThatNameNoProcessAreLeftOut) {
  // A window without an owner in front must not end the scan as a regular window would.
  SimWindowList list;
  platform::WindowInfo ownerless = SimWindowList::window(0, 0);
  // An id of 0 would still be an owner; only the reset makes it absent. The window has layer 0 and
  // stands in front, so counting it as regular would hide the disabled window behind it and turn
  // the result false.
  ownerless.ownerPID.reset();
  list.setWindows(std::vector<platform::WindowInfo>{ownerless, SimWindowList::window(kDisabled, 3)});
  EXPECT_TRUE(DisabledApplicationOverlayDetector::hasDisabledOverlay(list, kSelf, kFront,
                                                                     [](qint64 pid) { return pid == kDisabled; }));
  const QRectF bounds(1, 2, 3, 4);
  // The conversion yields an optional, hence the ASSERT before its members are read. Layer,
  // visibility and bounds must come through unchanged.
  platform::WindowInfo entry = SimWindowList::window(12, 3);
  entry.bounds = bounds;
  const auto w = Window::fromWindowInfo(entry);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->layer, 3);
  EXPECT_TRUE(w->isOnscreen);
  EXPECT_EQ(w->bounds, bounds);
}

// The cache keeps the same shared objects the tests hold, so changing the windows or advancing the
// clock in a test reaches it directly. SetUp runs after the cache is constructed, so the cache
// exists before the lists are filled, and it is each test's configure call that starts the work.
class OverlayCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The disabled app's panel at layer 3 lies in front of the other app's regular window, so an
    // overlay is found as soon as the panel's application path is configured as disabled.
    windows->setWindows(std::vector<platform::WindowInfo>{SimWindowList::window(kDisabled, 3), SimWindowList::window(kFront, 0)});
    // Configuration names applications by path while windows name them by process id; the running
    // list holds both and links the two.
    workspace->setRunning({{"/usr/share/applications/disabled.desktop", "disabled", "Disabled", kDisabled},
                           {"/usr/share/applications/front.desktop", "front", "Front", kFront}});
  }
  platform::ApplicationInfo frontApp{"/usr/share/applications/front.desktop", "front", "Front", kFront};
  std::shared_ptr<SimWindowList> windows = std::make_shared<SimWindowList>();
  std::shared_ptr<platform::sim::SimWorkspace> workspace = std::make_shared<platform::sim::SimWorkspace>();
  // One manual clock fills two constructor arguments, so a single advance moves time both for the
  // debounce and for delayed requests. It starts at 50.0 and stands still otherwise.
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>(50.0);
  // Must stay the last member: members are initialized in declaration order, and this initializer
  // uses the windows, workspace and clock above.
  DisabledApplicationOverlayCache cache{windows, workspace, clock, clock, kSelf};
};

TEST_F(OverlayCacheTest, ConfiguringWithDisabledPathsReadsTheWindowListAtOnce) {
  cache.configure(true, {"/usr/share/applications/disabled.desktop"}, frontApp);
  // The cached answer and the read count are checked only after this wait, once the refresh that
  // configure started has finished.
  cache.waitUntilIdle();
  EXPECT_TRUE(cache.cachedHasDisabledOverlay());
  EXPECT_EQ(windows->readCount(), 1);
  // Switching the feature off must also drop the earlier true answer, without needing a new read
  // to do so.
  cache.configure(false, {"/usr/share/applications/disabled.desktop"}, frontApp);
  cache.waitUntilIdle();
  EXPECT_FALSE(cache.cachedHasDisabledOverlay());
  cache.configure(true, {}, frontApp);
  // Debounce and delay are both 0 here, so neither can be what holds the read back; the empty path
  // set alone does.
  cache.requestRefresh(0, 0);
  cache.waitUntilIdle();
  EXPECT_FALSE(cache.cachedHasDisabledOverlay());
  EXPECT_EQ(windows->readCount(), 1);  // off or no paths: no window-list read
}

// The floating window is the same as in the other cache tests, so only the path that is not its
// owner's makes the answer false.
TEST_F(OverlayCacheTest, NonDisabledOwnerIsNoOverlay) {
  cache.configure(true, {"/usr/share/applications/elsewhere.desktop"}, frontApp);
  cache.waitUntilIdle();
  EXPECT_FALSE(cache.cachedHasDisabledOverlay());
}

// Times traced: the first read is at 50.0, the request at 50.1 is too early for a gap of 0.15, and
// the one at 50.2 reads. The delayed request made then falls due at 50.35.
TEST_F(OverlayCacheTest, DebounceLimitsWindowListReads) {
  cache.configure(true, {"/usr/share/applications/disabled.desktop"}, frontApp);
  cache.waitUntilIdle();
  ASSERT_EQ(windows->readCount(), 1);
  clock->advance(0.1);
  cache.requestRefresh(0.15, 0);  // 0.1 s after the last read: skipped
  cache.waitUntilIdle();
  EXPECT_EQ(windows->readCount(), 1);
  clock->advance(0.1);
  cache.requestRefresh(0.15, 0);  // 0.2 s: read again
  cache.waitUntilIdle();
  EXPECT_EQ(windows->readCount(), 2);
  cache.requestRefresh(0, 0.15);  // a delayed request runs only when its time comes
  // Returns although the delayed request is still pending, so being idle does not include requests
  // whose time has not come.
  cache.waitUntilIdle();
  EXPECT_EQ(windows->readCount(), 2);
  clock->advance(0.15);
  cache.waitUntilIdle();
  EXPECT_EQ(windows->readCount(), 3);
}

TEST(OverlayRefreshTriggers, LeaderKeysOfApplicableRowsOnly) {
  // Each row below copies this one and changes what it tests. The disabled row and the row without
  // keys have leader codes of their own, 48 and 50, so that either would show up if it were let
  // through.
  FlatKeysAndActionRow hold;
  hold.keys = {38};
  hold.leaderKey = LeaderKey::hold(49, true);
  FlatKeysAndActionRow combo = hold;
  combo.leaderKey = LeaderKey::tap(HotKey::combo(49, 256));
  FlatKeysAndActionRow single = hold;
  single.leaderKey = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option));
  FlatKeysAndActionRow disabled = hold;
  disabled.enabled = false;
  disabled.leaderKey = LeaderKey::hold(48, true);
  FlatKeysAndActionRow noKeys = hold;
  noKeys.keys.clear();
  noKeys.leaderKey = LeaderKey::hold(50, true);
  const auto triggers =
      DisabledApplicationOverlayRefreshTriggers::active({hold, combo, single, disabled, noKeys}, std::nullopt);
  // Comparing the whole set also rules out code 50 of the row without keys, which has no key-down
  // check below.
  EXPECT_EQ(triggers.holdLeaderKeyCodes, std::set<int>{49});
  EXPECT_TRUE(triggers.shouldRefreshOnKeyDown(49, 0));
  EXPECT_TRUE(triggers.shouldRefreshOnKeyDown(49, 256));  // the combo leader
  // Neither leader on key 49 accepts 512: the hold leader matched with 0 and the combination with
  // 256.
  EXPECT_FALSE(triggers.shouldRefreshOnKeyDown(49, 512));
  EXPECT_FALSE(triggers.shouldRefreshOnKeyDown(48, 0));
  EXPECT_TRUE(triggers.shouldRefreshOnFlagsChanged(61, {SingleTapModifier::option}));  // right option down
  EXPECT_FALSE(triggers.shouldRefreshOnFlagsChanged(61, {}));                           // released
  // Option being down is not enough: here key 55 changed and option and command are held together,
  // which is no single press of option.
  EXPECT_FALSE(triggers.shouldRefreshOnFlagsChanged(55, {SingleTapModifier::option, SingleTapModifier::command}));
}

TEST(TapDisabledReportGate, ReportsThreeWithinTheWindowAtMostOncePerCooldown) {
  // Three disables within 10 s make a report, and the next report must wait 60 s. Disables
  // recorded during that wait still enter the history.
  TapDisabledReportGate gate;
  using R = TapDisabledReportGate::Reason;
  EXPECT_FALSE(gate.record(R::timeout, 0).has_value());
  EXPECT_FALSE(gate.record(R::timeout, 1).has_value());
  const auto report = gate.record(R::userInput, 2);
  ASSERT_TRUE(report.has_value());
  // The report carries the reason of the disable that completed the count, not that of the two
  // timeouts before it.
  EXPECT_EQ(*report, (TapDisabledReportGate::Report{"userInput", 3, 10.0}));
  EXPECT_FALSE(gate.record(R::timeout, 7).has_value());  // cooldown, though four in the window
  EXPECT_EQ(gate.history.size(), 4u);
  // 60 s after the report, with three in the window again: reported.
  gate.record(R::timeout, 60);
  gate.record(R::timeout, 61);
  // The last report was at 2, so exactly 60 s is enough. The count is 3 and not 7 because the
  // disables at 0, 1, 2 and 7 have left the window.
  EXPECT_EQ(gate.record(R::timeout, 62)->count, 3);
}

TEST(TapDisabledReportGate, OldDisablesLeaveTheWindow) {
  TapDisabledReportGate gate;
  using R = TapDisabledReportGate::Reason;
  gate.record(R::timeout, 0);
  // At 11 the disable from 0 is 11 s old and drops out, so the call at 12 finds only two in the
  // window.
  EXPECT_FALSE(gate.record(R::timeout, 11).has_value());
  EXPECT_FALSE(gate.record(R::timeout, 12).has_value());
  // Exactly ten seconds old still counts.
  TapDisabledReportGate edge;
  edge.record(R::timeout, 0);
  edge.record(R::timeout, 5);
  EXPECT_TRUE(edge.record(R::timeout, 10).has_value());
  // The window length is printed with a decimal even when it is whole: 10.0, not 10.
  EXPECT_EQ((TapDisabledRuntimeError{"timeout", 3, 10.0}.description()),
            "The X server repeatedly interrupted the keyboard grab. reason=timeout, count=3, window=10.0");
  EXPECT_EQ((TapDisabledRuntimeError{"userInput", 4, 2.5}.description()),
            "The X server repeatedly interrupted the keyboard grab. reason=userInput, count=4, window=2.5");
}

// An unknown frontmost application counts as not listed: a scope of the "only" kind then refuses
// the row and one of the "all but" kind admits it.
TEST(OverlayRefreshTriggers, ApplicationScopesFollowTheFrontmostApplication) {
  const QString editor = "/usr/share/applications/editor.desktop";
  struct Case {
    const char* name;
    ApplicationScope scope;
    std::optional<QString> frontmost;
    bool counts;
  } cases[] = {
      {"only, frontmost listed", ApplicationScope::only({editor}), editor, true},
      {"only, other frontmost", ApplicationScope::only({editor}), QString("/usr/bin/other"), false},
      {"only, no frontmost known", ApplicationScope::only({editor}), std::nullopt, false},
      {"all but, frontmost listed", ApplicationScope::allBut({editor}), editor, false},
      {"all but, other frontmost", ApplicationScope::allBut({editor}), QString("/usr/bin/other"), true},
      {"all but, no frontmost known", ApplicationScope::allBut({editor}), std::nullopt, true},
  };
  for (const Case& c : cases) {
    FlatKeysAndActionRow row;
    row.keys = {38};
    row.leaderKey = LeaderKey::hold(49, true);
    row.applicationScope = c.scope;
    // The row is the only one given, so whether its leader key asks for a refresh shows directly
    // whether the scope let it in.
    const auto triggers = DisabledApplicationOverlayRefreshTriggers::active({row}, c.frontmost);
    EXPECT_EQ(triggers.shouldRefreshOnKeyDown(49, 0), c.counts) << c.name;
  }
}
