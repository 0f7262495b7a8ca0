#pragma once
// The preferences and configuration store a hint window controller reads, in
// a temporary folder, with the hint shown at once after the leader goes down.
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "common/Clock.h"
#include "hint/HintWindowController.h"
#include "platform/FileUserDefaults.h"
#include "store/ConfigurationStore.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

struct HintWindowTestStores {
  // `storeUsesClock`: the store stamps backups with `clock`, not the system's.
  explicit HintWindowTestStores(std::shared_ptr<common::ManualClock> clock, bool storeUsesClock = false)
      : clock(std::move(clock)) {
    defaults = std::make_shared<platform::FileUserDefaults>(dir.path() + "/prefs", "name.tirl.Orvane");
    PreferencesManager::registerDefaultPreferences(*defaults);
    defaults->setValue("HintWindowDelayAfterSpaceKeyDown", 0.0);
    preferences = std::make_unique<PreferencesManager>(defaults);
    ConfigurationStore::Options options;
    options.configURL = dir.path() + "/config.json";
    if (storeUsesClock) options.clock = this->clock;
    options.notificationCenter = &notifications;
    store = std::make_unique<ConfigurationStore>(options);
  }

  void saveBindings(const std::vector<FlatKeysAndActionRow>& rows, std::vector<KeyBindingGroupMetadata> groups = {}) {
    AppConfiguration configuration;
    configuration.setBindings(rows);
    configuration.groupMetadata = std::move(groups);
    store->save(configuration, ConfigurationStore::WriteMode::synchronous);
  }

  // The store, preferences and clock (also as the scheduler) filled in; the
  // store's changes reach the controller, which reads them in place.
  HintWindowController::Dependencies dependencies() {
    HintWindowController::Dependencies d;
    d.configurationStore = store.get();
    d.preferences = preferences.get();
    d.clock = clock;
    d.scheduler = clock;
    d.notificationCenter = &notifications;
    d.runInBackground = [](std::function<void()> work) { work(); };
    return d;
  }

  QTemporaryDir dir;
  NotificationCenter notifications;
  std::shared_ptr<common::ManualClock> clock;
  std::shared_ptr<platform::FileUserDefaults> defaults;
  std::unique_ptr<PreferencesManager> preferences;
  std::unique_ptr<ConfigurationStore> store;
};
