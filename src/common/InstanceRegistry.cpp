#include "common/InstanceRegistry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FolderWatch.h"
#include "common/LocalDatagram.h"
#include "common/Paths.h"

namespace common {

static_assert(InstanceRegistry::kLongestHandedOverURL == kLongestDatagram);
// The runtime folder is chosen so that the app's socket name fits.
static_assert(std::char_traits<char>::length(paths::kBundleIdentifier) + sizeof("/.sock") - 1 <=
              paths::kRuntimeSocketRoom);

namespace {

QString runtimeFile(const QString& identifier, const char* suffix) {
  const QString runtime = paths::runtimeDirectory();
  return runtime.isEmpty() ? QString() : runtime + QLatin1Char('/') + identifier + QLatin1String(suffix);
}
QString lockPath(const QString& identifier) { return runtimeFile(identifier, ".lock"); }
QString socketPath(const QString& identifier) { return runtimeFile(identifier, ".sock"); }

QString errorText(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

// What the lock file says of its holder, in the form Qt's QLockFile writes
// and reads (versions of the app before the lock was a flock read it):
// process id, program name, host name, machine and boot ids, a line each.
QByteArray lockContents() {
  QByteArray program;
  char exe[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length > 0) {
    program = QFileInfo(QFile::decodeName(QByteArray(exe, static_cast<qsizetype>(length)))).fileName().toUtf8();
  }
  return QByteArray::number(::getpid()) + '\n' + program + '\n' + QSysInfo::machineHostName().toUtf8() + '\n' +
         QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
}

// The process id a lock file's text names, 0 when it names none.
qint64 namedProcess(const QByteArray& text) {
  bool ok = false;
  const qint64 pid = text.left(text.indexOf('\n')).toLongLong(&ok);
  return ok && pid > 0 ? pid : 0;
}

// The start of an open file's text (a lock file's is a few lines).
QByteArray readStart(int fd) {
  char buffer[4096];
  ssize_t n;
  do {
    n = ::pread(fd, buffer, sizeof buffer, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 ? QByteArray(buffer, static_cast<qsizetype>(n)) : QByteArray();
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

// A lock file this process holds: open, flock'ed, and known by its inode, so
// that a file made at its path since is never taken for it.
class InstanceLock {
 public:
  enum class Outcome { taken, heldElsewhere, problem };
  struct Attempt {
    Outcome outcome = Outcome::problem;
    QString problem;  // with Outcome::problem, why, as a sentence
  };

  InstanceLock() = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Releases the lock, and removes the file where its path still names it:
  // the path may name another by now (the folder moved, or a cleaner removed
  // ours and a later start made its own).
  ~InstanceLock() {
    if (m_fd < 0) return;
    const QByteArray encoded = QFile::encodeName(m_path);
    struct stat named {};
    if (::lstat(encoded.constData(), &named) == 0 && sameFile(named, m_file)) ::unlink(encoded.constData());
    ::close(m_fd);
  }

  const QString& path() const { return m_path; }
  // Whether `path` names this lock's file (its folder may have been renamed to
  // the one chosen now); it is known by that path from then on.
  bool isAt(const QString& path) {
    struct stat named {};
    if (m_fd < 0 || ::lstat(QFile::encodeName(path).constData(), &named) != 0 || !sameFile(named, m_file)) return false;
    m_path = path;
    return true;
  }

  // Takes the lock file at `path`. The lock is the flock, which the kernel
  // drops when its holder ends however it ends: a file no live process holds
  // is taken over whether it names an ended program or nothing (its maker
  // ended before writing). Only a file the app does not write is left alone.
  Attempt take(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    const QString shown = paths::abbreviateWithTilde(path);
    const auto problem = [&](const QString& text, const QString& detail = QString()) {
      return Attempt{Outcome::problem, detail.isNull() ? text.arg(shown) : text.arg(shown, detail)};
    };
    int heldLooks = 0;
    for (int replaced = 0; replaced < 20;) {
      const int fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
      if (fd < 0) {
        const int error = errno;
        if (error == ELOOP || error == EISDIR || error == ENXIO) {
          return problem(QStringLiteral("The lock file %1 is not a file. Remove it."));
        }
        return problem(QStringLiteral("The lock file %1 cannot be made: %2."), errorText(error));
      }
      struct stat opened {};
      if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return problem(QStringLiteral("The lock file %1 is not a file. Remove it."));
      }
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK && error != EINTR) {
          return problem(QStringLiteral("The lock file %1 cannot be locked: %2."), errorText(error));
        }
        // Held by the running instance, or by one starting that has not
        // written its process id yet, or for a moment by a process asking
        // whether one runs: look again shortly before deciding.
        if (++heldLooks >= 5) return {Outcome::heldElsewhere, {}};
        ::usleep(10000);
        continue;
      }
      // Still the file at the path? Its last holder removes it as it ends,
      // perhaps after it was opened here.
      struct stat named {};
      if (::lstat(encoded.constData(), &named) != 0 || !sameFile(named, opened)) {
        ::close(fd);
        ++replaced;
        continue;
      }
      if (const QByteArray text = readStart(fd); !text.isEmpty() && namedProcess(text) == 0) {
        ::close(fd);
        return problem(
            QStringLiteral("The lock file %1 names no running program. Remove it if Orvane does not run."));
      }
      const QByteArray contents = lockContents();
      errno = 0;
      if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, contents.constData(), static_cast<size_t>(contents.size()), 0) !=
                                         static_cast<ssize_t>(contents.size())) {
        const int error = errno != 0 ? errno : ENOSPC;
        ::close(fd);  // an empty file that no one holds: the next start takes it
        return problem(QStringLiteral("The lock file %1 cannot be written: %2."), errorText(error));
      }
      m_fd = fd;
      m_path = path;
      m_file = opened;
      return {Outcome::taken, {}};
    }
    return problem(QStringLiteral("The lock file %1 keeps being replaced."));
  }

