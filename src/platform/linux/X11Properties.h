#pragma once
// Reading window properties through Xlib. Include after Qt headers: Xlib's
// macros (None, Bool, Status) clash with Qt's names.
#include <QString>
#include <optional>
#include <vector>

#include <X11/Xlib.h>

namespace platform::linux_x11 {

// The first 32-bit item of a property, of any type.
std::optional<unsigned long> cardinalProperty(Display* display, Window window, const char* name);

// A property holding a list of 32-bit items (windows, atoms) of the given type.
std::vector<unsigned long> longListProperty(Display* display, Window window, const char* name, Atom itemType,
                                            long maxItems);

// A window list of the root window (_NET_CLIENT_LIST and friends).
std::vector<Window> windowListProperty(Display* display, const char* name);

std::vector<Atom> atomListProperty(Display* display, Window window, const char* name);

// The window's title: _NET_WM_NAME (UTF-8), else WM_NAME; none without either.
std::optional<QString> windowTitle(Display* display, Window window);

// The class part of WM_CLASS.
QString windowClass(Display* display, Window window);

}  // namespace platform::linux_x11
