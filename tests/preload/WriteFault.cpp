// Faults injected into the file-system calls of a program under test, loaded
// with LD_PRELOAD. Set in the program's environment:
//   ORVANE_WRITE_FAULT_AT   fsync | link | rename: that call fails with EIO
//                           (link: naming a file that had none), or
//                           kill-at-rename: the process is killed there
//                           kill-after-rename, term-after-rename: the
//                           rename is made, then SIGKILL or SIGTERM is sent
//   ORVANE_WRITE_FAULT_IN   only for files in this folder (its path with "/")
//   ORVANE_WRITE_FAULT_LOG  a file that gets one line per call seen
//                           ("fsync PATH", "rename FROM TO")
// Nothing changes for a call that the variables do not name.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool inFolder(const std::string& path) {
  const std::string folder = variable("ORVANE_WRITE_FAULT_IN");
  return !folder.empty() && path.compare(0, folder.size(), folder) == 0;
}

bool faultAt(const char* call, const std::string& path) {
  return variable("ORVANE_WRITE_FAULT_AT") == call && inFolder(path);
}

void logCall(const std::string& line) {
  const std::string log = variable("ORVANE_WRITE_FAULT_LOG");
  if (log.empty()) return;
  const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

std::string pathOf(int fd) {
  char buffer[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  const std::string path = pathOf(fd);
  logCall("fsync " + path);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && faultAt("fsync", path)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  // Naming a file that had none: its descriptor's entry under /proc.
  if (std::strncmp(from, "/proc/self/fd/", 14) == 0 && faultAt("link", to)) {
    errno = EIO;
    return -1;
  }
  return real(fromFolder, from, toFolder, to, flags);
}

int rename(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  logCall(std::string("rename ") + from + " " + to);
  if (faultAt("rename", to)) {
    errno = EIO;
    return -1;
  }
  if (faultAt("kill-at-rename", to)) ::kill(::getpid(), SIGKILL);
  const int renamed = real(from, to);
  if (faultAt("kill-after-rename", to)) ::kill(::getpid(), SIGKILL);
  if (faultAt("term-after-rename", to)) ::kill(::getpid(), SIGTERM);
  return renamed;
}

}  // extern "C"
