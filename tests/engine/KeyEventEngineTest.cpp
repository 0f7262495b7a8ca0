// The engine on the simulated keyboard: the tap on the engine thread, effects
// applied for real, timers driven by the manual clock.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <random>
#include <set>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "common/Clock.h"
#include "engine/KeyEventEngine.h"
#include "model/CommandTree.h"
#include "platform/FileUserDefaults.h"
#include "platform/sim/SimEventTap.h"
#include "platform/sim/SimPlatform.h"
#include "store/ConfigurationStore.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

using platform::TapEvent;
using platform::sim::SimEventTap;

namespace {

// Notes what the engine asks for and runs nothing, so a test can count actions and compare
// notices. Tests read the lists after settle().
struct RecordingExecutor : EngineActionExecutor {
  std::vector<std::pair<Action, std::optional<LeaderKey>>> executed;
  std::vector<std::pair<QString, QString>> notifications;
  void execute(const Action& action, const std::optional<LeaderKey>& leaderKey) override {
    executed.emplace_back(action, leaderKey);
  }
  void showNotification(const QString& title, const QString& text) override { notifications.emplace_back(title, text); }
};

// Flattens each request to a short string in one list, which makes the order between different
// kinds of request testable. The number after "show" and "update" is how many keys were typed, not
// which: "update 1" follows the first key after the leader.
struct RecordingHintWindow : EngineHintWindow {
  std::vector<QString> requests;
  // Set by a test before the engine asks: where the panel is and whether it is visible, which
  // decides how mouse presses are treated.
  InteractionSnapshot snapshot;
  std::function<void()> deferred;
  bool hovered = false;
  void showSharedWindowWithDelay(const LeaderKey&, const std::vector<int>& keys) override {
    requests.push_back(QStringLiteral("show %1").arg(keys.size()));
  }
  void setSharedHint(const LeaderKey&, const std::vector<int>& keys) override {
    requests.push_back(QStringLiteral("update %1").arg(keys.size()));
  }
  void setSharedHintSearch(const LeaderKey&, const std::vector<int>&, const QString& query) override {
    requests.push_back("search " + query);
  }
  void selectSharedSearchResult(std::optional<int> index) override {
    // -1 stands for no selection, which keeps it apart from the first result, index 0.
    requests.push_back(QStringLiteral("select-result %1").arg(index.value_or(-1)));
  }
  void selectSharedRow(int keyCode) override { requests.push_back(QStringLiteral("select-row %1").arg(keyCode)); }
  void stopShowingSharedWindow() override { requests.push_back("hide"); }
  void noteSharedTapLeaderTimeoutScheduled(const HintTapTimeoutCountdown& c) override {
    requests.push_back(QStringLiteral("countdown %1").arg(c.duration));
  }
  bool deferTapLeaderTimeoutIfHovered(qint64, std::function<void()> continuation) override {
    // False tells the engine to let the timeout take effect now. True means the window has taken
    // over the continuation, and the sequence stays open until the test calls it.
    if (!hovered) return false;
    deferred = std::move(continuation);
    return true;
  }
  InteractionSnapshot interactionSnapshot() const override { return snapshot; }
};

FlatKeysAndActionRow row(LeaderKey leader, std::vector<int> keys, const QString& url) {
  FlatKeysAndActionRow r;
  r.leaderKey = leader;
  r.keys = std::move(keys);
  r.action = Action(Action::Kind::OpenURL{url, std::nullopt, std::nullopt, std::nullopt});
  return r;
}

constexpr int kSpace = 49, kJ = 38, kK = 40, kA = 0, kL = 37;
constexpr std::uint64_t kOptionFlag = 0x80000;
// The same modifier appears in two encodings: bindings use the Carbon value 2048, tap events the
// flag 0x80000. Tests must send kOptionFlag with L, or the leader does not match.
const LeaderKey kOptionL = LeaderKey::tap(HotKey::combo(kL, 2048));

// Events are typed into the simulated tap, the engine answers on its own thread, and results land
// in the recording members. A test therefore types, calls settle(), and only then checks. Time has
// two sources: event timestamps passed to the tap, and the manual clock that drives the timers.
class KeyEventEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults = std::make_shared<platform::FileUserDefaults>(dir.path() + "/prefs", "name.tirl.Orvane");
    // Registered before the manager is made, so a preference the test leaves alone has its default
    // value.
    PreferencesManager::registerDefaultPreferences(*defaults);
    preferences = std::make_unique<PreferencesManager>(defaults);
    ConfigurationStore::Options options;
    options.configURL = dir.path() + "/config.json";
    options.clock = clock;
    options.notificationCenter = &center;
    store = std::make_unique<ConfigurationStore>(options);
    AppConfiguration configuration;
    // Space held leads to J, or to K then A; tapping Option+L leads to J. K alone is a prefix that
    // runs nothing, which the tests use to keep a sequence open.
    configuration.setBindings({row(LeaderKey::hold(kSpace, true), {kJ}, "https://j.example"),
                               row(LeaderKey::hold(kSpace, true), {kK, kA}, "https://ka.example"),
                               row(kOptionL, {kJ}, "https://tap-j.example")});
    // Written synchronously so that the bindings are in the store before a test starts an engine.
    // No engine is made here, which leaves tests free to change preferences or dependencies first.
    store->save(configuration, ConfigurationStore::WriteMode::synchronous);
    // notes() and recordedInputs() read this recorder, so it is switched on before the first
    // event.
    recorder.setEnabled(true);
  }

  KeyEventEngine::Dependencies dependencies() {
    KeyEventEngine::Dependencies deps;
    deps.recorder = &recorder;
    deps.showAlert = [this](const QString& title, const QString&) { alerts.push_back(title); };
    deps.diagnostics.leaveBreadcrumb = [this](const QString& name, const QVariantMap& metadata) {
      // QVariantMap is sorted by key, so the JSON comes out in alphabetical key order and expected
      // strings must follow it.
      diagnostics.push_back(name + " " + QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(metadata))
                                                              .toJson(QJsonDocument::Compact)));
    };
    deps.diagnostics.refreshCrashReporterAttributes = [this] { diagnostics.push_back("attributes"); };
    deps.diagnostics.sendHandledError = [this](const QString& error) { diagnostics.push_back(error); };
    deps.eventLog = [this](const QString& line) { eventLog.push_back(line); };
    return deps;
  }

  std::unique_ptr<KeyEventEngine> makeEngine(KeyEventEngine::Dependencies deps) {
    // The manual clock is passed twice, once to tell the time and once to schedule timers, so
    // advance() moves both together.
    return std::make_unique<KeyEventEngine>(tap, workspace, clock, clock, executor, hintWindow, *store, *preferences,
                                            center, std::move(deps));
  }

  void startEngine() {
    engine = makeEngine(dependencies());
    engine->start();
    settle();
  }

  // Taps the Option+L leader at `at` and lets the engine answer.
  void tapLeaderL(double at) {
    // Both events carry the Option flag because no separate modifier event is sent; the flag alone
    // makes this the combination.
    tap->keyDown(kL, at, kOptionFlag);
    tap->keyUp(kL, at + 0.1, kOptionFlag);
    settle();
  }

  // Lets queued work on the engine thread and the main thread run.
  void settle() {
    // Work hops between the two threads, and one round drains the engine thread and then the main
    // loop. An answer going engine, main, engine needs a second round; five leave room for longer
    // chains. The manual clock is not moved, so timers do not come due here.
    for (int i = 0; i < 5; ++i) {
      engine->performOnEngineThreadAndWait([] {});
      QCoreApplication::processEvents();
    }
  }

  // Runs `read` on the engine thread and returns its answer.
  template <class F>
  auto onEngine(F read) {
    // The result type must be default-constructible. Waiting for the engine thread guarantees that
    // the value is written before it is returned and that captured references are still alive
    // while read runs.
    decltype(read()) value{};
    engine->performOnEngineThreadAndWait([&] { value = read(); });
    return value;
  }
  bool isIdle() {
    return onEngine([&] { return engine->core().state.is<KeyEventEngineCore::State::Idle>(); });
  }
  bool isLeaderActive() {
    return onEngine([&] { return engine->core().state.is<KeyEventEngineCore::State::LeaderActive>(); });
  }
  std::vector<QString> notes() {
    std::vector<QString> out;
    for (const auto& entry : recorder.entries()) {
      if (const auto* note = std::get_if<InputActivityRecorder::Note>(&entry.kind)) out.push_back(note->text);
    }
    return out;
  }
  int recordedInputs() {
    int count = 0;
    // Counts input entries only, leaving out notes and decisions. Tests compare the count before
    // and after to see whether an event reached the core or went past it.
    for (const auto& entry : recorder.entries()) count += std::holds_alternative<InputActivityRecorder::InputDetails>(entry.kind);
    return count;
  }
  // Observes the engine's notifications, by short name, in posting order.
  void observeNotifications() {
    // Call this before the engine starts, or the notification of the start itself is missed. Names
    // outside this table are not recorded.
    const std::pair<QString, const char*> names[] = {{NotificationNames::OrvaneBecameEnabled, "enabled"},
                                                     {NotificationNames::OrvaneBecameNotReadyToKey, "not-ready"},
                                                     {NotificationNames::OrvaneBecameReadyToKey, "ready"},
                                                     {NotificationNames::OrvaneShowKeyBindingRow, "row"},
                                                     {NotificationNames::OrvaneShowNewKeyBindingPanel, "new-row"}};
    for (const auto& [name, shortName] : names) {
      observations.emplace_back(
          name, [this, shortName = QString(shortName)](const QVariant&) { notifications.push_back(shortName); },
          nullptr, center);
    }
  }

  // Keys (down/up) the focused application received, as "↓49" / "↑38".
  std::vector<QString> received() {
    std::vector<QString> out;
    // Mouse and modifier events are skipped, so an expected list names only key presses and
    // releases, replayed ones included.
    for (const TapEvent& e : tap->received()) {
      if (e.type == platform::kTapKeyDown) out.push_back(QStringLiteral("↓%1").arg(e.keyCode));
      if (e.type == platform::kTapKeyUp) out.push_back(QStringLiteral("↑%1").arg(e.keyCode));
    }
    return out;
  }

  // An overlay cache watching "/apps/disabled.desktop", which runs (pid 200)
  // with a window on screen.
  std::unique_ptr<DisabledApplicationOverlayCache> overlayOverDisabledApplication() {
    auto windows = std::make_shared<platform::sim::SimWindowList>();
    windows->setWindows(std::vector<platform::WindowInfo>{platform::sim::SimWindowList::window(200, 3)});
    // The pid matches the window's owner above; that link is what ties the window to the
    // application in the disabled list.
    workspace->setRunning({{"/apps/disabled.desktop", "disabled", "Disabled", 200}});
    auto overlay = std::make_unique<DisabledApplicationOverlayCache>(windows, workspace, clock, clock, 1);
    overlay->configure(true, {"/apps/disabled.desktop"}, std::nullopt);
    // The cache reads windows in the background, so its first answer has to be in before a test
    // relies on it.
    overlay->waitUntilIdle();
    return overlay;
  }

  // Members are destroyed in reverse order: the engine first, then the observations, and only
  // later the store, the notification center and the preferences they refer to. Keep the engine
  // last when adding members.
  QTemporaryDir dir;
  std::shared_ptr<platform::FileUserDefaults> defaults;
  std::unique_ptr<PreferencesManager> preferences;
  // Starts at 1000 while typed events use timestamps such as 10.0; the two scales are unrelated
  // except in tests that pass clock->now() as the timestamp.
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>(1000.0);
  NotificationCenter center;
  std::unique_ptr<ConfigurationStore> store;
  InputActivityRecorder recorder{clock};
  std::shared_ptr<SimEventTap> tap = std::make_shared<SimEventTap>();
  std::shared_ptr<platform::sim::SimWorkspace> workspace = std::make_shared<platform::sim::SimWorkspace>();
  std::shared_ptr<RecordingExecutor> executor = std::make_shared<RecordingExecutor>();
  std::shared_ptr<RecordingHintWindow> hintWindow = std::make_shared<RecordingHintWindow>();
  std::vector<QString> alerts;
  std::vector<QString> diagnostics;
  std::vector<QString> notifications;
  std::vector<NotificationObservation> observations;
  QStringList eventLog;
  std::unique_ptr<KeyEventEngine> engine;
};

}  // namespace

