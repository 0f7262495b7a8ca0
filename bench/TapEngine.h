#pragma once
// The engine on the X11 tap, as the app runs it, for benchmarks that measure
// what goes through the tap.
#include <QTemporaryDir>
#include <memory>

#include "support/EngineStandIns.h"
#include "engine/KeyEventEngine.h"
#include "platform/FileUserDefaults.h"
#include "platform/linux/X11EventTap.h"
#include "platform/sim/SimPlatform.h"
#include "store/ConfigurationStore.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

namespace {

// The engine on the X11 tap, with Space as a hold leader that keeps its tap.
struct TapEngine {
  QTemporaryDir dir;
  std::shared_ptr<platform::FileUserDefaults> defaults =
      std::make_shared<platform::FileUserDefaults>(dir.path(), "name.tirl.Orvane");
  std::unique_ptr<PreferencesManager> preferences;
  std::unique_ptr<ConfigurationStore> store;
  NotificationCenter center;
  std::unique_ptr<KeyEventEngine> engine;

  TapEngine() {
    PreferencesManager::registerDefaultPreferences(*defaults);
    preferences = std::make_unique<PreferencesManager>(defaults);
    ConfigurationStore::Options options;
    options.configURL = dir.path() + "/config.json";
    store = std::make_unique<ConfigurationStore>(options);
    FlatKeysAndActionRow row;
    row.leaderKey = LeaderKey::hold(49, true);
    row.keys = {5};
    row.action = Action(Action::Kind::OpenURL{"https://example.com", {}, {}, {}});
    AppConfiguration configuration;
    configuration.setBindings({row});
    store->save(configuration, ConfigurationStore::WriteMode::synchronous);
    engine = std::make_unique<KeyEventEngine>(
        std::make_shared<platform::linux_x11::X11EventTap>(), std::make_shared<platform::sim::SimWorkspace>(),
        common::Clock::system(), std::make_shared<common::QtScheduler>(), std::make_shared<testing_support::IdleExecutor>(),
        std::make_shared<testing_support::SilentHintWindow>(), *store, *preferences, center);
    engine->start();
    engine->performOnEngineThreadAndWait([] {});
  }
};

}  // namespace