  // Whether a live process other than this one holds the lock file at `path`.
  static bool isHeldElsewhere(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened {};
    bool held = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) != 0 &&
                errno == EWOULDBLOCK;
    // This process's own mark is not another instance.
    if (held && namedProcess(readStart(fd)) == ::getpid()) held = false;
    ::close(fd);  // drops the shared lock, when it was had
    return held;
  }

 private:
  int m_fd = -1;
  QString m_path;
  struct stat m_file {};
};

InstanceRegistry::InstanceRegistry(QString identifier) : m_identifier(std::move(identifier)) {}
InstanceRegistry::~InstanceRegistry() {
  m_watch.reset();
  m_listener.reset();
  m_lock.reset();
}

bool InstanceRegistry::markRunning() {
  if (m_marked) return true;
  m_markProblem.clear();
  const QString path = lockPath(m_identifier);
  if (path.isEmpty()) {
    m_markProblem = QStringLiteral("No private runtime folder for the lock file can be made.");
    return false;
  }
  auto lock = std::make_unique<InstanceLock>();
  const InstanceLock::Attempt attempt = lock->take(path);
  switch (attempt.outcome) {
    case InstanceLock::Outcome::taken:
      m_lock = std::move(lock);
      m_marked = true;
      return true;
    case InstanceLock::Outcome::heldElsewhere:
      return false;  // running, or starting: a later start hands over
    case InstanceLock::Outcome::problem:
      m_markProblem = attempt.problem;
      return false;
  }
  return false;
}