TEST_F(KeyEventEngineTest, HoldSpaceSequenceRunsTheActionOnceAndLeavesNoKeyDown) {
  // Hides the fixture's vector of the same name, so only the observer below writes to it. It is
  // registered before startEngine() to catch the notification of the start.
  std::vector<QString> notifications;
  NotificationObservation ready(NotificationNames::OrvaneBecameEnabled,
                                [&](const QVariant&) { notifications.push_back("enabled"); }, nullptr, center);
  startEngine();
  ASSERT_TRUE(tap->isEnabled());
  EXPECT_EQ(notifications, std::vector<QString>{"enabled"});

  // Normal typing before the leader passes untouched.
  tap->keyDown(kA, 10.0);
  tap->keyUp(kA, 10.05);
  // Hold Space, wait past the activation delay, type J, release both.
  tap->keyDown(kSpace, 11.0);
  // J comes 0.5 s after Space, long enough for Space to lead. The next test presses J after 0.05 s
  // and gets plain typing instead.
  tap->keyDown(kJ, 11.5);
  tap->keyUp(kJ, 11.6);
  tap->keyUp(kSpace, 11.7);
  settle();

  ASSERT_EQ(executor->executed.size(), 1u);
  EXPECT_EQ(executor->executed[0].first.kind.getIf<Action::Kind::OpenURL>()->url, "https://j.example");
  EXPECT_EQ(executor->executed[0].second, LeaderKey::hold(kSpace, true));
  // The application saw the typing before the leader and nothing of the sequence.
  EXPECT_EQ(received(), (std::vector<QString>{"↓0", "↑0"}));
  EXPECT_FALSE(recorder.entries().empty());
}

TEST_F(KeyEventEngineTest, QuickSpaceTapAndTypingAreReplayedInOrder) {
  startEngine();
  tap->keyDown(kSpace, 20.0);
  tap->keyUp(kSpace, 20.08);  // a tap: Space is typed after all
  tap->keyDown(kSpace, 21.0);
  tap->keyDown(kJ, 21.05);  // below the activation delay: ordinary typing
  tap->keyUp(kSpace, 21.1);
  tap->keyUp(kJ, 21.12);
  settle();
  EXPECT_TRUE(executor->executed.empty());
  const auto keys = received();
  // The second round must come out interleaved as typed: Space down, J down, Space up, J up.
  // Replaying Space as a finished tap before J would also give the right letters but the wrong
  // order of events.
  EXPECT_EQ(keys, (std::vector<QString>{"↓49", "↑49", "↓49", "↓38", "↑49", "↑38"}));
  // Replays are marked as the app's own and were recognised as such.
  int marked = 0;
  for (const TapEvent& e : tap->received()) marked += SelfGeneratedEventMarker::isMarked(e) ? 1 : 0;
  // Space was held back as a possible leader in both rounds, so at least its two presses have to
  // return as marked replays.
  EXPECT_GE(marked, 2);
}

TEST_F(KeyEventEngineTest, HintRequestsReachTheWindowInOrder) {
  startEngine();
  tap->keyDown(kSpace, 30.0);
  // The timers must be scheduled before the clock moves; without this, advance() could find
  // nothing to fire.
  settle();
  clock->advance(5.0);  // the hint and ready timers fire, then hop to the engine thread
  settle();
  tap->keyDown(kK, 35.5);
  tap->keyUp(kK, 35.6);
  tap->keyUp(kSpace, 35.7);
  settle();
  ASSERT_FALSE(hintWindow->requests.empty());
  const auto first = std::find(hintWindow->requests.begin(), hintWindow->requests.end(), QString("show 0"));
  ASSERT_NE(first, hintWindow->requests.end());
  // Searching from the "show 0" entry onwards proves the order and not just that both requests
  // were made.
  const auto update = std::find(first, hintWindow->requests.end(), QString("update 1"));
  EXPECT_NE(update, hintWindow->requests.end());
  EXPECT_EQ(hintWindow->requests.back(), "hide");
}

