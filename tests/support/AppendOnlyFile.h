#pragma once
// Marks a file append-only (chattr +a) for the lifetime of the object, and
// takes the mark off again, so that the test's folder can be removed. Only a
// process with CAP_LINUX_IMMUTABLE may set it: set() says whether it could.
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace testsupport {

class AppendOnlyFile {
 public:
  explicit AppendOnlyFile(QString path) : m_path(std::move(path)) {}
  ~AppendOnlyFile() {
    if (m_set) change(false);
  }
  AppendOnlyFile(const AppendOnlyFile&) = delete;
  AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

  bool set() { return m_set = change(true); }

 private:
  bool change(bool appendOnly) const {
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = appendOnly ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  QString m_path;
  bool m_set = false;
};

}  // namespace testsupport
