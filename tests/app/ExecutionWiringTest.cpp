// A bound action's whole road on the simulated keyboard: the engine reaches
// the binding, hands it to the executor on the main thread, and the executor
// plans and carries it out through the boundary; the pasteboard gets the answer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "actions/ActionExecutor.h"
#include "common/Clock.h"
#include "engine/KeyEventEngine.h"
#include "platform/FileUserDefaults.h"
#include "platform/sim/SimEventTap.h"
#include "platform/sim/SimPlatform.h"
#include "store/ConfigurationStore.h"
#include "store/PreferencesManager.h"
#include "support/EngineStandIns.h"
#include "support/RecordingActionBoundary.h"

using namespace actions;

namespace {


// Builds a binding reached by holding key 49, the space bar in the test below, and then pressing
// the given keys. The leader here must stay equal to the one the test expects at its end.
FlatKeysAndActionRow binding(std::vector<int> keys, Action::Kind kind) {
  FlatKeysAndActionRow row;
  row.leaderKey = LeaderKey::hold(49, true);
  row.keys = std::move(keys);
  row.action = Action(std::move(kind));
  return row;
}

TEST(ExecutionWiring, ABoundActionReachesTheBoundaryAndThePasteboard) {
  constexpr int kSpace = 49, kJ = 38, kK = 40;
  QTemporaryDir dir;
  platform::sim::SimPlatform sim;
  auto defaults = std::make_shared<platform::FileUserDefaults>(dir.path() + "/prefs", "name.tirl.Orvane");
  PreferencesManager::registerDefaultPreferences(*defaults);
  PreferencesManager preferences(defaults);
  auto clock = std::make_shared<common::ManualClock>(1000.0);
  NotificationCenter center;
  ConfigurationStore::Options options;
  options.configURL = dir.path() + "/config.json";
  options.clock = clock;
  options.notificationCenter = &center;
  ConfigurationStore store(options);
  AppConfiguration configuration;
  configuration.setBindings(
      {binding({kJ}, Action::Kind::OpenURL{"https://j.example", std::nullopt, std::nullopt, std::nullopt}),
       binding({kK}, Action::Kind::GetLeaderKey{Action::Kind::GetLeaderKeyKind::keyCodeText})});
  // The bindings are saved before the engine is made, so it finds them when it starts.
  store.save(configuration, ConfigurationStore::WriteMode::synchronous);

  auto boundary = std::make_shared<testing_support::RecordingActionBoundary>();
  InputActivityRecorder recorder(clock);
  recorder.setEnabled(true);
  ActionExecutor::Dependencies executorDependencies;
  executorDependencies.boundary = boundary;
  executorDependencies.errors = std::make_shared<RuntimeErrorPresenter>(RuntimeErrorPresenter::Dependencies{});
  // The pasteboard the executor writes to is the one the test reads at the end.
  executorDependencies.pasteboard = sim.pasteboard;
  executorDependencies.recorder = &recorder;
  const auto executor = ActionExecutor::create(std::move(executorDependencies));

  auto tap = std::make_shared<platform::sim::SimEventTap>();
  KeyEventEngine::Dependencies deps;
  deps.recorder = &recorder;
  KeyEventEngine engine(tap, sim.workspace, clock, clock, executor,
                        std::make_shared<testing_support::SilentHintWindow>(), store, preferences, center, deps);
  engine.start();
  // Work passes back and forth between the engine's thread and the main thread. Each round lets
  // the engine's thread finish what it has and then runs the main thread's events; several rounds
  // let one step's follow-up work complete as well.
  const auto settle = [&] {
    for (int i = 0; i < 5; ++i) {
      engine.performOnEngineThreadAndWait([] {});
      QCoreApplication::processEvents();
    }
  };
  // The tap is enabled only once the start has run through, and keys sent earlier could be lost.
  settle();
  ASSERT_TRUE(tap->isEnabled());

  // Space stays down from 11.0 to 12.0, so J and K are both pressed within one hold and each
  // reaches its own binding.
  tap->keyDown(kSpace, 11.0);
  tap->keyDown(kJ, 11.5);
  tap->keyUp(kJ, 11.6);
  tap->keyDown(kK, 11.8);
  tap->keyUp(kK, 11.9);
  tap->keyUp(kSpace, 12.0);
  settle();

  // Only J's action goes through the boundary. K's answer goes to the pasteboard and adds no call
  // here.
  EXPECT_EQ(boundary->calls, QStringList{"open https://j.example -"});
  // The text begins with 49, the code of the held space bar that led to K's binding.
  EXPECT_EQ(sim.pasteboard->string(), "49(0)");
  EXPECT_EQ(executor->lastLeaderKey(), LeaderKey::hold(kSpace, true));
  // The engine uses the store, the preferences, the center and the recorder, which are locals of
  // this test. It is stopped, and its remaining work run, before they go away.
  engine.stop();
  settle();
}

}  // namespace