TEST_F(KeyEventEngineTest, StartTwiceCreatesOneTapAndGlobalSwitchOffLeavesItDisabled) {
  startEngine();
  engine->start();
  settle();
  EXPECT_EQ(tap->createCount(), 1);
  // Changing the preference does not act by itself in this test; enable() is called next, reads
  // the switch and turns the tap off instead of on.
  defaults->setBool("GlobalEnabled", false);
  engine->enable();
  settle();
  EXPECT_FALSE(tap->isEnabled());
  EXPECT_EQ(hintWindow->requests.back(), "hide");
  // Keys now reach the application untouched.
  tap->keyDown(kSpace, 40.0);
  // With the tap on, Space and J 0.5 s apart would run the J binding, so both keys arriving shows
  // the engine is out of the way.
  tap->keyDown(kJ, 40.5);
  settle();
  EXPECT_TRUE(executor->executed.empty());
  EXPECT_EQ(received(), (std::vector<QString>{"↓49", "↓38"}));
}

TEST_F(KeyEventEngineTest, TapCreationFailureAsksForAccessOrWarns) {
  // Creation fails while access is still granted, so asking for permission would not help and the
  // user gets the alert.
  tap->setCreationFails(true);
  startEngine();
  EXPECT_EQ(alerts, std::vector<QString>{"Failed to start watching the keyboard"});

  // Without access, the permission flow starts instead; once granted it starts the engine again.
  int permissionRequests = 0;
  auto deps = dependencies();
  deps.requestAccessibilityPermission = [&] { ++permissionRequests; };
  tap->setTrusted(false);
  engine = makeEngine(deps);
  engine->start();
  settle();
  EXPECT_EQ(permissionRequests, 1);
  // Still the one alert from the first engine: the permission flow replaces the alert and does not
  // come on top of it.
  EXPECT_EQ(alerts.size(), 1u);
  // Only creation is repaired; setTrusted(false) stays in force. The start succeeds because
  // creating the tap does.
  tap->setCreationFails(false);
  engine->start();
  settle();
  EXPECT_TRUE(tap->isEnabled());
}

TEST_F(KeyEventEngineTest, StopRemovesTheTapQuietlyAndALaterStartMakesANewOne) {
  const auto overlay = overlayOverDisabledApplication();
  auto deps = dependencies();
  deps.overlayCache = overlay.get();
  observeNotifications();
  engine = makeEngine(deps);
  engine->start();
  settle();
  // Drops what the start produced, so that the empty lists below speak for stop() alone.
  notifications.clear();
  hintWindow->requests.clear();
  engine->stop();
  settle();
  overlay->waitUntilIdle();
  EXPECT_FALSE(tap->exists());
  EXPECT_FALSE(overlay->cachedHasDisabledOverlay());  // detection switched off
  EXPECT_TRUE(notifications.empty());
  EXPECT_TRUE(hintWindow->requests.empty());
  EXPECT_FALSE(onEngine([&] { return engine->shouldKeepEventTapEnabled(); }));
  engine->start();
  settle();
  // The count goes from 1 to 2: the tap that stop() removed is not brought back, a new one is
  // created.
  EXPECT_EQ(tap->createCount(), 2);
  EXPECT_EQ(notifications, std::vector<QString>{"enabled"});
}

// The X11 tap disables itself by timeout when it lets the keyboard go for an
// engine too slow to answer.
TEST_F(KeyEventEngineTest, RepeatedTapDisablesAreReenabledAndReportedOnceBack) {
  startEngine();
  // The disables come 1 s apart and are put right within settle(), without a timer. The third one
  // is what leads to the notice, so the user hears once about three interruptions.
  for (int i = 0; i < 3; ++i) {
    clock->advance(1.0);
    tap->disableBySystem(platform::kTapDisabledByTimeout);
    settle();
    EXPECT_TRUE(tap->isEnabled()) << i;
  }
  ASSERT_EQ(executor->notifications.size(), 1u);
  EXPECT_EQ(executor->notifications[0],
            (std::pair<QString, QString>{"Orvane Recovered Shortcuts",
                                         "The computer was too busy for Orvane to answer keys in time, so Orvane let "
                                         "go of the keyboard several times and the keys went on as typed. Orvane "
                                         "restored its shortcuts automatically."}));
  EXPECT_EQ(engine->tapDisabledReportGate().history.size(), 3u);
}

TEST_F(KeyEventEngineTest, SecureInputDefersTheReenableUntilItClears) {
  startEngine();
  tap->setSecureInputEnabled(true);
  // The tap is disabled while another program holds the keyboard, so the engine cannot enable it
  // at once and starts polling instead.
  tap->disableBySystem();
  settle();
  EXPECT_FALSE(tap->isEnabled());
  bool waiting = false;
  engine->performOnEngineThreadAndWait([&] { waiting = engine->isWaitingForSecureInputToClear(); });
  EXPECT_TRUE(waiting);
  clock->advance(0.5);  // first poll: still on
  // Needed between the advances, because the next poll is scheduled only when the one before has
  // run. The waits are 0.5, 1 and 2 seconds.
  settle();
  clock->advance(1.0);  // second poll
  settle();
  EXPECT_FALSE(tap->isEnabled());
  tap->setSecureInputEnabled(false);
  clock->advance(2.0);  // third poll finds it off
  settle();
  EXPECT_TRUE(tap->isEnabled());
}

TEST_F(KeyEventEngineTest, OverlayStillReenablesTheTapAndPassesKeys) {
  const auto overlay = overlayOverDisabledApplication();
  // Checked first, since the keys below could otherwise pass or be swallowed for an unrelated
  // reason.
  ASSERT_TRUE(overlay->cachedHasDisabledOverlay());
  auto deps = dependencies();
  deps.overlayCache = overlay.get();
  engine = makeEngine(deps);
  engine->start();
  settle();
  tap->keyDown(kSpace, 50.0);
  // The same 0.5 s gap runs the J binding without the overlay; here all four events have to reach
  // the application.
  tap->keyDown(kJ, 50.5);
  tap->keyUp(kJ, 50.6);
  tap->keyUp(kSpace, 50.7);
  // An overlay holds back the sequences, not the tap, so the tap must come back on by itself.
  tap->disableBySystem();
  settle();
  overlay->waitUntilIdle();
  EXPECT_TRUE(executor->executed.empty());
  EXPECT_EQ(received(), (std::vector<QString>{"↓49", "↓38", "↑38", "↑49"}));
  EXPECT_TRUE(tap->isEnabled());
}

TEST_F(KeyEventEngineTest, EventCacheKeepsTheLast257Events) {
  startEngine();
  for (int i = 0; i < 300; ++i) tap->keyDown(kA, 60.0 + i * 0.001);
  settle();
  engine->performOnEngineThreadAndWait([&] {
    // Ids run from 1 to 300 and the cache holds 257, so the oldest one kept is 300 - 256 = 44, and
    // 43 is the first that is gone.
    EXPECT_FALSE(engine->cachedEvent(43).has_value());
    EXPECT_TRUE(engine->cachedEvent(44).has_value());
    EXPECT_TRUE(engine->cachedEvent(300).has_value());
  });
}

TEST_F(KeyEventEngineTest, EventLogHasOneLinePerEvent) {
  startEngine();
  tap->keyDown(kA, 70.0);
  tap->keyUp(kA, 70.1);
  settle();
  ASSERT_EQ(eventLog.size(), 2);
  // Only the beginning is compared; the effects behind it may change without breaking this test.
  // Type 10 is a key press and 11 a release.
  EXPECT_TRUE(eventLog[0].startsWith("event id=1 type=10 key=0 marked=false autoRepeat=false effects="));
  EXPECT_TRUE(eventLog[1].startsWith("event id=2 type=11 key=0 "));
}

TEST_F(KeyEventEngineTest, KeysPassedDuringSecureInputAreReleasedAfterIt) {
  startEngine();
  tap->keyDown(kSpace, 10.0);
  tap->keyDown(kJ, 10.5);  // runs a binding: J's press is swallowed
  tap->keyUp(kSpace, 10.6);
  tap->setSecureInputEnabled(true);
  tap->keyUp(kJ, 10.7);
  tap->keyDown(kJ, 10.8);  // the application holds J now
  tap->setSecureInputEnabled(false);
  // The core swallowed J's first press, but the application has since received another one at
  // 10.8. Swallowing this release would leave J stuck down there, so keyUp() must report it as
  // delivered.
  EXPECT_TRUE(tap->keyUp(kJ, 10.9));
  settle();
  EXPECT_EQ(received(), (std::vector<QString>{"↑38", "↓38", "↑38"}));
}

