#pragma once
// The app's user defaults and configuration file in a test's private folder,
// as the shell tests set them up.
#include <QTemporaryDir>
#include <memory>

#include "common/Clock.h"
#include "platform/FileUserDefaults.h"
#include "store/ConfigurationStore.h"

namespace apptest {

inline std::shared_ptr<platform::FileUserDefaults> folderDefaults(const QTemporaryDir& dir) {
  return std::make_shared<platform::FileUserDefaults>(dir.path() + "/prefs", "name.tirl.Orvane");
}

inline ConfigurationStore::Options folderStoreOptions(const QTemporaryDir& dir,
                                                      std::shared_ptr<common::Clock> clock = nullptr,
                                                      NotificationCenter* center = nullptr) {
  ConfigurationStore::Options options;
  options.configURL = dir.path() + "/config.json";
  if (clock) options.clock = std::move(clock);
  options.notificationCenter = center;
  return options;
}

}  // namespace apptest
