#pragma once
// The lock that every writer of a configuration file holds from reading what
// it changes until the file is replaced: the app's store and each run of the
// command-line tool. It is a lock file beside the configuration
// ("config.json.lock") locked with flock(2): a holder that dies releases it
// at once, so no lock is ever left stale. Every path to one file takes the
// same lock: through symbolic links, the lock file is beside the file they
// name.
#include <QString>
#include <chrono>

namespace common {

class ConfigurationLock {
 public:
  enum class Failure { none, busy, unavailable };

  explicit ConfigurationLock(const QString& configPath);
  ~ConfigurationLock();
  ConfigurationLock(const ConfigurationLock&) = delete;
  ConfigurationLock& operator=(const ConfigurationLock&) = delete;

  // Beside the file the symbolic links of `configPath` name; beside
  // `configPath` itself when it is no link, or when no lock file can be made
  // in that file's folder (missing, not writable: the file cannot be
  // replaced there either, and the write says why).
  static QString lockPath(const QString& configPath);
  // How long a writer waits for the lock by default.
  static constexpr std::chrono::milliseconds kDefaultWait{20000};

  // Takes the lock, waiting up to `wait` for another holder; the folder of
  // the configuration must exist. On failure, failure() says why.
  bool lock(std::chrono::milliseconds wait = kDefaultWait);
  bool isLocked() const { return m_locked; }
  void unlock();
  Failure failure() const { return m_failure; }
  // The errno of an unavailable lock (the lock file could not be made or locked).
  int errorNumber() const { return m_errorNumber; }

 private:
  QString m_path;
  QString m_besideGivenPath;
  int m_fd = -1;
  bool m_locked = false;
  Failure m_failure = Failure::none;
  int m_errorNumber = 0;
};

}  // namespace common
