#pragma once
// The processes that own the client windows (_NET_CLIENT_LIST: _NET_WM_PID, else
// the X-Resource extension's client process), with the class
// of their first window, read over an XCB connection of its own: the
// requests for all windows go out together and their replies are collected
// after, so the whole list costs two round trips however many windows are open.
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace platform::linux_x11 {

struct WindowOwner {
  qint64 processId = 0;
  QString windowClass;
};

// One entry per process, in the order of the client list; nothing without an
// X server.
std::optional<std::vector<WindowOwner>> clientWindowOwners();

}  // namespace platform::linux_x11
