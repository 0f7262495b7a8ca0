#pragma once
// The process that owns a client window. Most toolkits name it in _NET_WM_PID;
// older ones (plain Xlib, Motif, Tk) do not, and for those the X server itself
// knows the process of the window's client through the X-Resource extension.
// Include after Qt headers: Xlib's macros (None, Bool, Status) clash with Qt's names.
#include <QString>
#include <optional>

#include <X11/Xlib.h>

namespace platform::linux_x11 {

// _NET_WM_PID, else the X-Resource extension's process of the window's client.
// Call with the display's lock held.
std::optional<qint64> windowProcessId(Display* display, Window window);

// The process of the client that created the window, as the X server knows it
// (local clients only); nothing for a window that no longer exists, or
// without the X-Resource extension 1.2.
std::optional<qint64> clientProcessId(Display* display, Window window);

}  // namespace platform::linux_x11
