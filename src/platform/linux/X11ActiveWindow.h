#pragma once
// The window with the keyboard focus, asked through the application's own
// (Qt's) X connection, so that it shares no lock with the other X services.
#include <QRect>
#include <functional>
#include <optional>

#include "platform/Screens.h"

namespace platform::linux_x11 {

// The frame of the desktop's active window (_NET_ACTIVE_WINDOW) in the root
// window's device pixels; nothing without an active window, on another
// platform, or when the window went away while it was asked.
std::optional<QRect> activeWindowFrame();

// The active window of the X screen holding the keyboard focus. With one X
// screen it is activeWindowFrame() on any monitor; with several, the frame is
// in the focused screen's root pixels and only that screen's monitors count.
std::optional<FocusedWindowPlace> focusedWindowPlace();

// The desktop's active window (_NET_ACTIVE_WINDOW) as the window manager keeps
// it. A keyboard grab (a key sequence in progress) leaves it as it was, unlike
// the toolkit's own idea of the active window.
std::optional<quint32> activeWindowId();

// Whether the keyboard focus (the X server's input focus) is in `window` or
// in a window inside it. False without an X11 connection.
bool hasKeyboardFocus(quint32 window);

// Whether a client window is on screen where the user is: viewable (mapped,
// and so is its frame), not minimized (_NET_WM_STATE_HIDDEN), and on a
// workspace that shows (_NET_WM_DESKTOP the current one or all of them, or
// another one shown on its own monitor: WM_STATE normal). False when the
// window went away or there is no X11 connection.
bool isWindowInView(quint32 window);

// Runs `then` on the main thread once the window manager has let go of a
// window the app hid: the window is off its list of managed windows
// (_NET_CLIENT_LIST). At once where it keeps no such list or never had the
// window on it; after `boundMs` at the latest.
void afterWindowManagerLetsGo(quint32 window, int boundMs, std::function<void()> then);

}  // namespace platform::linux_x11
