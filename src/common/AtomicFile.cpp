#include "common/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ConfigurationLock.h"
#include "common/Paths.h"

namespace common {

namespace {

// The most symbolic links one path may take the system through (Linux's).
constexpr int kMaximumLinks = 40;

QStringList pathParts(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

bool hasDotParts(const QString& path) {
  const QStringList parts = pathParts(path);
  return parts.contains(QStringLiteral(".")) || parts.contains(QStringLiteral(".."));
}

// Where the system's walk of `path` ends, as it opens a file: one part at a
// time from the folder it really is in, every symbolic link followed (a
// relative one from the folder the link is in) and ".." taken from the
// folder reached, never by removing text. Parts not there yet (a folder not
// made, cloned or mounted yet) are joined as written. nullopt for a loop.
std::optional<QString> walkedPath(const QString& path) {
  QString at;  // the folder reached, no link in it; empty for the root
  if (!path.startsWith(QLatin1Char('/'))) {
    char* current = ::getcwd(nullptr, 0);
    if (current) at = QFile::decodeName(current);
    ::free(current);
    if (at == QLatin1String("/")) at.clear();
  }
  QStringList left = pathParts(path);
  int links = 0;
  while (!left.isEmpty()) {
    const QString part = left.takeFirst();
    if (part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) {
      at.truncate(std::max<qsizetype>(0, at.lastIndexOf(QLatin1Char('/'))));
      continue;
    }
    const QString next = at + QLatin1Char('/') + part;
    const QByteArray encoded = QFile::encodeName(next);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
      if (++links > kMaximumLinks) return std::nullopt;
      QByteArray target(std::max<qsizetype>(st.st_size, 255) + 1, Qt::Uninitialized);
      const ssize_t length = ::readlink(encoded.constData(), target.data(), size_t(target.size()));
      if (length > 0 && length < target.size()) {
        target.truncate(length);
        if (target.startsWith('/')) at.clear();
        left = pathParts(QFile::decodeName(target)) + left;
        continue;
      }
    }
    at = next;
  }
  return at.isEmpty() ? QStringLiteral("/") : at;
}

}  // namespace

QString replacedFile(const QString& path) {
  struct stat st {};
  const bool link = !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
  // A path that is no link and takes no ".." is opened by its own name.
  if (!link && !hasDotParts(path)) return path;
  return walkedPath(path).value_or(path);
}

QString absolutePathAsOpened(const QString& path) {
  const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
  const QStringList parts = pathParts(absolute);
  const qsizetype lastUp = parts.lastIndexOf(QStringLiteral(".."));
  if (lastUp < 0) return QDir::cleanPath(absolute);
  // Up to the last "..", the folder the system reaches; after it, the names
  // as written, which the system takes in turn.
  const QString head = QLatin1Char('/') + parts.mid(0, lastUp + 1).join(QLatin1Char('/'));
  QString result = walkedPath(head).value_or(QDir::cleanPath(head));
  for (const QString& part : parts.mid(lastUp + 1)) result += QLatin1Char('/') + part;
  return QDir::cleanPath(result);
}

namespace {

QString errnoReason(int number) { return QString::fromLocal8Bit(std::strerror(number)); }

// Between a file's name and the random part of its temporary files' names.
constexpr char kTemporarySuffix[] = ".tmp-";

const char kNameCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kNameRandomLength = 6;

// Calls `make` with fresh names beside `target` ("<target>.tmp-XXXXXX") until
// it succeeds on one that was free: that name, or nullopt with errno set.
template <typename Make>
std::optional<QByteArray> onFreeName(const QByteArray& target, const Make& make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    QByteArray name = target + kTemporarySuffix;
    for (int i = 0; i < kNameRandomLength; ++i) name += kNameCharacters[QRandomGenerator::global()->bounded(62)];
    if (make(name)) return name;
    if (errno != EEXIST) return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

// The inode flags (FS_IOC_GETFLAGS, as lsattr shows them) of the regular file
// or folder at `path`; 0 where they cannot be read.
int inodeFlags(const QByteArray& path, bool folder) {
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (folder ? O_DIRECTORY : 0));
  if (fd < 0) return 0;
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
  ::close(fd);
  return flags;
}

// Why the file at `target` (symbolic links followed) cannot be replaced by a
// rename, found before anything is written: errno and reason, or nothing.
std::optional<std::pair<int, QString>> unreplaceable(const QByteArray& target, const struct stat* existing) {
  if (existing && S_ISDIR(existing->st_mode)) return std::pair{EISDIR, errnoReason(EISDIR)};
  // An append-only or immutable file cannot be renamed over (nor can one in
  // such a folder), though the user may write it.
  constexpr int kLocked = FS_APPEND_FL | FS_IMMUTABLE_FL;
  const auto lockedText = [](int flags, const char* what) {
    return QStringLiteral("%1: the %2 is marked %3 (lsattr shows it)")
        .arg(errnoReason(EPERM), QLatin1String(what),
             flags & FS_IMMUTABLE_FL ? QStringLiteral("immutable") : QStringLiteral("append-only"));
  };
  if (existing && S_ISREG(existing->st_mode)) {
    if (const int flags = inodeFlags(target, false) & kLocked) return std::pair{EPERM, lockedText(flags, "file")};
  }
  const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(target)).absolutePath());
  if (const int flags = inodeFlags(folder, true) & kLocked) return std::pair{EPERM, lockedText(flags, "folder")};
  // A file the user made read-only is not replaced behind their back.
  if (existing && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0) {
    const int number = errno;
    return std::pair{number, errnoReason(number)};
  }
  return std::nullopt;
}

}  // namespace

