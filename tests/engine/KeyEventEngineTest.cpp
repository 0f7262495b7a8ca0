// The engine on the simulated keyboard: the tap on the engine thread, effects
// applied for real, timers driven by the manual clock.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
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

struct RecordingExecutor : EngineActionExecutor {
  std::vector<std::pair<Action, std::optional<LeaderKey>>> executed;
  std::vector<std::pair<QString, QString>> notifications;
  void execute(const Action& action, const std::optional<LeaderKey>& leaderKey) override {
    executed.emplace_back(action, leaderKey);
  }
  void showNotification(const QString& title, const QString& text) override { notifications.emplace_back(title, text); }
};

struct RecordingHintWindow : EngineHintWindow {
  std::vector<QString> requests;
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
    requests.push_back(QStringLiteral("select-result %1").arg(index.value_or(-1)));
  }
  void selectSharedRow(int keyCode) override { requests.push_back(QStringLiteral("select-row %1").arg(keyCode)); }
  void stopShowingSharedWindow() override { requests.push_back("hide"); }
  void noteSharedTapLeaderTimeoutScheduled(const HintTapTimeoutCountdown& c) override {
    requests.push_back(QStringLiteral("countdown %1").arg(c.duration));
  }
  bool deferTapLeaderTimeoutIfHovered(qint64, std::function<void()> continuation) override {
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

constexpr int kSpace = 49, kJ = 38, kK = 40, kA = 0;

class KeyEventEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::sim::SimPlatform().install();
    defaults = std::make_shared<platform::FileUserDefaults>(dir.path() + "/prefs", "name.tirl.Orvane");
    PreferencesManager::registerDefaultPreferences(*defaults);
    preferences = std::make_unique<PreferencesManager>(defaults);
    ConfigurationStore::Options options;
    options.configURL = dir.path() + "/config.json";
    options.clock = clock;
    options.notificationCenter = &center;
    store = std::make_unique<ConfigurationStore>(options);
    AppConfiguration configuration;
    configuration.setBindings({row(LeaderKey::hold(kSpace, true), {kJ}, "https://j.example"),
                               row(LeaderKey::hold(kSpace, true), {kK, kA}, "https://ka.example")});
    store->save(configuration, ConfigurationStore::WriteMode::synchronous);
    recorder.setEnabled(true);
  }

  KeyEventEngine::Dependencies dependencies() {
    KeyEventEngine::Dependencies deps;
    deps.eventTap = tap;
    deps.workspace = workspace;
    deps.clock = clock;
    deps.scheduler = clock;
    deps.actionExecutor = executor;
    deps.hintWindow = hintWindow;
    deps.configurationStore = store.get();
    deps.preferences = preferences.get();
    deps.recorder = &recorder;
    deps.notificationCenter = &center;
    deps.showAlert = [this](const QString& title, const QString&) { alerts.push_back(title); };
    deps.launchArguments = launchArguments;
    return deps;
  }

  void startEngine() {
    engine = std::make_unique<KeyEventEngine>(dependencies());
    engine->start();
    settle();
  }

  // Lets queued work on the engine thread and the main thread run.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      engine->performOnEngineThreadAndWait([] {});
      QCoreApplication::processEvents();
    }
  }

  // Keys (down/up) the focused application received, as "↓49" / "↑38".
  std::vector<QString> received() {
    std::vector<QString> out;
    for (const TapEvent& e : tap->received()) {
      if (e.type == platform::kTapKeyDown) out.push_back(QStringLiteral("↓%1").arg(e.keyCode));
      if (e.type == platform::kTapKeyUp) out.push_back(QStringLiteral("↑%1").arg(e.keyCode));
    }
    return out;
  }

  QTemporaryDir dir;
  std::shared_ptr<platform::FileUserDefaults> defaults;
  std::unique_ptr<PreferencesManager> preferences;
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>(1000.0);
  NotificationCenter center;
  std::unique_ptr<ConfigurationStore> store;
  InputActivityRecorder recorder{clock};
  std::shared_ptr<SimEventTap> tap = std::make_shared<SimEventTap>();
  std::shared_ptr<platform::sim::SimWorkspace> workspace = std::make_shared<platform::sim::SimWorkspace>();
  std::shared_ptr<RecordingExecutor> executor = std::make_shared<RecordingExecutor>();
  std::shared_ptr<RecordingHintWindow> hintWindow = std::make_shared<RecordingHintWindow>();
  std::vector<QString> alerts;
  QStringList launchArguments;
  std::unique_ptr<KeyEventEngine> engine;
};

}  // namespace

TEST_F(KeyEventEngineTest, HoldSpaceSequenceRunsTheActionOnceAndLeavesNoKeyDown) {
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
  EXPECT_EQ(keys, (std::vector<QString>{"↓49", "↑49", "↓49", "↓38", "↑49", "↑38"}));
  // Replays are marked as the app's own and were recognised as such.
  int marked = 0;
  for (const TapEvent& e : tap->received()) marked += SelfGeneratedEventMarker::isMarked(e) ? 1 : 0;
  EXPECT_GE(marked, 2);
}

TEST_F(KeyEventEngineTest, HintRequestsReachTheWindowInOrder) {
  startEngine();
  tap->keyDown(kSpace, 30.0);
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
  const auto update = std::find(first, hintWindow->requests.end(), QString("update 1"));
  EXPECT_NE(update, hintWindow->requests.end());
  EXPECT_EQ(hintWindow->requests.back(), "hide");
}