TEST_F(KeyEventEngineTest, LeaderHeldForSecondsIsStillReplayedBeforeAClick) {
  startEngine();
  tap->keyDown(kSpace, 30.0);
  // 301 Space events go in, more than the 257 the cache keeps, so the first press with id 1 would
  // normally have dropped out. It has to be kept as long as it may still be replayed.
  for (int i = 1; i <= 300; ++i) tap->keyDown(kSpace, 30.0 + i * 0.03, 0, true);
  tap->mouseDown(40.0);
  tap->keyUp(kSpace, 40.1);
  settle();
  // One press and one release: the click brings back the held press, and the 300 repeats are not
  // typed after it.
  EXPECT_EQ(received(), (std::vector<QString>{"↓49", "↑49"}));
  // Once replayed, the old press is let go.
  tap->keyDown(kA, 41.0);
  settle();
  engine->performOnEngineThreadAndWait([&] { EXPECT_FALSE(engine->cachedEvent(1).has_value()); });
}

TEST(KeyEventEngineConversion, ModifierKeysOfBothSidesAndFn) {
  using namespace platform;
  EXPECT_EQ(TapEventTranslation::modifierKeys(kEventFlagShift | kEventFlagLeftShift | kEventFlagRightShift, 60),
            kLeftShiftKey | kRightShiftKey);
  EXPECT_EQ(TapEventTranslation::modifierKeys(kEventFlagCommand | kEventFlagRightCommand | kEventFlagFunction, 63),
            kRightCommandKey | kFunctionKey);
  EXPECT_EQ(TapEventTranslation::modifierKeys(kEventFlagOption | kEventFlagLeftOption | kEventFlagControl |
                                             kEventFlagRightControl, 0),
            kLeftOptionKey | kRightControlKey);
  // Without side bits: the changed key, else the left one.
  EXPECT_EQ(TapEventTranslation::modifierKeys(kEventFlagOption, 61), kRightOptionKey);
  EXPECT_EQ(TapEventTranslation::modifierKeys(kEventFlagOption, 0), kLeftOptionKey);
  // A side bit without its modifier bit is no modifier held.
  EXPECT_EQ(TapEventTranslation::modifierKeys(kEventFlagLeftControl, 0), 0u);

  // The simulated keyboard reports which keys are down on each side.
  sim::SimEventTap tap;
  std::vector<TapEvent> seen;
  // The handler returns each event unchanged, which lets it pass, and keeps a copy for the checks
  // below.
  tap.create(TapEventTranslation::eventMask(), [&](std::uint32_t, const TapEvent& e) {
    seen.push_back(e);
    return std::optional<TapEvent>(e);
  });
  tap.modifierDown(54, 1.0);
  tap.modifierDown(55, 1.1);
  tap.modifierUp(54, 1.2);
  tap.modifierDown(63, 1.3);
  tap.keyDown(kJ, 1.4, kEventFlagCommand);
  ASSERT_EQ(seen.size(), 5u);
  // Right Command went down first, then left, so both side bits are set. Releasing the right one
  // leaves the general Command bit on, because the left is still held.
  EXPECT_EQ(seen[1].flags, kEventFlagCommand | kEventFlagLeftCommand | kEventFlagRightCommand);
  EXPECT_EQ(seen[2].flags, kEventFlagCommand | kEventFlagLeftCommand);
  EXPECT_EQ(seen[3].flags, kEventFlagCommand | kEventFlagLeftCommand | kEventFlagFunction);
  // The side bit is there because key 55 is still down. The function bit is missing although key
  // 63 is down too, since the caller passed only the Command flag for this key press.
  EXPECT_EQ(seen[4].flags, kEventFlagCommand | kEventFlagLeftCommand);
}

TEST(KeyEventEngineConversion, FlagsAndMarker) {
  // 0x100000 becomes 256 and 0x20000 becomes 512. The third flag, 0x10000, has no counterpart
  // among the four modifiers and must not leak into the mask.
  EXPECT_EQ(TapEventTranslation::carbonModifiers(0x100000 | 0x20000 | 0x10000), 256u + 512u);
  EXPECT_EQ(TapEventTranslation::carbonModifiers(0x80000 | 0x40000), 2048u + 4096u);
  TapEvent e;
  EXPECT_FALSE(SelfGeneratedEventMarker::isMarked(e));
  SelfGeneratedEventMarker::mark(e);
  EXPECT_TRUE(SelfGeneratedEventMarker::isMarked(e));
  e.sourceProcessID += 1;  // the marker from another process is not ours
  EXPECT_FALSE(SelfGeneratedEventMarker::isMarked(e));
  const auto mouse = TapEventTranslation::inputEvent(5, platform::kTapRightMouseDown, TapEvent{});
  ASSERT_TRUE(mouse.has_value());
  EXPECT_TRUE(mouse->cancelsLeader);
  // An event type the engine does not handle gives no input event at all, and type 22 has no bit
  // in the mask below either.
  EXPECT_FALSE(TapEventTranslation::inputEvent(5, 22, TapEvent{}).has_value());
  // One bit per event type the tap delivers, at the position of the type's number: bits 10 and 11
  // are key press and release. The mask and inputEvent() have to be kept in step.
  EXPECT_EQ(TapEventTranslation::eventMask(),
            (1ull << 10) | (1ull << 11) | (1ull << 12) | (1ull << 1) | (1ull << 2) | (1ull << 3) | (1ull << 4) |
                (1ull << 25) | (1ull << 26));
}

TEST_F(KeyEventEngineTest, StartWithTheGlobalSwitchOffInstallsTheTapDisabledWithBindingsLoaded) {
  observeNotifications();
  // Set before the engine starts, so the start itself meets the switch turned off and posts
  // "not-ready" in place of "enabled".
  defaults->setBool("GlobalEnabled", false);
  startEngine();
  EXPECT_EQ(tap->createCount(), 1);
  EXPECT_FALSE(tap->isEnabled());
  EXPECT_EQ(notifications, std::vector<QString>{"not-ready"});
  // Bindings are loaded even with the tap off, so a later enable() can lead at once.
  EXPECT_TRUE(onEngine([&] { return engine->core().bindings.contains(LeaderKey::hold(kSpace, true)); }));
  EXPECT_TRUE(notes().empty());  // never enabled, so nothing was turned off

  defaults->setBool("GlobalEnabled", true);
  engine->enable();
  // No settle() stands between the two calls, and both must still leave their notification and
  // their note, in this order.
  engine->disable();
  settle();
  EXPECT_EQ(notifications, (std::vector<QString>{"not-ready", "enabled", "not-ready"}));
  EXPECT_EQ(notes(), (std::vector<QString>{
                         "key event engine enabled",
                         "key event engine disabled (turned off or frontmost app is in the disabled list)"}));
}

TEST_F(KeyEventEngineTest, DisableBeforeAnyStartResetsAndHidesWithoutATap) {
  observeNotifications();
  engine = makeEngine(dependencies());
  engine->disable();
  settle();
  EXPECT_EQ(tap->createCount(), 0);
  EXPECT_EQ(hintWindow->requests, std::vector<QString>{"hide"});
  EXPECT_EQ(notifications, std::vector<QString>{"not-ready"});
  // The reset by disable() raises the generation from 0 to 1, which outdates timers of earlier
  // generations. stop() below must not raise it again.
  EXPECT_EQ(onEngine([&] { return engine->core().stateGeneration; }), 1);
  // stop() without a tap does nothing at all.
  engine->stop();
  settle();
  EXPECT_EQ(onEngine([&] { return engine->core().stateGeneration; }), 1);
}

