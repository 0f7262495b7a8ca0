/*
 * Looks up the current user's home folder and login shell in the password database. Both public
 * functions query it afresh through entry() and check the field they need before returning it.
 */
#include "common/UserAccount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace common::account {
namespace {

struct Entry {
  QString home;
  QString shell;
};

// The user's entry, read with the reentrant call: other threads may read the
// database too.
std::optional<Entry> entry() {
  // This is only a suggested size, and -1 when the system names none.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;
  std::vector<char> buffer(static_cast<size_t>(size));
  passwd record{};
  passwd* found = nullptr;
  for (;;) {
    const int error = ::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found);
    // ERANGE means the entry did not fit: 16384 bytes become 32768 and so on, until the buffer has
    // reached 1 MiB.
    if (error == ERANGE && buffer.size() < 1024 * 1024) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // A user without an entry gives error 0 and a null found.
    if (error != 0 || !found) return std::nullopt;
    break;
  }
  // The fields point into buffer, which is freed on return, so they are converted to QStrings
  // here.
  return Entry{found->pw_dir ? QFile::decodeName(found->pw_dir) : QString(),
               found->pw_shell ? QFile::decodeName(found->pw_shell) : QString()};
}

}  // namespace

QString homeDirectory() {
  const auto own = entry();
  if (!own || own->home.isEmpty() || !QDir::isAbsolutePath(own->home)) return {};
  return own->home;
}

QString loginShell() {
  if (const auto own = entry(); own && !own->shell.isEmpty()) {
    const QFileInfo info(own->shell);
    if (info.isAbsolute() && info.isExecutable() && !info.isDir()) return own->shell;
  }
  return QStringLiteral("/bin/sh");
}

}  // namespace common::account
