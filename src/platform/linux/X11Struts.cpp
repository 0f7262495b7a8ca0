/*
 * Collects the screen space reserved by panels and docks, over the shared X connection and with
 * its mutex held for the whole read. The windows come from the window manager's list or, failing
 * that, from the root's children; their struts are then filtered by virtual desktop, and the
 * published work area is added. A second entry point names the root properties to watch, so a
 * caller knows when to read again.
 */
#include "platform/linux/X11Struts.h"

#include <mutex>

#include "platform/linux/X11Connection.h"
// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include "platform/linux/X11Properties.h"

#include <X11/Xatom.h>

namespace platform::linux_x11 {

namespace {
std::vector<Window> topLevelWindows(Display* display) {
  std::vector<Window> out;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return out;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    // A window may close between the tree query and this call; it then has no attributes and is
    // left out. Unmapped windows are left out too.
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
      out.push_back(children[i]);
  }
  if (children) XFree(children);
  return out;
}
}  // namespace

std::optional<RootStruts> readRootStruts() {
  auto& connection = X11Connection::shared();
  std::lock_guard lock(connection.mutex);
  Display* display = connection.get();
  if (!display) return std::nullopt;
  const Window rootWindow = DefaultRootWindow(display);
  XWindowAttributes rootAttributes;
  if (!XGetWindowAttributes(display, rootWindow, &rootAttributes)) return std::nullopt;
  RootStruts result{QSize(rootAttributes.width, rootAttributes.height), {}, std::nullopt};

  // An empty list is still the window manager's answer; only a missing one
  // falls back to the windows themselves.
  const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", True);
  // A read of zero items fetches no data but still reports the property's type, which tells an
  // empty list from a missing one.
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool listed = clientList != None &&
                      XGetWindowProperty(display, rootWindow, clientList, 0, 0, False, XA_WINDOW, &type, &format,
                                         &count, &after, &data) == Success &&
                      type == XA_WINDOW;
  if (data) XFree(data);
  const std::vector<Window> windows =
      listed ? windowListProperty(display, "_NET_CLIENT_LIST") : topLevelWindows(display);

  // A window on another virtual desktop reserves nothing on this one.
  constexpr unsigned long kAllDesktops = 0xFFFFFFFF;
  // Without a current desktop no window is filtered out below, and the work area is taken from the
  // first entry.
  const auto currentDesktop = cardinalProperty(display, rootWindow, "_NET_CURRENT_DESKTOP");
  for (const Window window : windows) {
    // The partial form is tried first. The full form has just four items, so it is given the root
    // size as well.
    auto strut = Strut::fromPartial(longListProperty(display, window, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL, 12));
    if (!strut)
      strut = Strut::fromFull(longListProperty(display, window, "_NET_WM_STRUT", XA_CARDINAL, 4), result.root);
    if (!strut) continue;
    // Xlib hands 32-bit items over in a long, sign-extended: "all" comes as -1.
    const auto desktop = cardinalProperty(display, window, "_NET_WM_DESKTOP");
    // A window that names no desktop counts as being on all of them. The mask undoes the sign
    // extension: -1 arrives as 0xFFFFFFFFFFFFFFFF and becomes 0xFFFFFFFF, equal to kAllDesktops.
    const unsigned long on = desktop.value_or(kAllDesktops) & kAllDesktops;
    if (currentDesktop && on != kAllDesktops && on != (*currentDesktop & kAllDesktops)) continue;
    result.struts.push_back(*strut);
  }

  // Four items per virtual desktop; a window manager may publish only the first.
  const auto area = longListProperty(display, rootWindow, "_NET_WORKAREA", XA_CARDINAL, 4 * 64);
  // Desktop 2 starts at item 8 and needs items 8 to 11. If only four items were published, 8 + 4
  // exceeds 4 and the first rectangle is used.
  size_t first = 4 * static_cast<size_t>(currentDesktop.value_or(0) & kAllDesktops);
  if (first + 4 > area.size()) first = 0;
  if (area.size() >= 4) {
    const auto item = [&](size_t i) { return static_cast<int>(area[first + i] & kAllDesktops); };
    const QRect rect(item(0), item(1), item(2), item(3));
    // An empty rectangle is treated as no work area, so workArea stays unset.
    if (!rect.isEmpty()) result.workArea = rect;
  }
  return result;
}

std::optional<StrutSources> rootPropertiesStrutsFollow() {
  auto& connection = X11Connection::shared();
  std::lock_guard lock(connection.mutex);
  Display* display = connection.get();
  if (!display) return std::nullopt;
  StrutSources result;
  result.root = DefaultRootWindow(display);
  // False creates an atom that does not exist yet, so a property the window manager first
  // publishes later can still be recognised by it.
  for (const char* name : {"_NET_WORKAREA", "_NET_CLIENT_LIST", "_NET_CURRENT_DESKTOP"})
    result.atoms.push_back(XInternAtom(display, name, False));
  return result;
}

}  // namespace platform::linux_x11
