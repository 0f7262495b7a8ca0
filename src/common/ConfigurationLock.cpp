#include "common/ConfigurationLock.h"

#include <QFile>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/AtomicFile.h"

namespace common {

// An advisory lock (flock) on the lock file: the kernel drops it when its
// holder ends however it ends, so a lock is never left stale. The holder
// removes the file when it is done; a writer that locked a file already
// removed (it opened it just before) finds that out and tries again.

QString ConfigurationLock::lockPath(const QString& configPath) {
  return replacedFile(configPath) + QStringLiteral(".lock");
}

ConfigurationLock::ConfigurationLock(const QString& configPath)
    : m_configPath(configPath), m_path(lockPath(configPath)), m_besideGivenPath(configPath + QStringLiteral(".lock")) {}

ConfigurationLock::~ConfigurationLock() { unlock(); }

namespace {

// The locks this thread holds beside a link instead of beside the file the
// link names. A writer takes its lock and replaces the file on one thread.
thread_local std::vector<const ConfigurationLock*> heldBesideLinks;

enum class Attempt { locked, busy, failed };

Attempt tryOnce(const QByteArray& path, int& fd) {
  fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Attempt::failed;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    fd = -1;
    errno = error;
    return error == EWOULDBLOCK || error == EINTR ? Attempt::busy : Attempt::failed;
  }
  // Still the file at the path (not one its last holder removed meanwhile)?
  struct stat opened {}, named {};
  if (::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev &&
      opened.st_ino == named.st_ino) {
    return Attempt::locked;
  }
  ::close(fd);
  fd = -1;
  return Attempt::busy;
}

}  // namespace

bool ConfigurationLock::lock(std::chrono::milliseconds wait) {
  if (m_locked) return true;
  // Beside the file the links name now: a folder missing before may be there.
  m_path = lockPath(m_configPath);
  QByteArray path = QFile::encodeName(m_path);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Writers hold the lock for milliseconds: short polls that grow slowly.
  std::chrono::milliseconds pause{1};
  bool besideLink = false;
  for (;;) {
    switch (tryOnce(path, m_fd)) {
      case Attempt::locked:
        m_locked = true;
        m_failure = Failure::none;
        if (besideLink) {
          m_besideLink = true;
          m_fileWhenLocked = fileIdentity(m_configPath);
          heldBesideLinks.push_back(this);
        }
        return true;
      case Attempt::failed:
        if (m_path != m_besideGivenPath && (errno == ENOENT || errno == ENOTDIR || errno == EACCES ||
                                            errno == EPERM || errno == EROFS)) {
          // No lock file beside the file the links name: nothing can replace
          // that file either, so the lock beside the link serves.
          m_path = m_besideGivenPath;
          path = QFile::encodeName(m_path);
          besideLink = true;
          continue;
        }
        m_failure = Failure::unavailable;
        m_errorNumber = errno;
        return false;
      case Attempt::busy:
        break;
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
}

void ConfigurationLock::unlock() {
  if (!m_locked) return;
  if (m_besideLink) {
    std::erase(heldBesideLinks, this);
    m_besideLink = false;
  }
  // Removed while still held, so that no one takes a lock on a file that is
  // about to go.
  ::unlink(QFile::encodeName(m_path).constData());
  ::close(m_fd);
  m_fd = -1;
  m_locked = false;
}

std::optional<std::optional<FileIdentity>> ConfigurationLock::heldBesideLinkTo(const QString& target) {
  for (const ConfigurationLock* lock : heldBesideLinks) {
    if (replacedFile(lock->m_configPath) == target) return lock->m_fileWhenLocked;
  }
  return std::nullopt;
}

bool ConfigurationLock::isHeldBesideLinkTo(const QString& target) { return heldBesideLinkTo(target).has_value(); }

std::optional<std::pair<int, QString>> ConfigurationLock::lockBeforeReplacing(const QString& target,
                                                                              std::unique_ptr<ConfigurationLock>& own) {
  const std::optional<std::optional<FileIdentity>> read = heldBesideLinkTo(target);
  if (!read) return std::nullopt;
  // A writer that names the file itself locks beside it: that lock too.
  own = std::make_unique<ConfigurationLock>(target);
  if (!own->lock()) {
    const bool busy = own->failure() == Failure::busy;
    const int number = busy ? EBUSY : (own->errorNumber() ? own->errorNumber() : EIO);
    own.reset();
    return std::pair{number, busy ? QStringLiteral("Another process kept the file locked")
                                  : QString::fromLocal8Bit(std::strerror(number))};
  }
  if (fileIdentity(target) != *read) {
    own.reset();
    return std::pair{EAGAIN, QStringLiteral("Another writer changed the file while this change was being made "
                                            "(its folder was not there when the change began); nothing was "
                                            "replaced, try again")};
  }
  return std::nullopt;
}

}  // namespace common
