// The home folder the password database names for the user running a program
// under test, loaded with LD_PRELOAD, so that a test of the fallback for a
// missing HOME never reaches the real user's files. Set in the program's
// environment:
//   ORVANE_ACCOUNT_HOME   the home folder of this user's entry ("" names none)
// Other users' entries, and every call without the variable, are left alone.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

namespace {

using Reentrant = int (*)(uid_t, passwd*, char*, size_t, passwd**);
using Plain = passwd* (*)(uid_t);

// Replaces the home folder of `entry` in place; the text goes into `buffer`
// after what the entry already uses there.
bool replaceHome(passwd* entry, char* buffer, size_t size) {
  const char* home = std::getenv("ORVANE_ACCOUNT_HOME");
  if (!home || !entry || entry->pw_uid != ::getuid()) return true;
  const size_t length = std::strlen(home) + 1;
  // The fields the C library wrote lie in the buffer: the home goes past the last of them.
  size_t used = 0;
  for (const char* field : {entry->pw_name, entry->pw_passwd, entry->pw_gecos, entry->pw_dir, entry->pw_shell}) {
    if (field >= buffer && field < buffer + size) used = std::max(used, size_t(field - buffer) + std::strlen(field) + 1);
  }
  if (used + length > size) return false;
  std::memcpy(buffer + used, home, length);
  entry->pw_dir = buffer + used;
  return true;
}

}  // namespace

extern "C" {

int getpwuid_r(uid_t uid, passwd* entry, char* buffer, size_t size, passwd** result) {
  static const auto real = reinterpret_cast<Reentrant>(::dlsym(RTLD_NEXT, "getpwuid_r"));
  const int error = real(uid, entry, buffer, size, result);
  if (error != 0 || !*result) return error;
  if (!replaceHome(*result, buffer, size)) {
    *result = nullptr;
    return ERANGE;
  }
  return 0;
}

passwd* getpwuid(uid_t uid) {
  static const auto real = reinterpret_cast<Plain>(::dlsym(RTLD_NEXT, "getpwuid"));
  passwd* entry = real(uid);
  if (!entry || !std::getenv("ORVANE_ACCOUNT_HOME") || uid != ::getuid()) return entry;
  static passwd copy;
  copy = *entry;
  copy.pw_dir = std::getenv("ORVANE_ACCOUNT_HOME");
  return &copy;
}

}  // extern "C"
