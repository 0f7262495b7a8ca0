#include "platform/linux/X11ErrorHandling.h"

#include "platform/linux/X11Errors.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include <X11/Xlib.h>

namespace platform::linux_x11 {
namespace {

char programName[64] = "orvane";

[[noreturn]] int onConnectionLost(Display*) {
  // Xlib cannot go on with this connection; end at once, without unwinding
  // threads that may still be inside Xlib. Writes are atomic on disk, so
  // nothing is left half-written.
  std::fprintf(stderr, "%s: the connection to the X server was lost (the session ended?); quitting.\n", programName);
  std::fflush(stderr);
  ::_exit(1);
}

}  // namespace

void installX11ErrorHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (QCoreApplication::instance()) {
      const QByteArray name = QCoreApplication::applicationName().toLocal8Bit();
      if (!name.isEmpty()) std::snprintf(programName, sizeof programName, "%s", name.constData());
    }
    // Requests that may fail (a grab of a key another program owns, a window
    // that closed) report their outcome themselves; none ends the process.
    x11errors::ignoreUnwatchedErrors();
    XSetIOErrorHandler(onConnectionLost);
  });
}

}  // namespace platform::linux_x11