TEST_F(KeyEventEngineTest, FrontmostApplicationChangeSparesOnlyAHoldLeaderThatRanAnAction) {
  struct Case {
    const char* name;
    std::function<void(SimEventTap&)> type;
    // Whether the leader must still be active after the switch of application.
    bool keepsSequence;
  } cases[] = {
      {"hold leader after its action",
       [](SimEventTap& t) {
         t.keyDown(kSpace, 11.0);
         // Runs the J action while Space stays held. The action may be what brought another
         // application to the front, so the sequence has to outlive the change.
         t.keyDown(kJ, 11.5);
         t.keyUp(kJ, 11.6);
       },
       true},
      {"hold leader before any action",
       [](SimEventTap& t) {
         t.keyDown(kSpace, 21.0);
         // K is only a prefix here, so nothing has run and the change of application ends the
         // sequence.
         t.keyDown(kK, 21.5);
       },
       false},
      {"tap leader", [](SimEventTap& t) { t.keyDown(kL, 31.0, kOptionFlag); t.keyUp(kL, 31.1, kOptionFlag); }, false},
  };
  startEngine();
  for (const Case& c : cases) {
    c.type(*tap);
    settle();
    // Guards the check below: without an active leader a "not kept" case would pass for the wrong
    // reason.
    ASSERT_TRUE(isLeaderActive()) << c.name;
    engine->cancelActiveInputForFrontmostApplicationChange();
    settle();
    EXPECT_EQ(isLeaderActive(), c.keepsSequence) << c.name;
    engine->disable();  // next case from a clean state
    engine->enable();
    // Space may still be down from the case just run. Releasing it lets the next case begin with a
    // fresh press and not a leftover hold.
    tap->keyUp(kSpace, 40.0);
    settle();
  }
}

// A switch is often heard of after keys typed in the application it brought
// to the front: what began after the switch stays, what began before it ends.
TEST_F(KeyEventEngineTest, ASwitchHeardOfLateSparesWhatBeganAfterIt) {
  struct Case {
    const char* name;
    std::function<void(SimEventTap&)> type;
    // On the same scale as the event timestamps. In the first case Space at 11.0 is later than
    // 10.9 and survives; in the second 21.0 is earlier than 21.1 and ends.
    double switchedAt;
    bool keepsSequence;
  } cases[] = {
      {"hold leader down after the switch", [](SimEventTap& t) { t.keyDown(kSpace, 11.0); }, 10.9, true},
      {"hold leader down before the switch", [](SimEventTap& t) { t.keyDown(kSpace, 21.0); }, 21.1, false},
      {"tap leader after the switch",
       [](SimEventTap& t) { t.keyDown(kL, 31.0, kOptionFlag); t.keyUp(kL, 31.1, kOptionFlag); }, 30.9, true},
      {"tap leader before the switch",
       [](SimEventTap& t) { t.keyDown(kL, 41.0, kOptionFlag); t.keyUp(kL, 41.1, kOptionFlag); }, 41.2, false},
  };
  startEngine();
  for (const Case& c : cases) {
    c.type(*tap);
    settle();
    ASSERT_TRUE(isLeaderActive()) << c.name;
    engine->cancelActiveInputForFrontmostApplicationChange(c.switchedAt);
    settle();
    EXPECT_EQ(isLeaderActive(), c.keepsSequence) << c.name;
    engine->disable();  // next case from a clean state
    engine->enable();
    tap->keyUp(kSpace, c.switchedAt + 1);
    settle();
  }

  // Typing since the switch still holds Space to typing; typing before it does not.
  tap->keyDown(kA, 50.0);
  tap->keyUp(kA, 50.02);
  settle();
  // The switch at 49.9 lies before the typing at 50.0, so that typing belongs to the new
  // application. Space follows 0.03 s after the last release and counts as typing.
  engine->cancelActiveInputForFrontmostApplicationChange(49.9);
  tap->keyDown(kSpace, 50.05);
  settle();
  EXPECT_FALSE(isLeaderActive()) << "Space right after typing in the new application led";
  tap->keyUp(kSpace, 50.1);
  tap->keyDown(kA, 60.0);
  tap->keyUp(kA, 60.02);
  settle();
  // Now the switch at 60.03 comes after the typing, which ended at 60.02. That typing no longer
  // matters, so Space leads although the gap is again just 0.03 s.
  engine->cancelActiveInputForFrontmostApplicationChange(60.03);
  tap->keyDown(kSpace, 60.05);
  settle();
  EXPECT_TRUE(isLeaderActive()) << "typing in the application before the switch held Space to typing";
  tap->keyUp(kSpace, 60.1);
  settle();
}

TEST_F(KeyEventEngineTest, ChangedPreferencesReachTheNextSequence) {
  startEngine();
  tapLeaderL(10.0);
  // The default idle timeout is 5 seconds; exactly one countdown means the timer was armed once
  // for this leader.
  EXPECT_EQ(std::count(hintWindow->requests.begin(), hintWindow->requests.end(), QString("countdown 5")), 1);
  // Runs out the idle timeout, so the first sequence is over before the preference changes.
  clock->advance(5.0);
  settle();
  defaults->setNumber(PreferenceKeys::TapLeaderIdleTimeout, 2.0);  // any change empties the snapshot
  tapLeaderL(20.0);
  EXPECT_EQ(hintWindow->requests.back(), "countdown 2");
  EXPECT_EQ(engine->currentPreferences().tapLeaderIdleTimeout, 2.0);
}

TEST_F(KeyEventEngineTest, MouseWorkInsideTheHintWindowBypassesTheCoreAndRearmsTheIdleTimeout) {
  // Visible, with a frame from 0 to 100 on both axes: (50, 50) is inside and (500, 500) outside.
  hintWindow->snapshot = {true, QRectF(0, 0, 100, 100)};
  startEngine();
  tapLeaderL(10.0);
  ASSERT_TRUE(isLeaderActive());
  const int inputsBefore = recordedInputs();
  const qint64 generation = onEngine([&] { return engine->core().stateGeneration; });

  EXPECT_TRUE(tap->mouseDown(11.0, QPointF(50, 50)));  // inside: the window's click
  // Moves the clock between press and release, so that the timeout armed by the leader and the one
  // armed again have different due times.
  clock->advance(3.0);
  EXPECT_TRUE(tap->mouseUp(12.0, QPointF(500, 500)));  // released outside, still the window's
  settle();
  EXPECT_TRUE(isLeaderActive());
  EXPECT_EQ(recordedInputs(), inputsBefore);  // the core saw neither
  // One re-arm raises the generation once. The old timeout carries the earlier generation, so it
  // cannot end the sequence when it comes due.
  EXPECT_EQ(onEngine([&] { return engine->core().stateGeneration; }), generation + 1);
  EXPECT_EQ(std::count(hintWindow->requests.begin(), hintWindow->requests.end(), QString("countdown 5")), 2);

  // 5.5 s after the leader, past the first due time of 5.0. The re-arm came with the release at
  // 3.0 and is due at 8.0, which the next 2.5 s reach.
  clock->advance(2.5);  // the first timeout is due but disarmed
  settle();
  EXPECT_TRUE(isLeaderActive());
  clock->advance(2.5);  // the re-armed one ends the sequence
  settle();
  EXPECT_TRUE(isIdle());

  // A click outside the visible window hides it, and the core sees the click.
  tapLeaderL(30.0);
  hintWindow->requests.clear();
  EXPECT_TRUE(tap->mouseDown(31.0, QPointF(500, 500)));
  settle();
  EXPECT_EQ(hintWindow->requests.front(), "hide");
  EXPECT_TRUE(isIdle());
  // The three new inputs are L's press and release and the click; the click inside the window had
  // added none.
  EXPECT_EQ(recordedInputs(), inputsBefore + 3);
}

// The toolkit's frame of the panel lags behind the window manager, which put
// it elsewhere than asked: a press is judged by where the window system has
// the panel's window now. On it, the press is the window's; where the stale
// frame says, it is outside.
TEST_F(KeyEventEngineTest, APressIsJudgedByWhereTheWindowSystemHasTheHintWindow) {
  // The last value, 7, names the panel's window, and the tap is told a different frame for the
  // same window. The two frames do not overlap, so each press below can fit only one of them.
  hintWindow->snapshot = {true, QRectF(0, 0, 100, 100), 7};
  tap->setWindowFrame(7, QRectF(400, 400, 100, 100));
  startEngine();
  tapLeaderL(10.0);
  ASSERT_TRUE(isLeaderActive());
  const int inputsBefore = recordedInputs();
  hintWindow->requests.clear();
  // Inside the window system's frame but outside the stale one. Judged by the stale frame, it
  // would hide the panel and end the sequence.
  EXPECT_TRUE(tap->mouseDown(11.0, QPointF(450, 450)));
  EXPECT_TRUE(tap->mouseUp(11.1, QPointF(460, 460)));
  settle();
  EXPECT_TRUE(isLeaderActive());
  EXPECT_EQ(recordedInputs(), inputsBefore);
  EXPECT_EQ(std::count(hintWindow->requests.begin(), hintWindow->requests.end(), QString("hide")), 0);

  hintWindow->requests.clear();
  EXPECT_TRUE(tap->mouseDown(12.0, QPointF(50, 50)));
  settle();
  EXPECT_EQ(hintWindow->requests.front(), "hide");
  EXPECT_TRUE(isIdle());
}