void InstanceRegistry::setHandOverHandler(std::function<void(const QString&)> handler, QObject* context) {
  m_handler = std::move(handler);
  m_context = context;
  if (!m_marked || !m_lock) return;
  listenAt(QFileInfo(m_lock->path()).path() + QLatin1Char('/') + m_identifier + QStringLiteral(".sock"));
  if (m_watch) return;
  // A cleaner of old files may remove the lock file or the whole folder while
  // the app runs, and the folder may be moved or replaced, or another become
  // the one Paths chooses; without the lock where later starts look, one
  // would run as a second instance. The changes of the folder and of the
  // places it is chosen from tell.
  m_watch = std::make_unique<FolderWatch>([this] { return follow(); }, m_context);
  m_watch->look();
}

void InstanceRegistry::listenAt(const QString& socket) {
  m_listener.reset();  // its socket file goes before one is made at another path
  m_listener = std::make_unique<DatagramListener>(
      socket, [this](const QByteArray& bytes) { if (m_handler) m_handler(QString::fromUtf8(bytes)); }, m_context);
}

bool InstanceRegistry::follow() {
  if (!m_marked) return true;
  const QString path = lockPath(m_identifier);  // makes the runtime folder again, or chooses another
  const QString folder = path.isEmpty() ? QString() : QFileInfo(path).path();
  bool settled = false;
  if (!path.isEmpty()) {
    bool holding = m_lock && m_lock->isAt(path);
    if (!holding) {
      auto lock = std::make_unique<InstanceLock>();
      const InstanceLock::Attempt attempt = lock->take(path);
      switch (attempt.outcome) {
        case InstanceLock::Outcome::taken:
          qWarning("the instance lock %s was removed or moved; taking it at %s",
                   qPrintable(m_lock ? m_lock->path() : QString()), qPrintable(path));
          m_lock = std::move(lock);  // the old one is released, its file removed only where still ours
          holding = true;
          break;
        case InstanceLock::Outcome::heldElsewhere:
          // Another start took it in the moment it was away: that one runs now
          // too, and later starts hand over to it.
          qWarning("the instance lock %s is held by another process", qPrintable(path));
          settled = true;
          break;
        case InstanceLock::Outcome::problem:
          qWarning("%s", qPrintable(attempt.problem));
          break;
      }
    }
    if (holding) {
      // Its socket too: the folder moved away took it along under the same
      // path text.
      const QString socket = folder + QLatin1Char('/') + m_identifier + QStringLiteral(".sock");
      if (m_handler && (!m_listener || m_listener->path() != socket || !m_listener->isBound())) listenAt(socket);
      settled = !m_handler || m_listener->isBound();
    }
  }
  // A removed folder is told as a change only after it may already have been
  // made again, and a cleaner still at work can remove the lock or folder as
  // it is made: unsettled, it is looked at again shortly.
  return m_watch->watch(paths::runtimeDirectoryPlaces(folder)) && settled && !folder.isEmpty();
}

bool InstanceRegistry::isRunning(const QString& identifier) {
  const QString path = lockPath(identifier);
  return !path.isEmpty() && InstanceLock::isHeldElsewhere(path);
}

InstanceRegistry::HandOver InstanceRegistry::handOver(const QString& identifier, const QString& url) {
  const QByteArray payload = url.toUtf8();
  if (payload.size() > kLongestHandedOverURL) return HandOver::tooLong;
  const QString path = socketPath(identifier);
  if (path.isEmpty()) return HandOver::notAnswered;
  // A burst of starts can fill the running instance's queue for a moment; a
  // running instance that is still starting (at login, on a busy machine), or
  // makes its removed socket again, has none for a while.
  const QDeadlineTimer busyBound(3000);
  const QDeadlineTimer missingBound(30000);
  for (;;) {
    const SendOutcome outcome = sendDatagram(path, payload);
    if (outcome == SendOutcome::Sent) return HandOver::handedOver;
    if (outcome == SendOutcome::Busy && !busyBound.hasExpired()) {
      ::usleep(10000);
    } else if (outcome == SendOutcome::NoListener && !missingBound.hasExpired() && isRunning(identifier)) {
      ::usleep(50000);
    } else {
      return HandOver::notAnswered;
    }
  }
}

}  // namespace common
