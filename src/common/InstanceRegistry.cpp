#include "common/InstanceRegistry.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLockFile>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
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
  m_lockWatcher.reset();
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
  if (m_marked && !m_lockWatcher) watchLock();
  const QString path = socketPath(m_identifier);
  if (path.isEmpty()) return;
  // The listener makes its socket again when a cleaner of old files removes it.
  m_listener = std::make_unique<DatagramListener>(
      path, [handler = std::move(handler)](const QByteArray& bytes) { handler(QString::fromUtf8(bytes)); }, context);
}

void InstanceRegistry::watchLock() {
  const QString folder = paths::runtimeDirectory();
  if (folder.isEmpty()) return;
  // A cleaner of old files may remove the lock file while the app runs; without
  // it a second start would run as a second instance. The folder's changes
  // tell, and the lock is taken again.
  m_lockWatcher = std::make_unique<QFileSystemWatcher>();
  m_lockWatcher->addPath(folder);
  QObject::connect(m_lockWatcher.get(), &QFileSystemWatcher::directoryChanged, m_lockWatcher.get(),
                   [this](const QString&) { lockAgainIfRemoved(); });
}

void InstanceRegistry::lockAgainIfRemoved() {
  if (!m_marked || !m_lockWatcher) return;
  const QString path = lockPath(m_identifier);  // makes the runtime folder again when it went
  if (path.isEmpty()) return;
  const QByteArray encoded = QFile::encodeName(path);
  struct stat st {};
  const auto lockIsMissing = [&] { return ::lstat(encoded.constData(), &st) != 0 && errno == ENOENT; };
  if (lockIsMissing()) {
    // The lock in hand believes it owns the file and removes it when released:
    // it is released onto a placeholder, then the lock is taken anew. A file
    // made in between by another process is left alone.
    const int placeholder = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (placeholder >= 0) {
      ::close(placeholder);
      m_lock->unlock();
      auto lock = std::make_unique<QLockFile>(path);
      lock->setStaleLockTime(0);
      if (lock->tryLock(0)) {
        qWarning("the lock file %s was removed; taking it again", qPrintable(path));
        m_lock = std::move(lock);
      } else {
        qWarning("the lock file %s was removed and cannot be taken again", qPrintable(path));
      }
    }
  }
  // A removed folder stops being watched, and is told as a change only after
  // it may already have been made again: each change makes sure it is watched.
  const QString folder = QFileInfo(path).path();
  if (!m_lockWatcher->directories().contains(folder)) m_lockWatcher->addPath(folder);
  // A cleaner still at work can remove the lock or folder as it is made: look
  // again shortly.
  if (lockIsMissing() || !m_lockWatcher->directories().contains(folder)) {
    QTimer::singleShot(m_retryDelay, m_lockWatcher.get(), [this] { lockAgainIfRemoved(); });
    m_retryDelay = std::min(m_retryDelay * 2, 60000);  // a folder that cannot be made is not polled hard
  } else {
    m_retryDelay = 200;
  }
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
