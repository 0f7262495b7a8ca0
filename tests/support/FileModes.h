#pragma once
// File modes in tests: a umask set for one scope, and the mode of a path.
#include <QFile>
#include <QString>
#include <sys/stat.h>

namespace testsupport {

// Sets the process umask for the lifetime of the object (the usual 022 makes
// new files readable by everyone unless the code asks otherwise).
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
  ~ScopedUmask() { ::umask(m_previous); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t m_previous;
};

// The permission bits of `path` (not following a symbolic link), or -1.
inline int modeOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

}  // namespace testsupport
