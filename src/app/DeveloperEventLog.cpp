#include "app/DeveloperEventLog.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QString> DeveloperEventLog::path(const QStringList& arguments) {
  const qsizetype index = arguments.indexOf(QStringLiteral("--runtime-smoke-debug-log"));
  if (index < 0 || index + 1 >= arguments.size()) return std::nullopt;
  return arguments.at(index + 1);
}

DeveloperEventLog::DeveloperEventLog(QString path) : m_path(std::move(path)) {}

DeveloperEventLog::~DeveloperEventLog() {
  if (m_fd >= 0) ::close(m_fd);
}

void DeveloperEventLog::append(const QString& line) {
  if (m_fd < 0) {
    const int fd = ::open(QFile::encodeName(m_path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return;
    // Only the user's own regular file with no other name: a file placed
    // here by someone else, or a hard link to one elsewhere, is not written.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1 ||
        ((info.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)) {
      ::close(fd);
      return;
    }
    m_fd = fd;
  }
  const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
  [[maybe_unused]] const ssize_t written = ::write(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()));
}
