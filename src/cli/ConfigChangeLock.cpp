#include "cli/ConfigChangeLock.h"

#include <QFileInfo>

#include "cli/CLIError.h"
#include "cli/ConfigStore.h"
#include "common/AtomicFile.h"
#include "common/ConfigurationLock.h"
#include "common/Paths.h"

namespace cli {

ConfigChangeLock::ConfigChangeLock(const ConfigStore& store) {
  const QString folder = QFileInfo(store.path()).absolutePath();
  QString error;
  if (!common::ensurePrivateDirectory(folder, &error)) {
    throw CLIError::platform(QStringLiteral("The folder %1 could not be created: %2")
                                 .arg(common::paths::abbreviateWithTilde(folder), error));
  }
  // The same lock the running app takes for each of its writes.
  m_lock = std::make_unique<common::ConfigurationLock>(store.path());
  if (!m_lock->lock()) {
    const auto reason = m_lock->failure();
    m_lock.reset();
    if (reason == common::ConfigurationLock::Failure::busy) {
      throw CLIError::platform(QStringLiteral("Another process is changing the configuration file %1; try again.")
                                   .arg(common::paths::abbreviateWithTilde(store.path())));
    }
    throw CLIError::platform(QStringLiteral("The configuration file %1 could not be locked for changing.")
                                 .arg(common::paths::abbreviateWithTilde(store.path())));
  }
}

ConfigChangeLock::~ConfigChangeLock() = default;

}  // namespace cli
