#pragma once
// The lock that every writer of a configuration file holds from reading what
// it changes until the file is replaced: the app's store and each run of the
// command-line tool. It is a lock file beside the configuration
// ("config.json.lock"); a holder that died leaves a stale lock, which the next
// writer takes over.
#include <QString>
#include <chrono>
#include <memory>

class QLockFile;

namespace common {

class ConfigurationLock {
 public:
  enum class Failure { none, busy, unavailable };

  explicit ConfigurationLock(const QString& configPath);
  ~ConfigurationLock();
  ConfigurationLock(const ConfigurationLock&) = delete;
  ConfigurationLock& operator=(const ConfigurationLock&) = delete;

  static QString lockPath(const QString& configPath);
  // How long a holder may keep the lock before others treat it as stale, and
  // how long a writer waits for it by default.
  static constexpr std::chrono::milliseconds kStaleAfter{60000};
  static constexpr std::chrono::milliseconds kDefaultWait{20000};

  // Takes the lock, waiting up to `wait` for another holder; the folder of
  // the configuration must exist. On failure, failure() says why.
  bool lock(std::chrono::milliseconds wait = kDefaultWait);
  bool isLocked() const { return m_locked; }
  void unlock();
  Failure failure() const { return m_failure; }

 private:
  QString m_path;
  std::unique_ptr<QLockFile> m_file;
  bool m_locked = false;
  Failure m_failure = Failure::none;
};

}  // namespace common
