#pragma once
// A full disk in tests. Programs run with a folder on a small file system of
// their own (small-file-system.sh: a tmpfs in a user and mount namespace);
// code in the test process meets a file size limit, where a write past the
// limit fails part-way as one onto a full disk does.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <csignal>
#include <map>
#include <sys/resource.h>

#include "support/BuildPaths.h"

namespace testsupport {

// The script's exit status when it cannot make the file system (the reason,
// and what it needs, are on its standard error).
inline constexpr int kNoSmallFileSystem = 125;

// `sh` and its arguments that run `command` with `folder` on a small file
// system holding a copy of the folder (see the script for `options`, such as
// "--fill").
inline QStringList onSmallFileSystem(const QString& folder, const QStringList& command,
                                     const QStringList& options = {}) {
  return QStringList{sourcePath("tests/support/small-file-system.sh")} + options + QStringList{folder, "--"} + command;
}

// Empty when a small file system can be made here; otherwise the reason and
// what it needs, for the test's failure message.
inline QString smallFileSystemUnavailable(const QString& scratchFolder) {
  QProcess probe;
  probe.start("sh", onSmallFileSystem(scratchFolder, {"true"}, {"--fill"}));
  if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
    return "This test runs the program on a small full file system (a tmpfs mounted inside unshare --user "
           "--map-root-user --mount), which could not be made here: " +
           QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
  }
  return {};
}

// Every file below `folder`, by its path inside it, with its bytes.
inline std::map<QString, QByteArray> filesUnder(const QString& folder) {
  std::map<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    files[QDir(folder).relativeFilePath(path)] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
  }
  return files;
}

// For its lifetime, no file of this process grows past `bytes`: a write
// across the limit writes what fits and the next one fails (EFBIG), as on a
// disk that fills up. SIGXFSZ, which would end the process, is ignored.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_previous);
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_previous;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_previous);
    std::signal(SIGXFSZ, m_previousHandler);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit m_previous{};
  void (*m_previousHandler)(int) = SIG_DFL;
};

}  // namespace testsupport