WriteResult replaceability(const QString& path) {
  WriteResult result;
  if (path.isEmpty()) return result;
  const QByteArray target = QFile::encodeName(replacedFile(path));
  struct stat existing {};
  const bool exists = ::stat(target.constData(), &existing) == 0;
  if (const auto why = unreplaceable(target, exists ? &existing : nullptr)) {
    result.ok = false;
    result.errorNumber = why->first;
    result.reason = why->second;
    result.error = QStringLiteral("Could not write \"%1\": %2").arg(path, why->second);
  }
  return result;
}

AtomicFile::AtomicFile(const QString& path, std::optional<int> permissions) : m_path(path) {
  if (path.isEmpty()) {
    fail(ENOENT);
    return;
  }
  m_target = QFile::encodeName(replacedFile(path));
  struct stat existing {};
  const bool exists = ::stat(m_target.constData(), &existing) == 0;
  if (const auto why = unreplaceable(m_target, exists ? &existing : nullptr)) {
    fail(why->first, why->second);
    return;
  }
  // With a mode to give it, the file is private until it has that mode;
  // otherwise a new file gets the umask's mode as any file made here would.
  const bool givesMode = permissions || exists;
  const mode_t mode = permissions ? static_cast<mode_t>(*permissions) : existing.st_mode & 07777;
  const mode_t createMode = givesMode ? 0600 : 0666;
  // A file without a name first (O_TMPFILE), named only at the commit: a
  // process that dies while writing leaves nothing behind. Where the file
  // system has no such files, a named one.
  const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(m_target)).absolutePath());
  if (::access("/proc/self/fd", X_OK) == 0) m_fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
  if (m_fd < 0) {
    const auto named = onFreeName(m_target, [&](const QByteArray& name) {
      m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, createMode);
      return m_fd >= 0;
    });
    if (!named) {
      const int number = errno;
      // A link into a folder that is not there (a dotfiles folder not cloned
      // or mounted yet) says which.
      const QString folderName = QFile::decodeName(folder);
      if (number == ENOENT && !QFileInfo(folderName).isDir()) {
        fail(number, QStringLiteral("%1 (the folder %2 does not exist)")
                         .arg(errnoReason(number), paths::abbreviateWithTilde(folderName)));
      } else {
        fail(number);
      }
      return;
    }
    m_temporary = *named;
  }
  // A file system without modes (a FAT stick) still takes the file.
  if (givesMode) ::fchmod(m_fd, mode);
}

AtomicFile::~AtomicFile() { cancel(); }

QString AtomicFile::replacedPath() const { return QFile::decodeName(m_target); }

