#pragma once
// The engine on the X11 tap, as the app runs it, for benchmarks that measure
// what goes through the tap.
#include <memory>

#include "EngineStores.h"
#include "support/EngineStandIns.h"
#include "engine/KeyEventEngine.h"
#include "platform/linux/X11EventTap.h"
#include "platform/sim/SimPlatform.h"

namespace {

// The engine on the X11 tap, with Space as a hold leader that keeps its tap.
struct TapEngine : EngineStores {
  std::shared_ptr<platform::linux_x11::X11EventTap> tap = std::make_shared<platform::linux_x11::X11EventTap>();
  std::unique_ptr<KeyEventEngine> engine;

  TapEngine() {
    FlatKeysAndActionRow row;
    row.leaderKey = LeaderKey::hold(49, true);
    row.keys = {5};
    row.action = Action(Action::Kind::OpenURL{"https://example.com", {}, {}, {}});
    AppConfiguration configuration;
    configuration.setBindings({row});
    store->save(configuration, ConfigurationStore::WriteMode::synchronous);
    engine = std::make_unique<KeyEventEngine>(
        tap, std::make_shared<platform::sim::SimWorkspace>(),
        common::Clock::system(), std::make_shared<common::QtScheduler>(), std::make_shared<testing_support::IdleExecutor>(),
        std::make_shared<testing_support::SilentHintWindow>(), *store, *preferences, center);
    engine->start();
    engine->performOnEngineThreadAndWait([] {});
  }
};

}  // namespace
