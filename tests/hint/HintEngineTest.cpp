// The key engine driving the real hint panel (simulated event tap, offscreen
// window): holding Space shows the keys that can follow, a trigger key moves
// to its level, releasing everything closes the panel.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "common/Clock.h"
#include "engine/KeyEventEngine.h"
#include "hint/HintPanel.h"
#include "platform/sim/SimPanelWindowing.h"
#include "hint/HintWindowController.h"
#include "platform/FileUserDefaults.h"
#include "platform/sim/SimEventTap.h"
#include "platform/sim/SimPlatform.h"
#include "store/ConfigurationStore.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

namespace {

constexpr int kSpace = 49, kJ = 38, kK = 40, kA = 0;

// Actions that reach the executor are only counted, so a binding completed by the simulated keys
// has no effect outside the test.
struct NoExecutor : EngineActionExecutor {
  int executed = 0;
  void execute(const Action&, const std::optional<LeaderKey>&) override { ++executed; }
  void showNotification(const QString&, const QString&) override {}
};

// Every binding shares held Space as its leader and has a harmless action; only the keys after it
// matter for the panel.
FlatKeysAndActionRow row(std::vector<int> keys, const QString& description) {
  FlatKeysAndActionRow r;
  r.leaderKey = LeaderKey::hold(kSpace, true);
  r.keys = std::move(keys);
  r.action = Action(Action::Kind::Sleep{}, description);
  return r;
}

// Items that are not rows return null from row() and are skipped.
QStringList shownKeyNames(const HintPanel& panel) {
  QStringList names;
  for (const auto& item : panel.state().items)
    if (const auto* r = item.row()) names << r->keyName;
  return names;
}

}  // namespace

TEST(HintEngineTest, HoldingSpaceShowsTheKeysThatCanFollow) {
  QTemporaryDir dir;
  // The same base as the key timestamps below, so event times and the clock agree.
  auto clock = std::make_shared<common::ManualClock>(1000.0);
  auto defaults = std::make_shared<platform::FileUserDefaults>(dir.path() + "/prefs", "name.tirl.Orvane");
  PreferencesManager::registerDefaultPreferences(*defaults);
  defaults->setValue("HintWindowDelayAfterSpaceKeyDown", 0.0);
  PreferencesManager preferences(defaults);
  ConfigurationStore::Options options;
  options.configURL = dir.path() + "/config.json";
  options.clock = clock;
  ConfigurationStore store(options);
  AppConfiguration configuration;
  // Three bindings but two first keys: both K sequences must merge into one entry at the first
  // level and split into A and J at the second.
  configuration.setBindings({row({kJ}, "Journal"), row({kK, kA}, "Keep all"), row({kK, kJ}, "Keep journal")});
  // Saved synchronously, so the bindings are in the store before the engine starts.
  store.save(configuration, ConfigurationStore::WriteMode::synchronous);

  auto panel = std::make_shared<HintPanel>(std::make_shared<platform::sim::SimPanelWindowing>());
  HintWindowController::Dependencies hintDependencies;
  hintDependencies.configurationStore = &store;
  hintDependencies.preferences = &preferences;
  hintDependencies.clock = clock;
  hintDependencies.scheduler = clock;
  auto controller = std::make_shared<HintWindowController>(hintDependencies, panel);
  panel->setController(controller.get());

  auto tap = std::make_shared<platform::sim::SimEventTap>();
  NotificationCenter center;
  KeyEventEngine engine(tap, std::make_shared<platform::sim::SimWorkspace>(), clock, clock,
                        std::make_shared<NoExecutor>(), controller, store, preferences, center);
  // A stop asked for by the controller goes through the engine's hint request instead of straight
  // back into the controller.
  controller->setRequestStop([&engine] {
    engine.hintRequest([](EngineHintWindow& window) { window.stopShowingSharedWindow(); });
  });
  // Lets work pass between the threads without moving time: the empty task waits for the engine
  // thread, processEvents runs what was posted to this one, and runDue fires timers already due.
  // One step can queue work for another, hence the repeats.
  auto settle = [&] {
    for (int i = 0; i < 5; ++i) {
      engine.performOnEngineThreadAndWait([] {});
      QCoreApplication::processEvents();
      clock->runDue();
    }
  };
  engine.start();
  settle();

  tap->keyDown(kSpace, 1000.0);
  settle();
  clock->advance(5.0);  // past the activation delay: the engine asks for the panel
  settle();
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->state().contextKeyNames, QStringList{"Space"});
  EXPECT_EQ(shownKeyNames(*panel), QStringList({"J", "K"}));

  // Space stays down while K is tapped, so the panel moves to K's level and must remain there
  // after K is released.
  tap->keyDown(kK, 1005.5);
  tap->keyUp(kK, 1005.6);
  settle();
  EXPECT_EQ(panel->state().contextKeyNames, QStringList({"Space", "K"}));
  EXPECT_EQ(shownKeyNames(*panel), QStringList({"A", "J"}));

  // Space is the last key held, so letting it go must hide the panel.
  tap->keyUp(kSpace, 1005.7);
  settle();
  EXPECT_FALSE(panel->isVisible());
  engine.stop();
  // Runs what stopping has queued while the panel and controller still exist.
  settle();
}
