#include "platform/linux/X11WindowProcess.h"

#include "platform/linux/X11Properties.h"

#include <X11/extensions/XRes.h>

namespace platform::linux_x11 {

std::optional<qint64> clientProcessId(Display* display, Window window) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!display || window == 0 || !XResQueryExtension(display, &eventBase, &errorBase)) return std::nullopt;
  // The server answers for the client an id belongs to, whether or not the
  // window still exists: a window that closed (still named by a stale list)
  // has no process.
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
  // Client ids (and with them the process) came with version 1.2.
  if (!XResQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 2)) return std::nullopt;
  XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  if (XResQueryClientIds(display, 1, &spec, &count, &values) != Success) return std::nullopt;
  std::optional<qint64> pid;
  for (long i = 0; i < count; ++i) {
    if (XResGetClientIdType(&values[i]) != XRES_CLIENT_ID_PID) continue;
    const pid_t found = XResGetClientPid(&values[i]);
    if (found > 0) pid = found;
  }
  XResClientIdsDestroy(count, values);
  return pid;
}

std::optional<qint64> windowProcessId(Display* display, Window window) {
  if (const auto pid = cardinalProperty(display, window, "_NET_WM_PID"); pid && *pid > 0) return qint64(*pid);
  return clientProcessId(display, window);
}

}  // namespace platform::linux_x11
