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
#include <memory>
#include <optional>
#include <utility>

#include "common/RegularFile.h"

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

  // For a writer about to replace `target` (a file replacedFile() names),
  // its temporary file made in the target's folder. Where this thread holds
  // the lock beside a link that names `target` (no lock file could be made
  // beside the file then: its folder was missing, say), that is no lock of
  // the file for a writer that names it itself: the file's own lock is taken
  // into `own`, to be held until the file is replaced, and the file must be
  // as it was when the lock beside the link was taken, which is what the
  // holder read. Otherwise nothing is replaced: the errno and why.
  static std::optional<std::pair<int, QString>> lockBeforeReplacing(const QString& target,
                                                                    std::unique_ptr<ConfigurationLock>& own);
  // Whether this thread holds such a lock for `target`: no lock of the file
  // for the writers that name it itself, whose files in the making may be beside it.
  static bool isHeldBesideLinkTo(const QString& target);

 private:
  // What the file was when the lock beside a link that names `target` was
  // taken (nullopt inside: no file), when this thread holds one.
  static std::optional<std::optional<FileIdentity>> heldBesideLinkTo(const QString& target);

  QString m_configPath;
  QString m_path;
  QString m_besideGivenPath;
  // Held beside the link, not beside the file it names: the file then.
  bool m_besideLink = false;
  std::optional<FileIdentity> m_fileWhenLocked;
  int m_fd = -1;
  bool m_locked = false;
  Failure m_failure = Failure::none;
  int m_errorNumber = 0;
};

}  // namespace common
