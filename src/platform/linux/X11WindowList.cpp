/*
 * Turns the window manager's stacking list into window records, front to back, over the shared X
 * connection. Each window is asked for its attributes, type and state, which decide whether it is
 * listed and on which layer; owner, title, bounds and opacity are read only for those that stay.
 * No display gives no result at all, while an empty stacking list gives an empty one.
 */
#include "platform/linux/X11WindowList.h"

#include <algorithm>
#include <set>

#include "platform/linux/X11Connection.h"
// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include "platform/linux/X11Properties.h"
#include "platform/linux/X11WindowProcess.h"

namespace platform::linux_x11 {

std::optional<std::vector<WindowInfo>> X11WindowList::onScreenWindowsFrontToBack() const {
  auto& x = X11Connection::shared();
  // Held for the whole walk, as each read below goes through the same shared Display.
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display) return std::nullopt;
  std::vector<Window> stacking = windowListProperty(display, "_NET_CLIENT_LIST_STACKING");
  const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
  const Atom below = XInternAtom(display, "_NET_WM_STATE_BELOW", False);
  const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
  const std::set<Atom> floatingTypes = {
      XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False),
      XInternAtom(display, "_NET_WM_WINDOW_TYPE_NOTIFICATION", False),
      XInternAtom(display, "_NET_WM_WINDOW_TYPE_UTILITY", False),
      XInternAtom(display, "_NET_WM_WINDOW_TYPE_SPLASH", False),
      XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLTIP", False),
  };
  const Atom desktopType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  std::vector<WindowInfo> out;
  // The property lists windows from bottom to top, so it is read backwards.
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
    const Window w = *it;
    XWindowAttributes attributes{};
    // A window may close after the list was read; its attributes then fail and it is passed over.
    if (!XGetWindowAttributes(display, w, &attributes)) continue;
    const auto types = atomListProperty(display, w, "_NET_WM_WINDOW_TYPE");
    if (std::find(types.begin(), types.end(), desktopType) != types.end()) continue;
    const auto states = atomListProperty(display, w, "_NET_WM_STATE");
    auto has = [&](Atom a) { return std::find(states.begin(), states.end(), a) != states.end(); };
    int layer = 0;
    // Tested before the below state, so a dock that is also marked below still gets layer 3.
    if (has(above) || std::any_of(types.begin(), types.end(), [&](Atom t) { return floatingTypes.count(t) > 0; })) {
      layer = 3;
    } else if (has(below)) {
      layer = -1;
    }
    const bool onscreen = attributes.map_state == IsViewable && !has(hidden);
    if (!onscreen) continue;  // on-screen windows only
    WindowInfo entry;
    entry.layer = layer;
    entry.isOnscreen = true;
    if (const auto pid = windowProcessId(display, w)) entry.ownerPID = *pid;
    entry.windowID = static_cast<qint64>(w);
    entry.name = windowTitle(display, w);
    int rootX = 0, rootY = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame, so the origin is translated to the root. The size is the client's, without the frame;
    // if the translation fails, the bounds keep their default.
    if (XTranslateCoordinates(display, w, attributes.root, 0, 0, &rootX, &rootY, &child)) {
      entry.bounds = QRectF(rootX, rootY, attributes.width, attributes.height);
    }
    // Without the property a window is opaque.
    const auto opacity = cardinalProperty(display, w, "_NET_WM_WINDOW_OPACITY");
    // The property is a 32-bit fraction of full opacity: 0xFFFFFFFF gives 1.0 and 0x7FFFFFFF about
    // 0.5. The cast keeps the low 32 bits, so the quotient stays between 0 and 1.
    entry.alpha = opacity ? static_cast<double>(static_cast<quint32>(*opacity)) / 0xFFFFFFFFu : 1.0;
    out.push_back(entry);
  }
  return out;
}

}  // namespace platform::linux_x11
