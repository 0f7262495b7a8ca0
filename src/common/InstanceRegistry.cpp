#include "common/InstanceRegistry.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLockFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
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

QString errorText(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

// Why the lock file at `path` could not be taken although no live process
// holds it. `errorNumber` is the errno the attempt left, 0 when unknown.
QString lockProblem(const QString& path, QLockFile::LockError error, int errorNumber) {
  const QString shown = paths::abbreviateWithTilde(path);
  switch (error) {
    case QLockFile::PermissionError:
      return QStringLiteral("The lock file %1 cannot be made: %2.")
          .arg(shown, errorText(errorNumber != 0 ? errorNumber : EACCES));
    case QLockFile::UnknownError:
      return errorNumber != 0 ? QStringLiteral("The lock file %1 cannot be written: %2.").arg(shown, errorText(errorNumber))
                              : QStringLiteral("The lock file %1 cannot be written.").arg(shown);
    case QLockFile::LockFailedError:
    case QLockFile::NoError:
      break;
  }
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return QStringLiteral("The lock file %1 is not a file. Remove it.").arg(shown);
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return QStringLiteral("The lock file %1 cannot be read: %2. Remove it if Orvane does not run.")
        .arg(shown, file.errorString());
  }
  QLockFile lock(path);
  qint64 pid = 0;
  QString host, application;
  if (!lock.getLockInfo(&pid, &host, &application)) {
    return QStringLiteral("The lock file %1 names no running program. Remove it if Orvane does not run.").arg(shown);
  }
  return QStringLiteral("The lock file %1 of a program that has ended cannot be removed. Remove it yourself.")
      .arg(shown);
}

}  // namespace

InstanceRegistry::InstanceRegistry(QString identifier) : m_identifier(std::move(identifier)) {}
InstanceRegistry::~InstanceRegistry() {
  m_watcher.reset();
  m_listener.reset();
  if (m_lock) m_lock->unlock();
}

bool InstanceRegistry::markRunning() {
  if (m_marked) return true;
  m_markProblem.clear();
  const QString path = lockPath(m_identifier);
  if (path.isEmpty()) {
    m_markProblem = QStringLiteral("No private runtime folder for the lock file can be made.");
    return false;
  }
  m_lock = std::make_unique<QLockFile>(path);
  m_lock->setStaleLockTime(0);  // only a dead owner makes the lock stale
  errno = 0;
  const bool locked = m_lock->tryLock(0);
  const int errorNumber = errno;
  if (!locked) {
    const QLockFile::LockError error = m_lock->error();
    m_lock.reset();
    if (error != QLockFile::LockFailedError || !isRunning(m_identifier)) {
      m_markProblem = lockProblem(path, error, errorNumber);
    }
    return false;
  }
  m_marked = true;
  return true;
}

void InstanceRegistry::setHandOverHandler(std::function<void(const QString&)> handler, QObject* context) {
  m_handler = std::move(handler);
  m_context = context;
  listen();
  const QString folder = paths::runtimeDirectory();
  if (folder.isEmpty()) return;
  // A cleaner of old files may remove the socket while the app runs: the
  // folder's changes tell, and the socket is made again.
  m_watcher = std::make_unique<QFileSystemWatcher>();
  m_watcher->addPath(folder);
  QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(),
                   [this](const QString&) { listenAgainIfRemoved(); });
}

void InstanceRegistry::listen() {
  const QString path = socketPath(m_identifier);
  if (path.isEmpty() || !m_handler) return;
  m_listener.reset();
  m_listener = std::make_unique<DatagramListener>(
      path, [handler = m_handler](const QByteArray& bytes) { handler(QString::fromUtf8(bytes)); }, m_context);
  struct stat st {};
  m_socketInode = ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<quint64>(st.st_ino) : 0;
}

void InstanceRegistry::listenAgainIfRemoved() {
  if (!m_listener) return;
  const QString path = socketPath(m_identifier);  // makes the runtime folder again when it went
  if (path.isEmpty()) return;
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode) &&
      static_cast<quint64>(st.st_ino) == m_socketInode) {
    return;
  }
  qWarning("the socket %s was removed; making it again", qPrintable(path));
  listen();
  const QString folder = QFileInfo(path).path();
  if (m_watcher && !m_watcher->directories().contains(folder)) m_watcher->addPath(folder);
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
  // A burst of starts can fill the running instance's queue for a moment; a
  // running instance that is still starting, or makes its removed socket
  // again, has none for a moment.
  const QDeadlineTimer busyBound(3000);
  const QDeadlineTimer missingBound(10000);
  for (;;) {
    const SendOutcome outcome = sendDatagram(path, url.toUtf8());
    if (outcome == SendOutcome::Sent) return true;
    if (outcome == SendOutcome::Busy && !busyBound.hasExpired()) {
      ::usleep(10000);
    } else if (outcome == SendOutcome::NoListener && !missingBound.hasExpired() && isRunning(identifier)) {
      ::usleep(50000);
    } else {
      return false;
    }
  }
}

}  // namespace common