TEST_F(KeyEventEngineTest, SecureInputWhileIdlePassesKeysUntouchedButNotMouseClicks) {
  observeNotifications();
  startEngine();
  notifications.clear();
  hintWindow->requests.clear();
  tap->setSecureInputEnabled(true);
  // True means the key reached the application, so the result is known here before settle().
  EXPECT_TRUE(tap->keyDown(kSpace, 10.0));
  EXPECT_TRUE(tap->keyDown(kJ, 10.5));
  EXPECT_TRUE(tap->keyUp(kJ, 10.6));
  EXPECT_TRUE(tap->keyUp(kSpace, 10.7));
  // The click still goes to the core, which is why one input is recorded below while the four key
  // events leave no entry.
  EXPECT_TRUE(tap->mouseDown(11.0));
  settle();
  EXPECT_TRUE(executor->executed.empty());
  EXPECT_TRUE(notifications.empty());   // no cancel
  EXPECT_TRUE(hintWindow->requests.empty());
  EXPECT_EQ(recordedInputs(), 1);       // only the click reached the core

  // During a sequence, Secure Input cancels it and lets the key through.
  tap->setSecureInputEnabled(false);
  tap->keyDown(kSpace, 20.0);
  // K keeps the sequence open as a prefix, so there is something to cancel when the keyboard is
  // taken.
  tap->keyDown(kK, 20.5);
  settle();
  tap->setSecureInputEnabled(true);
  EXPECT_TRUE(tap->keyDown(kA, 21.0));
  settle();
  EXPECT_TRUE(isIdle());
  const auto recorded = notes();
  ASSERT_GE(recorded.size(), 2u);
  // The reason is noted before the cancellation itself. The last note names the leader and the key
  // typed so far, which shows that the state was described before it was reset.
  EXPECT_EQ(recorded[recorded.size() - 2], "input bypassed, active input cancelled — another program holds the keyboard");
  EXPECT_EQ(recorded.back(), "active input cancelled while leader(Space K)");
}

TEST_F(KeyEventEngineTest, EffectListsDecideByTheirLastPassOrSuppress) {
  observeNotifications();
  startEngine();
  using E = KeyEventEngineCore::Effect;
  const E notify = E::PostNotification{NotificationNames::OrvaneBecameReadyToKey};
  struct Case {
    const char* name;
    KeyEventEngineCore::Effects effects;
    bool delivered;
  } cases[] = {
      {"empty list swallows", {}, false},
      {"pass then suppress swallows", {E::Pass{1}, E::Suppress{1}}, false},
      {"suppress then pass delivers", {E::Suppress{1}, E::Pass{1}}, true},
      {"effects after the deciding one still run", {E::Pass{1}, notify}, true},
      {"neither pass nor suppress swallows", {notify}, false},
  };
  TapEvent event;
  event.keyCode = kA;
  for (const Case& c : cases) {
    // Hands made-up effect lists straight to apply() on the engine's own thread. A returned event
    // means it is let through; no value means it is swallowed.
    const auto result = onEngine([&] { return engine->apply(c.effects, event); });
    EXPECT_EQ(result.has_value(), c.delivered) << c.name;
  }
  // Without a current event, a pass has nothing to deliver.
  EXPECT_FALSE(onEngine([&] { return engine->apply({E::Pass{1}}, std::nullopt); }).has_value());
  settle();
  // Two of the lists contain the notification: one after a pass and one with neither pass nor
  // suppress. Both must post it, since the decision on the event does not stop the other effects.
  EXPECT_EQ(std::count(notifications.begin(), notifications.end(), QString("ready")), 2);
}

