#include "common/BackupFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Hashing.h"
#include "common/RegularFile.h"

namespace common {

namespace {

int openFolder(const QString& folder) {
  return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A sweep holds the folder for as long as it reads and names a few files:
// the wait for it is bounded all the same (a sweeper stopped in a debugger).
constexpr std::chrono::milliseconds kMostWaitForSweep{5000};

}  // namespace

BackupFolderUse::BackupFolderUse(const QString& folder) : m_fd(openFolder(folder)) {
  if (m_fd < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + kMostWaitForSweep;
  unsigned long pause = 1;
  while (::flock(m_fd, LOCK_SH | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      ::close(m_fd);
      m_fd = -1;
      return;
    }
    QThread::msleep(pause);
    pause = std::min(pause * 2, 20ul);
  }
}

BackupFolderUse::~BackupFolderUse() {
  if (m_fd >= 0) ::close(m_fd);
}

int removeStaleBackupTemporaryFiles(const QString& folder, const QString& configPath) {
  // Only names in the folder itself, each taken as it is: a backup's name
  // that is a link (a backup linked out to be kept) leads nowhere else.
  static const QRegularExpression temporaryCopy(
      QStringLiteral("^([0-9]{14}-([^-/]+)\\.json)\\.tmp-[A-Za-z0-9]{6}$"));
  struct stat config {};
  const bool configExists = ::stat(QFile::encodeName(configPath).constData(), &config) == 0;
  const int folderFd = openFolder(folder);
  if (folderFd < 0) return 0;
  // Held for the sweep: no writer marks the folder meanwhile.
  const bool noWriterAtWork = ::flock(folderFd, LOCK_EX | LOCK_NB) == 0;
  int removed = 0;
  const QStringList names =
      QDir(folder).entryList({QStringLiteral("*.json.tmp-*")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    const QRegularExpressionMatch match = temporaryCopy.match(name);
    if (!match.hasMatch()) continue;
    const QByteArray at = QFile::encodeName(name);
    struct stat st {};
    if (::fstatat(folderFd, at.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid()) {
      continue;
    }
    if (st.st_nlink > 1) {
      // Another name holds its content: the file being saved (a writer of it
      // ended before it replaced the file), or another's.
      const bool ofThisFile = configExists && st.st_dev == config.st_dev && st.st_ino == config.st_ino;
      if (!ofThisFile && !noWriterAtWork) continue;
      if (::unlinkat(folderFd, at.constData(), 0) == 0) ++removed;
      continue;
    }
    if (!noWriterAtWork) continue;
    // Its content's only name: a configuration replaced before its writer
    // named the backup, or a copy that may be incomplete.
    const QString path = QDir(folder).filePath(name);
    const RegularFileContents contents = readRegularFile(path, kMaximumInputFileSize);
    if (contents.bytes && sha256Hex(*contents.bytes).left(10) == match.captured(2)) {
      const QByteArray named = QFile::encodeName(match.captured(1));
      if (::linkat(folderFd, at.constData(), folderFd, named.constData(), 0) != 0) {
        if (errno != EEXIST) continue;
        // Something has that name already: the copy goes only when that is a
        // backup holding the same bytes.
        struct stat existing {};
        if (::fstatat(folderFd, named.constData(), &existing, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(existing.st_mode) ||
            readRegularFile(QDir(folder).filePath(match.captured(1)), kMaximumInputFileSize).bytes != contents.bytes) {
          continue;
        }
      }
    }
    if (::unlinkat(folderFd, at.constData(), 0) == 0) ++removed;
  }
  ::close(folderFd);
  return removed;
}

}  // namespace common
