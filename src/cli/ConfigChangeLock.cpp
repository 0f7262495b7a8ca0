/*
 * Makes the store's folder, then takes the lock on its file, all in the constructor: either step
 * failing throws, so a constructed object means the lock was obtained.
 */
#include "cli/ConfigChangeLock.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "cli/CLIError.h"
#include "cli/ConfigStore.h"
#include "common/AtomicFile.h"
#include "common/ConfigurationLock.h"
#include "common/Paths.h"

namespace cli {

ConfigChangeLock::ConfigChangeLock(const ConfigStore& store) {
  const QString folder = QFileInfo(store.path()).absolutePath();
  QString error;
  // ConfigStore::save() makes this folder too, but runs only later, with the lock already held; a
  // first change may find no folder yet.
  if (!common::ensurePrivateDirectory(folder, &error)) {
    throw CLIError::platform(QStringLiteral("The folder %1 could not be created: %2")
                                 .arg(common::paths::abbreviateWithTilde(folder), error));
  }
  // The same lock the running app takes for each of its writes.
  m_lock = std::make_unique<common::ConfigurationLock>(store.path());
  if (!m_lock->lock()) {
    // Both values are copied out first, because the reset destroys the object they come from.
    const auto reason = m_lock->failure();
    const int lockError = m_lock->errorNumber();
    m_lock.reset();
    if (reason == common::ConfigurationLock::Failure::busy) {
      throw CLIError::platform(QStringLiteral("Another process is changing the configuration file %1; try again.")
                                   .arg(common::paths::abbreviateWithTilde(store.path())));
    }
    const int number = lockError;
    // An error number of 0 is worded as EIO, yet the exception still carries 0.
    throw CLIError::fileSystem(QStringLiteral("The configuration file %1 could not be locked for changing: %2")
                                   .arg(common::paths::abbreviateWithTilde(store.path()),
                                        QString::fromLocal8Bit(std::strerror(number ? number : EIO))),
                               number);
  }
}

// Defined here because unique_ptr needs the complete ConfigurationLock to delete it, and the
// header only declares that class.
ConfigChangeLock::~ConfigChangeLock() = default;

}  // namespace cli
