// brimble-extension: native-messaging host for the browser extension.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "extension/NativeMessagingHost.h"

int main() {
  // By default, writing to a pipe whose reader has gone ends the process. With the signal ignored,
  // write fails instead and the host can return its error code.
  std::signal(SIGPIPE, SIG_IGN);
  auto read = [](char* buffer, std::size_t size) -> std::size_t {
    std::size_t total = 0;
    // A pipe may deliver fewer bytes than asked, so reading goes on until the buffer is full. End
    // of input or an error gives a short count.
    while (total < size) {
      const ssize_t n = ::read(STDIN_FILENO, buffer + total, size - total);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      total += static_cast<std::size_t>(n);
    }
    return total;
  };
  auto write = [](const char* data, std::size_t size) -> bool {
    std::size_t total = 0;
    while (total < size) {
      const ssize_t n = ::write(STDOUT_FILENO, data + total, size - total);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      total += static_cast<std::size_t>(n);
    }
    return true;
  };
  // Standard output carries the framed replies, so text for people goes to standard error.
  auto report = [](const QString& reason) {
    std::fprintf(stderr, "brimble-extension: refused a message: %s\n", reason.toUtf8().constData());
  };
  const extension::HostResult result = extension::runNativeMessagingHost(read, write, report);
  if (result.exitCode != 0) {
    std::fprintf(stderr, "brimble-extension: %s\n", result.error.toUtf8().constData());
  }
  return result.exitCode;
}