namespace {

// The temporary files that writes to `path` left behind: files
// "<name>.tmp-XXXXXX" of this user beside the file replaced.
QStringList staleTemporaryFiles(const QString& path) {
  const QFileInfo target(replacedFile(path));
  const QString prefix = target.fileName() + QLatin1String(kTemporarySuffix);
  QDir folder = target.absoluteDir();
  QStringList stale;
  const QStringList names =
      folder.entryList({prefix + QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    const QString random = name.mid(prefix.size());
    const auto isNameCharacter = [](QChar c) {
      return c.unicode() > 0 && c.unicode() < 128 && std::strchr(kNameCharacters, c.toLatin1());
    };
    if (random.size() != kNameRandomLength || !std::all_of(random.begin(), random.end(), isNameCharacter)) continue;
    const QString at = folder.filePath(name);
    struct stat st {};
    if (::lstat(QFile::encodeName(at).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      continue;
    }
    stale.append(at);
  }
  return stale;
}

}  // namespace

int removeStaleTemporaryFiles(const QString& path) {
  int removed = 0;
  // Held beside a link only, the lock leaves the file's writers at work.
  if (ConfigurationLock::isHeldBesideLinkTo(replacedFile(path))) return removed;
  for (const QString& at : staleTemporaryFiles(path)) {
    if (::unlink(QFile::encodeName(at).constData()) == 0) ++removed;
  }
  return removed;
}

bool addFileName(const QString& path, const QString& name) {
  return ::linkat(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD, QFile::encodeName(name).constData(),
                  AT_SYMLINK_FOLLOW) == 0;
}

std::optional<QString> linkUnderTemporaryName(const QString& path, const QString& target) {
  const auto named = onFreeName(QFile::encodeName(target), [&](const QByteArray& name) {
    return addFileName(path, QFile::decodeName(name));
  });
  if (!named) return std::nullopt;
  return QFile::decodeName(*named);
}

QString freeDamagedFileName(const QString& path, const QDateTime& when) {
  const QString base = path + QStringLiteral(".damaged-") + when.toLocalTime().toString(QStringLiteral("yyyyMMddHHmmss"));
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const QString name = attempt == 1 ? base : base + QStringLiteral("-%1").arg(attempt);
    if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink()) return name;
  }
  return {};
}

void AtomicFile::fail(int number) { fail(number, errnoReason(number)); }

void AtomicFile::fail(int number, const QString& reason) {
  if (!m_status.ok) return;  // the first failure is the one reported
  m_status.ok = false;
  m_status.errorNumber = number ? number : EIO;
  m_status.reason = reason;
  // Through a symbolic link, the file that could not be written is named too.
  const QString target = QFile::decodeName(m_target);
  struct stat st {};
  const bool throughLink = !target.isEmpty() && target != m_path &&
                           ::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
  const QString file = throughLink ? QStringLiteral("\"%1\" (named by the link \"%2\")").arg(target, m_path)
                                   : QStringLiteral("\"%1\"").arg(m_path);
  m_status.error = QStringLiteral("Could not write %1: %2").arg(file, reason);
}

bool AtomicFile::write(QByteArrayView bytes) {
  if (!m_status.ok) return false;
  if (m_fd < 0) {
    fail(EBADF);
    return false;
  }
  const char* data = bytes.data();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(m_fd, data, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A regular file takes no bytes only when there is no room for them.
      fail(n < 0 ? errno : ENOSPC);
      return false;
    }
    data += n;
    left -= n;
  }
  return true;
}

WriteResult AtomicFile::commit() {
  if (m_done) return m_status;
  // fsync reports what the file system could not write back (delayed
  // allocation, network file systems); EINVAL is a file that has nothing to sync.
  if (m_status.ok && ::fsync(m_fd) != 0 && errno != EINVAL) fail(errno);
  if (m_status.ok && m_temporary.isEmpty()) {
    // The file without a name gets one beside the target, then the target's.
    const QByteArray descriptor = "/proc/self/fd/" + QByteArray::number(m_fd);
    const auto named = onFreeName(m_target, [&](const QByteArray& name) {
      return ::linkat(AT_FDCWD, descriptor.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (named) {
      m_temporary = *named;
    } else {
      fail(errno);
    }
  }
  if (m_fd >= 0) {
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0 && errno != EINTR) fail(errno);
  }
  // A writer that locked beside a link, not beside the file it names, takes
  // the file's own lock before it replaces it.
  std::unique_ptr<ConfigurationLock> ownLock;
  if (m_status.ok) {
    if (const auto refused = ConfigurationLock::lockBeforeReplacing(QFile::decodeName(m_target), ownLock)) {
      fail(refused->first, refused->second);
    }
  }
  if (m_status.ok && ::rename(m_temporary.constData(), m_target.constData()) != 0) fail(errno);
  if (m_status.ok) {
    m_temporary.clear();
    m_done = true;
    // The folder holds the new name: on disk too, so that a power cut does
    // not bring the old file back after the write was reported done. The
    // file is replaced whatever this says.
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(m_target)).absolutePath());
    const int directory = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
      ::fsync(directory);
      ::close(directory);
    }
  } else {
    cancel();
    errno = m_status.errorNumber;
  }
  return m_status;
}

