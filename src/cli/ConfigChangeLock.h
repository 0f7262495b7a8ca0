#pragma once
#include <memory>

namespace common {
class ConfigurationLock;
}

namespace cli {

class ConfigStore;

// Held by a change from load to save, so that two tool processes changing the
// same file do not lose each other's change. Throws CLIError when another
// process keeps the lock for too long.
class ConfigChangeLock {
 public:
  explicit ConfigChangeLock(const ConfigStore& store);
  ~ConfigChangeLock();

 private:
  std::unique_ptr<common::ConfigurationLock> m_lock;
};

}  // namespace cli
