#pragma once
// What an engine in a benchmark reads besides its tap: preferences and a
// configuration store in a folder of their own, and a notification center.
#include <QTemporaryDir>
#include <memory>

#include "platform/FileUserDefaults.h"
#include "store/ConfigurationStore.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

struct EngineStores {
  QTemporaryDir dir;
  std::shared_ptr<platform::FileUserDefaults> defaults =
      std::make_shared<platform::FileUserDefaults>(dir.path(), "name.tirl.Orvane");
  std::unique_ptr<PreferencesManager> preferences;
  std::unique_ptr<ConfigurationStore> store;
  NotificationCenter center;

  EngineStores() {
    PreferencesManager::registerDefaultPreferences(*defaults);
    preferences = std::make_unique<PreferencesManager>(defaults);
    ConfigurationStore::Options options;
    options.configURL = dir.path() + "/config.json";
    store = std::make_unique<ConfigurationStore>(options);
  }
};