TEST_F(KeyEventEngineTest, StartTwiceCreatesOneTapAndGlobalSwitchOffLeavesItDisabled) {
  startEngine();
  engine->start();
  settle();
  EXPECT_EQ(tap->createCount(), 1);
  defaults->setBool("GlobalEnabled", false);
  engine->enable();
  settle();
  EXPECT_FALSE(tap->isEnabled());
  EXPECT_EQ(hintWindow->requests.back(), "hide");
  // Keys now reach the application untouched.
  tap->keyDown(kSpace, 40.0);
  tap->keyDown(kJ, 40.5);
  settle();
  EXPECT_TRUE(executor->executed.empty());
  EXPECT_EQ(received(), (std::vector<QString>{"↓49", "↓38"}));
}

TEST_F(KeyEventEngineTest, TapCreationFailureAsksForAccessOrWarns) {
  tap->setCreationFails(true);
  startEngine();
  EXPECT_EQ(alerts, std::vector<QString>{"Failed to start keyboard event tap"});
}

TEST_F(KeyEventEngineTest, RepeatedTapDisablesAreReenabledAndReportedOnceBack) {
  startEngine();
  for (int i = 0; i < 3; ++i) {
    clock->advance(1.0);
    tap->disableBySystem();
    settle();
    EXPECT_TRUE(tap->isEnabled()) << i;
  }
  ASSERT_EQ(executor->notifications.size(), 1u);
  EXPECT_EQ(executor->notifications[0].first, "Orvane Recovered Shortcuts");
  EXPECT_EQ(engine->tapDisabledReportGate().history.size(), 3u);
}

TEST_F(KeyEventEngineTest, SecureInputDefersTheReenableUntilItClears) {
  startEngine();
  tap->setSecureInputEnabled(true);
  tap->disableBySystem();
  settle();
  EXPECT_FALSE(tap->isEnabled());
  bool waiting = false;
  engine->performOnEngineThreadAndWait([&] { waiting = engine->isWaitingForSecureInputToClear(); });
  EXPECT_TRUE(waiting);
  clock->advance(0.5);  // first poll: still on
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
  auto windows = std::make_shared<platform::sim::SimWindowList>();
  windows->setWindows(QList<QVariantMap>{platform::sim::SimWindowList::window(200, 3)});
  workspace->setRunning({{"/apps/disabled.desktop", "disabled", "Disabled", 200}});
  DisabledApplicationOverlayCache overlay(windows, workspace, clock, clock, 1);
  overlay.configure(true, {"/apps/disabled.desktop"}, std::nullopt);
  overlay.waitUntilIdle();
  ASSERT_TRUE(overlay.cachedHasDisabledOverlay());
  auto deps = dependencies();
  deps.overlayCache = &overlay;
  engine = std::make_unique<KeyEventEngine>(deps);
  engine->start();
  settle();
  tap->keyDown(kSpace, 50.0);
  tap->keyDown(kJ, 50.5);
  tap->keyUp(kJ, 50.6);
  tap->keyUp(kSpace, 50.7);
  tap->disableBySystem();
  settle();
  overlay.waitUntilIdle();
  EXPECT_TRUE(executor->executed.empty());
  EXPECT_EQ(received(), (std::vector<QString>{"↓49", "↓38", "↑38", "↑49"}));
  EXPECT_TRUE(tap->isEnabled());
}

TEST_F(KeyEventEngineTest, EventCacheKeepsTheLast257Events) {
  startEngine();
  for (int i = 0; i < 300; ++i) tap->keyDown(kA, 60.0 + i * 0.001);
  settle();
  engine->performOnEngineThreadAndWait([&] {
    EXPECT_FALSE(engine->cachedEvent(43).has_value());
    EXPECT_TRUE(engine->cachedEvent(44).has_value());
    EXPECT_TRUE(engine->cachedEvent(300).has_value());
  });
}

TEST_F(KeyEventEngineTest, DeveloperLogIsPrivateAndOneLinePerEvent) {
  const QString log = dir.path() + "/engine.log";
  launchArguments = {"orvane", "--runtime-smoke-debug-log", log};
  startEngine();
  tap->keyDown(kA, 70.0);
  tap->keyUp(kA, 70.1);
  settle();
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith("event id=1 type=10 key=0 marked=false autoRepeat=false effects="));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(KeyEventEngineConversion, FlagsAndMarker) {
  EXPECT_EQ(KeyEventEngine::carbonModifiers(0x100000 | 0x20000 | 0x10000), 256u + 512u);
  EXPECT_EQ(KeyEventEngine::carbonModifiers(0x80000 | 0x40000), 2048u + 4096u);
  TapEvent e;
  EXPECT_FALSE(SelfGeneratedEventMarker::isMarked(e));
  SelfGeneratedEventMarker::mark(e);
  EXPECT_TRUE(SelfGeneratedEventMarker::isMarked(e));
  e.sourceProcessID += 1;  // the marker from another process is not ours
  EXPECT_FALSE(SelfGeneratedEventMarker::isMarked(e));
  const auto mouse = KeyEventEngine::inputEvent(5, platform::kTapRightMouseDown, TapEvent{});
  ASSERT_TRUE(mouse.has_value());
  EXPECT_TRUE(mouse->cancelsLeader);
  EXPECT_FALSE(KeyEventEngine::inputEvent(5, 22, TapEvent{}).has_value());
  EXPECT_EQ(KeyEventEngine::eventMask(),
            (1ull << 10) | (1ull << 11) | (1ull << 12) | (1ull << 1) | (1ull << 2) | (1ull << 3) | (1ull << 4) |
                (1ull << 25) | (1ull << 26));
}