void AtomicFile::cancel() {
  if (m_done) return;
  m_done = true;
  const int saved = errno;
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_temporary.isEmpty()) {
    ::unlink(m_temporary.constData());
    m_temporary.clear();
  }
  fail(ECANCELED);  // unless it failed before: nothing was replaced
  errno = saved;
}

WriteResult writeFileAtomically(const QString& path, const QByteArray& bytes, std::optional<int> permissions) {
  AtomicFile file(path, permissions);
  file.write(bytes);
  return file.commit();
}

WriteResult replaceFileAtomically(const QString& path, const QByteArray& bytes, int permissions) {
  WriteResult result;
  const auto fail = [&](int number) {
    result.ok = false;
    result.errorNumber = number ? number : EIO;
    result.reason = errnoReason(result.errorNumber);
    result.error = QStringLiteral("Could not write \"%1\": %2").arg(path, result.reason);
    return result;
  };
  const QByteArray target = QFile::encodeName(path);
  // O_EXCL with O_CREAT opens no link: the temporary file is always a new one.
  int fd = -1;
  const auto named = onFreeName(target, [&](const QByteArray& name) {
    fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    return fd >= 0;
  });
  if (!named) return fail(errno);
  int failure = 0;
  // Made private; a file system without modes still takes the file.
  ::fchmod(fd, static_cast<mode_t>(permissions));
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (!failure && left > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : ENOSPC;
      break;
    }
    data += n;
    left -= n;
  }
  if (!failure && ::fsync(fd) != 0 && errno != EINVAL) failure = errno;
  if (::close(fd) != 0 && !failure && errno != EINTR) failure = errno;
  // rename replaces the name, whatever stands there, and follows no link.
  if (!failure && ::rename(named->constData(), target.constData()) != 0) failure = errno;
  if (failure) {
    ::unlink(named->constData());
    return fail(failure);
  }
  return result;
}

std::optional<QByteArray> readFile(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  return bytes;
}

bool ensureDirectory(const QString& path, QString* error) {
  if (QDir().mkpath(path)) return true;
  if (error) *error = QStringLiteral("Could not create the folder \"%1\".").arg(path);
  return false;
}

bool ensurePrivateDirectory(const QString& path, QString* error) {
  const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  // The data and preferences folders are the app's own: they are kept private.
  QString ownRoot;
  for (const QString& root : {paths::applicationSupportDirectory(), paths::preferencesDirectory()}) {
    const QString clean = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    if (folder == clean || folder.startsWith(clean + QLatin1Char('/'))) ownRoot = clean;
  }
  // The missing folders, outermost first.
  QStringList missing;
  for (QString at = folder; !QFileInfo::exists(at) && !QFileInfo(at).isSymLink();) {
    missing.prepend(at);
    const QString parent = QFileInfo(at).path();
    if (parent == at) break;
    at = parent;
  }
  for (const QString& create : missing) {
    const QByteArray name = QFile::encodeName(create);
    if (::mkdir(name.constData(), kPrivateFolderMode) == 0) {
      ::chmod(name.constData(), kPrivateFolderMode);  // the umask may have taken bits away
    } else if (errno != EEXIST) {
      if (error) *error = QStringLiteral("Could not create the folder \"%1\".").arg(create);
      return false;
    }
  }
  struct stat st {};
  const QByteArray name = QFile::encodeName(folder);
  if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = QStringLiteral("Could not create the folder \"%1\".").arg(folder);
    return false;
  }
  if (!ownRoot.isEmpty()) {
    // Folders made under a looser umask, or by an older version, close now.
    for (const QString& existing : {ownRoot, folder}) {
      const QByteArray at = QFile::encodeName(existing);
      if (::stat(at.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077)) {
        ::chmod(at.constData(), st.st_mode & 07700);
      }
    }
  }
  return true;
}

}  // namespace common