TEST_F(KeyEventEngineTest, ReplayPostsOnlyTheEventsStillCachedAndHeld) {
  startEngine();
  for (int i = 0; i < 300; ++i) {  // ids 1 to 300; the tap held every one but id 12
    TapEvent event;
    event.type = platform::kTapKeyDown;
    event.keyCode = kA;
    // Gives each event a timestamp that identifies it: id n carries 59 + n seconds. The copies
    // posted later can be matched to their ids that way.
    event.timestampNs = static_cast<std::uint64_t>(60.0 + i) * 1'000'000'000u;
    event.isHeld = i != 11;
    // Goes to the engine directly and not through the tap, which lets the test choose isHeld for
    // each event.
    onEngine([&] { return engine->handle(event.type, event); });
  }
  settle();
  using E = KeyEventEngineCore::Effect;
  // After 300 events the oldest cached id is 44, so neither 3 nor 40 can be found and nothing is
  // posted.
  onEngine([&] { return engine->apply({E::Replay{{3, 40}}}, std::nullopt); });
  settle();
  EXPECT_TRUE(tap->posted().empty());  // all older than the cache
  // Id 12 reached the application when it was typed: replaying it would double it.
  onEngine([&] { return engine->apply({E::Replay{{12, 299, 44}}}, std::nullopt); });
  settle();
  const auto posted = tap->posted();
  ASSERT_EQ(posted.size(), 2u);
  // Id 299 was the 299th event, hence 60 + 298 = 358 s; id 44 gives 60 + 43 = 103 s. Posting
  // follows the list and does not sort by age.
  EXPECT_EQ(posted[0].timestampNs, 358'000'000'000u);  // id 299 first, as listed
  EXPECT_EQ(posted[1].timestampNs, 103'000'000'000u);
  EXPECT_TRUE(SelfGeneratedEventMarker::isMarked(posted[0]));
  // The marked copies came back through the tap and reached the application.
  EXPECT_TRUE(SelfGeneratedEventMarker::isMarked(tap->received().back()));
}

TEST_F(KeyEventEngineTest, TapLeaderTimeoutWaitsWhileThePointerIsOverTheHintWindow) {
  startEngine();
  // Set before the leader is tapped, so the window answers the due timeout by keeping its
  // continuation.
  hintWindow->hovered = true;
  tapLeaderL(10.0);
  clock->advance(5.0);
  settle();
  ASSERT_TRUE(hintWindow->deferred);
  EXPECT_TRUE(isLeaderActive());
  hintWindow->requests.clear();
  // Stands for the window calling back once the pointer has left. The timeout then takes effect
  // without further waiting, as the hide and the idle state show.
  hintWindow->deferred();  // the pointer left the panel
  settle();
  EXPECT_TRUE(isIdle());
  EXPECT_EQ(hintWindow->requests, std::vector<QString>{"hide"});
  const auto entries = recorder.entries();
  const auto* decision = std::get_if<InputActivityRecorder::EngineDecision>(&entries.back().kind);
  ASSERT_NE(decision, nullptr);
  EXPECT_TRUE(decision->trace.getIf<KeyEventEngineCore::DecisionTrace::TapLeaderIdleTimedOut>());

  // A delay of zero or less fires at once, on the next turn of the clock.
  hintWindow->hovered = false;
  tapLeaderL(20.0);
  // The effect must carry the present generation, because a timeout of an ended sequence does
  // nothing.
  const qint64 generation = onEngine([&] { return engine->core().stateGeneration; });
  onEngine([&] {
    return engine->apply({KeyEventEngineCore::Effect::ScheduleTapLeaderTimeout{generation, -1}}, std::nullopt);
  });
  // Runs what is already due without moving time forward, so a timer given a negative delay has to
  // be due at once.
  clock->runDue();
  settle();
  EXPECT_TRUE(isIdle());
}

TEST_F(KeyEventEngineTest, HintTimersOfAnEndedSequenceDoNothing) {
  observeNotifications();
  startEngine();
  tap->keyDown(kSpace, 10.0);
  tap->keyUp(kSpace, 10.05);  // a tap: the sequence ended before the timers fire
  settle();
  // Long enough for the hint: in HintRequestsReachTheWindowInOrder the same 5 s bring up "show 0"
  // while Space is held. Its absence here comes from the sequence having ended.
  clock->advance(5.0);
  settle();
  EXPECT_EQ(std::count(hintWindow->requests.begin(), hintWindow->requests.end(), QString("show 0")), 0);
  EXPECT_EQ(std::count(notifications.begin(), notifications.end(), QString("ready")), 0);
}

TEST_F(KeyEventEngineTest, ShowKeyBindingBringsUpTheWindowBeforeTheRowNotice) {
  observeNotifications();
  auto deps = dependencies();
  // The window queues work of its own while it comes up; the notice must come after it.
  deps.showKeyBindingsWindow = [this] {
    notifications.push_back("window");
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { notifications.push_back("window ready"); }, Qt::QueuedConnection);
  };
  engine = makeEngine(deps);
  engine->start();
  settle();
  notifications.clear();
  using E = KeyEventEngineCore::Effect;
  onEngine([&] { return engine->apply({E::ShowKeyBinding{QUuid::createUuid()}, E::ShowNewKeyBinding{}}, std::nullopt); });
  settle();
  // Both effects open the window first, each queueing its "window ready" and then its notice. The
  // queue after the two openings is therefore ready, row, ready, new-row. A notice sent directly
  // would land before its "window ready".
  EXPECT_EQ(notifications, (std::vector<QString>{"window", "window", "window ready", "row", "window ready", "new-row"}));
}

TEST_F(KeyEventEngineTest, TapDisabledReportsCarryTheirMetadataAndIgnoredOnesResetTheGate) {
  // Set before the start, since this test expects the reports that go out with diagnostics
  // allowed.
  defaults->setBool("AutomaticallySendDiagnostics", true);
  startEngine();
  for (int i = 0; i < 3; ++i) {
    clock->advance(1.0);
    // Two timeouts and then a user-input disable: the report counts all three but gives the reason
    // of the last.
    tap->disableBySystem(i == 2 ? platform::kTapDisabledByUserInput : platform::kTapDisabledByTimeout);
    settle();
  }
  EXPECT_EQ(diagnostics,
            (std::vector<QString>{"tapDisabledReported "
                                  "{\"count\":3,\"engineExpectedEnabled\":true,\"globalEnabled\":true,\"reason\":"
                                  "\"userInput\",\"window\":10}",
                                  "attributes", "The X server repeatedly interrupted the keyboard grab. reason=userInput, count=3, window=10.0"}));
  diagnostics.clear();
  // From here the engine does not expect the tap to be on, so a disable by the system is no fault:
  // it is logged as ignored and empties the history.
  engine->disable();
  tap->disableBySystem();
  settle();
  EXPECT_EQ(diagnostics,
            std::vector<QString>{
                "tapDisabledIgnored {\"engineExpectedEnabled\":false,\"globalEnabled\":true,\"reason\":\"timeout\"}"});
  EXPECT_FALSE(tap->isEnabled());  // not meant to be on: it stays off
  EXPECT_TRUE(engine->tapDisabledReportGate().history.empty());
}

TEST_F(KeyEventEngineTest, SecureInputPollsWithGrowingWaitsAndStopsQuietlyAfterDisable) {
  startEngine();
  tap->setSecureInputEnabled(true);
  tap->disableBySystem();
  settle();
  // The note counted below appears once, which shows that the second disable joined the wait
  // already going on.
  tap->disableBySystem();  // a second re-enable while waiting starts no second poll
  settle();
  auto recorded = notes();
  EXPECT_EQ(std::count(recorded.begin(), recorded.end(), QString("keyboard grab restore deferred — another program holds the keyboard")), 1);
  std::vector<double> waits;
  double last = clock->now();
  for (int i = 0; i < 6; ++i) {
    // Exactly one timer may be pending in each round; a second would mean two polls running side
    // by side.
    ASSERT_EQ(clock->pendingCount(), 1u) << i;
    const double due = clock->nextDueTime();
    waits.push_back(due - last);
    last = due;
    clock->advance(due - clock->now());
    settle();
  }
  // The wait doubles from 0.5 to 4 and is then held at 5, so the keyboard comes back within about
  // 5 s however long it was taken.
  EXPECT_EQ(waits, (std::vector<double>{0.5, 1, 2, 4, 5, 5}));
  EXPECT_FALSE(tap->isEnabled());
  // One poll is still pending now. When it comes due it finds the engine off, so it must neither
  // enable the tap nor schedule another, although the keyboard is free.
  engine->disable();
  tap->setSecureInputEnabled(false);
  clock->advance(5.0);
  settle();
  EXPECT_EQ(clock->pendingCount(), 0u);
  EXPECT_FALSE(tap->isEnabled());
  EXPECT_FALSE(onEngine([&] { return engine->isWaitingForSecureInputToClear(); }));
  recorded = notes();
  EXPECT_EQ(std::count(recorded.begin(), recorded.end(), QString("keyboard grab restored — the keyboard is free again")), 0);
}

TEST_F(KeyEventEngineTest, LeaderKeysAndClicksAskForOverlayAnswersWithinTheDebounce) {
  auto windows = std::make_shared<platform::sim::SimWindowList>();
  windows->setWindows(std::vector<platform::WindowInfo>{platform::sim::SimWindowList::window(300, 0)});
  DisabledApplicationOverlayCache overlay(windows, workspace, clock, clock, 1);
  overlay.configure(true, {"/apps/disabled.desktop"}, std::nullopt);
  overlay.waitUntilIdle();
  // configure() made the first read, so the counts below start from 1.
  ASSERT_EQ(windows->readCount(), 1);
  auto deps = dependencies();
  deps.overlayCache = &overlay;
  engine = makeEngine(deps);
  engine->start();
  settle();
  clock->advance(1.0);
  // Uses clock time for the key events, unlike other tests, because the 0.15 s limit is measured
  // against the clock. Returns the total number of window reads so far.
  auto press = [&](int keyCode, std::uint64_t flags = 0) {
    tap->keyDown(keyCode, clock->now(), flags);
    tap->keyUp(keyCode, clock->now() + 0.01, flags);
    settle();
    overlay.waitUntilIdle();
    return windows->readCount();
  };
  EXPECT_EQ(press(kSpace), 2);  // a hold leader's key: fresh answer
  clock->advance(0.1);
  EXPECT_EQ(press(kSpace), 2);  // within 0.15 s of the last read
  clock->advance(0.1);
  // 0.2 s after the last real read. The press in between at 0.1 s did not read and so did not push
  // the limit back.
  EXPECT_EQ(press(kSpace), 3);
  clock->advance(1.0);
  EXPECT_EQ(press(kA), 3);                // not a leader key
  EXPECT_EQ(press(kL), 3);                // the combo leader's key without its modifier
  EXPECT_EQ(press(kL, kOptionFlag), 4);  // with it
  tap->mouseDown(clock->now());  // clicks always read
  // The clock has not moved since the Option+L read, so this count of 5 shows that a click is not
  // held to the 0.15 s limit.
  settle();
  overlay.waitUntilIdle();
  EXPECT_EQ(windows->readCount(), 5);
  tap->mouseUp(clock->now());  // at once, and again 0.15 s later
  settle();
  overlay.waitUntilIdle();
  EXPECT_EQ(windows->readCount(), 6);
  clock->advance(0.15);
  overlay.waitUntilIdle();
  EXPECT_EQ(windows->readCount(), 7);
}

TEST_F(KeyEventEngineTest, RecoveryNoticeWaitsUntilTheTapIsReallyBack) {
  startEngine();
  // Two disables that are put right at once; with the third the count reaches the point at which a
  // report is made.
  for (int i = 0; i < 2; ++i) {
    clock->advance(1.0);
    tap->disableBySystem(platform::kTapDisabledByUserInput);
    settle();
  }
  tap->setSecureInputEnabled(true);
  tap->disableBySystem(platform::kTapDisabledByUserInput);  // the third: reported, but the tap must wait for Secure Input
  settle();
  EXPECT_FALSE(tap->isEnabled());
  EXPECT_TRUE(executor->notifications.empty());
  tap->setSecureInputEnabled(false);
  // The first poll comes after 0.5 s, finds the keyboard free and enables the tap. Only then may
  // the notice claim that the shortcuts were restored.
  clock->advance(0.5);
  settle();
  ASSERT_TRUE(tap->isEnabled());
  ASSERT_EQ(executor->notifications.size(), 1u);
  // The text depends on the reason: for user input it says the grab was taken away, while the
  // timeout test expects the wording about a busy computer.
  EXPECT_EQ(executor->notifications[0],
            (std::pair<QString, QString>{"Orvane Recovered Shortcuts",
                                         "The X server took Orvane's keyboard grab away several times. Orvane "
                                         "restored its shortcuts automatically."}));
  const auto recorded = notes();
  EXPECT_EQ(recorded.back(), "keyboard grab restored — the keyboard is free again");
}

namespace {

TEST_F(KeyEventEngineTest, TheTapGrabsLeaderKeysAndTheWholeKeyboardOnlyWhileASequenceMaySwallow) {
  startEngine();
  using Keys = std::set<std::pair<int, std::uint32_t>>;
  // Each pair is a key code and its Carbon modifiers. While idle only the leaders are grabbed,
  // Space alone and L with Option, so other keys are not held up by the engine.
  EXPECT_EQ(tap->grabs().keys, (Keys{{kSpace, 0}, {kL, 2048}}));
  EXPECT_FALSE(tap->grabs().wholeKeyboard);
  EXPECT_TRUE(tap->grabs().loneTapKeys.empty());
  // The keys whose swallowed events the engine may still replay, which a
  // tap letting the keyboard go for a slow engine types in their place.
  const auto mayReplay = [&] {
    std::vector<int> keys;
    // Only key codes are compared, in the order the tap was given the events.
    for (const platform::TapEvent& event : tap->grabs().mayReplay) keys.push_back(event.keyCode);
    return keys;
  };
  struct Step {
    const char* name;
    std::function<void()> type;
    // State expected after the step. The steps build on each other and share one engine, so they
    // cannot be reordered. J's release still needs the whole keyboard after Space is up, because
    // its press was swallowed; A typed 0.02 s after Space makes it ordinary typing and lets the
    // grab go.
    bool wholeKeyboard;
    std::vector<int> mayReplay;
  } steps[] = {
      {"hold leader down", [&] { tap->keyDown(kSpace, 10.0); }, true, {kSpace}},
      {"trigger key", [&] { tap->keyDown(kJ, 10.3); }, true, {}},
      {"leader up, trigger still down", [&] { tap->keyUp(kSpace, 10.4); }, true, {}},
      {"trigger up", [&] { tap->keyUp(kJ, 10.5); }, false, {}},
      {"hold leader down again", [&] { tap->keyDown(kSpace, 20.0); }, true, {kSpace}},
      {"typing into it", [&] { tap->keyDown(kA, 20.02); }, false, {}},
      {"combination leader", [&] { tap->keyUp(kSpace, 20.05); tap->keyUp(kA, 20.06); tap->keyDown(kL, 21.0, kOptionFlag); }, true, {}},
  };
  for (const Step& step : steps) {
    step.type();
    settle();
    EXPECT_EQ(tap->grabs().wholeKeyboard, step.wholeKeyboard) << step.name;
    EXPECT_EQ(mayReplay(), step.mayReplay) << step.name;
  }
  // The combination leader from the last step still holds the whole keyboard, so this checks that
  // turning the engine off in the middle of a sequence frees it.
  engine->disable();
  settle();
  EXPECT_FALSE(tap->grabs().wholeKeyboard);
}

// A leader that is a lone tap of Alt is told to the tap as both Alt keys,
// which need no grab: the tap keeps the focused window from taking the tap
// for its own.
TEST_F(KeyEventEngineTest, TheTapKnowsTheModifiersWhoseLoneTapLeads) {
  AppConfiguration configuration;
  configuration.setBindings({row(LeaderKey::hold(kSpace, true), {kJ}, "https://j.example"),
                             row(LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option)), {kJ},
                                 "https://alt-j.example")});
  // Replaces the bindings saved by SetUp() before the engine starts, so Option+L is no longer a
  // leader and is missing from the grabs below.
  store->save(configuration, ConfigurationStore::WriteMode::synchronous);
  startEngine();
  EXPECT_EQ(tap->grabs().loneTapKeys, (std::set<int>{58, 61}));
  EXPECT_EQ(tap->grabs().keys, (std::set<std::pair<int, std::uint32_t>>{{kSpace, 0}}));
}

