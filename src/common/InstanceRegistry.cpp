#include "common/InstanceRegistry.h"

#include <QFileInfo>
#include <QLockFile>
#include <cerrno>
#include <csignal>
#include <unistd.h>

#include "common/LocalDatagram.h"
#include "common/Paths.h"

namespace common {
namespace {

QString lockPath(const QString& identifier) {
  const QString runtime = paths::runtimeDirectory();
  return runtime.isEmpty() ? QString() : runtime + QLatin1Char('/') + identifier + QStringLiteral(".lock");
}

QString socketPath(const QString& identifier) {
  const QString runtime = paths::runtimeDirectory();
  return runtime.isEmpty() ? QString() : runtime + QLatin1Char('/') + identifier + QStringLiteral(".sock");
}

}  // namespace

InstanceRegistry::InstanceRegistry(QString identifier) : m_identifier(std::move(identifier)) {}
InstanceRegistry::~InstanceRegistry() {
  m_listener.reset();
  if (m_lock) m_lock->unlock();
}

bool InstanceRegistry::markRunning() {
  if (m_marked) return true;
  const QString path = lockPath(m_identifier);
  if (path.isEmpty()) return false;
  m_lock = std::make_unique<QLockFile>(path);
  m_lock->setStaleLockTime(0);  // only a dead owner makes the lock stale
  if (!m_lock->tryLock(0)) {
    m_lock.reset();
    return false;
  }
  m_marked = true;
  return true;
}

void InstanceRegistry::setHandOverHandler(std::function<void(const QString&)> handler, QObject* context) {
  const QString path = socketPath(m_identifier);
  if (path.isEmpty()) return;
  m_listener = std::make_unique<DatagramListener>(
      path, [handler = std::move(handler)](const QByteArray& bytes) { handler(QString::fromUtf8(bytes)); },
      context);
}

bool InstanceRegistry::isRunning(const QString& identifier) {
  const QString path = lockPath(identifier);
  if (path.isEmpty() || !QFileInfo::exists(path)) return false;
  QLockFile lock(path);
  qint64 pid = 0;
  QString host, app;
  if (!lock.getLockInfo(&pid, &host, &app)) return false;
  if (pid <= 0 || pid == ::getpid()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool InstanceRegistry::handOver(const QString& identifier, const QString& url) {
  const QString path = socketPath(identifier);
  if (path.isEmpty()) return false;
  // A burst of starts can fill the running instance's queue for a moment.
  for (int attempt = 0; attempt < 300; ++attempt) {
    const SendOutcome outcome = sendDatagram(path, url.toUtf8());
    if (outcome != SendOutcome::Busy) return outcome == SendOutcome::Sent;
    ::usleep(10000);
  }
  return false;
}

}  // namespace common
