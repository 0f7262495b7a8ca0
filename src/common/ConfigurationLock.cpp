#include "common/ConfigurationLock.h"

#include <QFile>
#include <QLockFile>
#include <QThread>
#include <algorithm>

namespace common {

QString ConfigurationLock::lockPath(const QString& configPath) { return configPath + QStringLiteral(".lock"); }

ConfigurationLock::ConfigurationLock(const QString& configPath)
    : m_path(lockPath(configPath)), m_file(std::make_unique<QLockFile>(m_path)) {
  m_file->setStaleLockTime(int(kStaleAfter.count()));
}

ConfigurationLock::~ConfigurationLock() { unlock(); }

bool ConfigurationLock::lock(std::chrono::milliseconds wait) {
  if (m_locked) return true;
  // QLockFile's own wait sleeps 100 ms and doubles it: writers that hold the
  // lock for a few milliseconds would make each other wait seconds. Short
  // polls that grow slowly keep a busy file moving.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (m_file->tryLock(0)) break;
    if (m_file->error() != QLockFile::LockFailedError) {
      m_failure = Failure::unavailable;
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      m_failure = Failure::busy;
      return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    QThread::msleep(static_cast<unsigned long>(std::max<qint64>(1, std::min(pause, left).count())));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  m_locked = true;
  m_failure = Failure::none;
  // The lock names this process and its host: it is the user's own, like the files beside it.
  QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return true;
}

void ConfigurationLock::unlock() {
  if (!m_locked) return;
  m_file->unlock();
  m_locked = false;
}

}  // namespace common