// Whatever is typed, the engine never needs to swallow a key the tap could not hold back.
TEST_F(KeyEventEngineTest, RandomTypingNeverAsksToSwallowAnUnheldKey) {
  startEngine();
  // A fixed seed makes the generator repeat its numbers from run to run. The standard leaves the
  // distributions' algorithm open, so another library may type a different sequence.
  std::mt19937 random(19);
  const int keys[] = {kSpace, kJ, kK, kA, kL, 58 /* Option */};
  // Keys held at the moment. A key drawn again is released, so presses and releases pair up and
  // keys overlap at random.
  std::set<int> down;
  double t = 100;
  for (int i = 0; i < 3000; ++i) {
    // The gaps reach from quick typing to pauses in which Space becomes a leader; elsewhere 0.05 s
    // counts as typing and 0.3 s leads.
    t += std::uniform_real_distribution<double>(0.005, 0.4)(random);
    const int key = keys[random() % std::size(keys)];
    const std::uint64_t flags = down.count(58) ? kOptionFlag : 0;
    if (key == 58) {
      if (down.erase(58)) tap->flagsChanged(58, t, 0);
      else {
        down.insert(58);
        tap->flagsChanged(58, t, kOptionFlag);
      }
    } else if (down.erase(key)) {
      tap->keyUp(key, t, flags);
    } else {
      down.insert(key);
      tap->keyDown(key, t, flags);
    }
    if (i % 50 == 0) {
      // Jumps of up to 6 s sometimes pass the 5 s idle timeout, so sequences also end by timer and
      // not just by keys.
      clock->advance(std::uniform_real_distribution<double>(0, 6)(random));
      settle();
    }
  }
  settle();
  EXPECT_EQ(tap->unheldKeysAnsweredSwallow(), 0);
  // Without this the test could pass because no leader was ever recognised and nothing had to be
  // swallowed.
  EXPECT_GT(executor->executed.size(), 0u);  // sequences did run
}

}  // namespace

// The engine built as the application builds it: a Qt scheduler (moved to the
// engine thread) and the system clock instead of the manual clock. The hint
// delay, the ready indicator and the tap-leader idle timeout must fire by
// themselves; the wait is bounded and ends as soon as they did.
TEST_F(KeyEventEngineTest, WithTheApplicationsSchedulerTheTimersFireByThemselves) {
  // Shortened from the default of 5 s because this test waits in real time.
  defaults->setValue(PreferenceKeys::TapLeaderIdleTimeout, 0.2);
  observeNotifications();
  engine = std::make_unique<KeyEventEngine>(tap, workspace, common::Clock::system(),
                                            std::make_shared<common::QtScheduler>(), executor, hintWindow, *store,
                                            *preferences, center, dependencies());
  engine->start();
  settle();
  // Turns both the main loop and the engine thread until the condition holds, for at most 10 s. It
  // returns a last evaluation of the condition, so a timeout shows up as a failed expectation.
  const auto waitFor = [&](const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      engine->performOnEngineThreadAndWait([] {});
    }
    return done();
  };
  const auto contains = [](const auto& list, const QString& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
  };

  // Hold Space: nothing shows at once, the window and the ready icon follow the delay.
  tap->keyDown(kSpace, 100.0);
  settle();
  // Checked straight after settle(), which does not wait for timers: showing the window now would
  // mean that the delay was skipped.
  EXPECT_FALSE(contains(hintWindow->requests, "show 0"));
  EXPECT_TRUE(waitFor([&] { return contains(hintWindow->requests, "show 0") && contains(notifications, "ready"); }))
      << hintWindow->requests.size();
  tap->keyUp(kSpace, 101.0);
  settle();

  // A tap leader shows at once and its idle timeout closes it.
  hintWindow->requests.clear();
  // Sends the modifier key itself, unlike tapLeaderL(), so the tap sees Option go down before L
  // and come up after it, as on a real keyboard.
  tap->modifierDown(58, 102.0);
  tap->keyDown(kL, 102.1, kOptionFlag);
  tap->keyUp(kL, 102.2, kOptionFlag);
  tap->modifierUp(58, 102.3);
  settle();
  ASSERT_TRUE(isLeaderActive());
  // Waits for the core to be idle and for the window to have been told, since the request may
  // arrive after the state has changed.
  EXPECT_TRUE(waitFor([&] { return isIdle() && !hintWindow->requests.empty() && hintWindow->requests.back() == "hide"; }));
}
