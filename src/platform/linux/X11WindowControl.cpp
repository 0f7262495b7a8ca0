#include "platform/linux/X11WindowControl.h"

#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/linux/X11Connection.h"
#include "platform/linux/X11Errors.h"
#include "platform/linux/X11Properties.h"
#include "platform/linux/X11WindowProcess.h"

// X11 headers last: they define macros (None, Bool, Status) that clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::linux_x11 {

namespace {

// Window managers apply requests asynchronously; this bounds how long a
// verification waits for them.
constexpr int kSettleBoundMs = 1000;
// Error code for a request the X server rejected (the window closed meanwhile).
constexpr int kRequestFailed = -1;

struct Extents {
  long left = 0, right = 0, top = 0, bottom = 0;
  std::array<long, 4> values() const { return {left, right, top, bottom}; }
};

Extents frameExtents(Display* display, Window window) {
  const auto values = longListProperty(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
  if (values.size() != 4) return {};
  return {long(values[0]), long(values[1]), long(values[2]), long(values[3])};
}

// How many times one wait for the frame asks again after the decorations changed.
constexpr int kMaxCorrections = 2;

std::optional<QRect> readFrame(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) return std::nullopt;
  const Extents e = frameExtents(display, window);
  return QRect(int(x - e.left), int(y - e.top), int(attributes.width + e.left + e.right),
               int(attributes.height + e.top + e.bottom));
}

bool windowManagerSupports(Display* display, const char* name) {
  const Atom wanted = XInternAtom(display, name, False);
  const auto supported = atomListProperty(display, DefaultRootWindow(display), "_NET_SUPPORTED");
  return std::find(supported.begin(), supported.end(), wanted) != supported.end();
}

void sendToRoot(Display* display, Window window, const char* type, const long (&data)[5]) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// The maximised and full-screen states a window is in.
std::vector<Atom> maximisedStates(Display* display, Window window) {
  const Atom vertical = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  const Atom horizontal = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  std::vector<Atom> found;
  for (Atom state : atomListProperty(display, window, "_NET_WM_STATE")) {
    if (state == vertical || state == horizontal || state == fullscreen) found.push_back(state);
  }
  return found;
}

// Maximised and full-screen windows are held at the monitor's size; a layout
// restores them to normal first. The frame extents and the size the window
// manager keeps change with the state: wait, bounded, until it has left it.
// Waits without holding the shared connection, which other threads need meanwhile.
void leaveMaximisedStates(Window window) {
  auto& x = X11Connection::shared();
  {
    std::lock_guard lock(x.mutex);
    Display* display = x.get();
    if (!display) return;
    const auto states = maximisedStates(display, window);
    if (states.empty()) return;
    constexpr long kRemove = 0, kSourceApplication = 1;
    for (std::size_t i = 0; i < states.size(); i += 2) {
      const long second = i + 1 < states.size() ? long(states[i + 1]) : 0;
      sendToRoot(display, window, "_NET_WM_STATE", {kRemove, long(states[i]), second, kSourceApplication, 0});
    }
    XFlush(display);
  }
  QDeadlineTimer deadline(kSettleBoundMs);
  while (!deadline.hasExpired()) {
    QThread::msleep(2);
    std::lock_guard lock(x.mutex);
    Display* display = x.get();
    if (!display) return;
    XSync(display, False);
    if (maximisedStates(display, window).empty()) return;
  }
}

}  // namespace

// One _NET_MOVERESIZE_WINDOW request; x and y are the frame's top-left corner
// (north-west gravity), width and height the client's size.
int X11WindowControl::moveResize(WindowId id, std::optional<QPoint> topLeft, std::optional<QSize> outerSize) {
  const Window window = Window(id);
  leaveMaximisedStates(window);
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display) return kRequestFailed;
  const auto errorsBefore = x11errors::count(display);
  const Extents e = frameExtents(display, window);
  if (outerSize) {
    std::lock_guard requestLock(m_mutex);
    m_requestWindow = id;
    m_requestExtents = e.values();
  }
  const long width = outerSize ? std::max<long>(1, outerSize->width() - e.left - e.right) : 0;
  const long height = outerSize ? std::max<long>(1, outerSize->height() - e.top - e.bottom) : 0;
  if (windowManagerSupports(display, "_NET_MOVERESIZE_WINDOW")) {
    constexpr long kNorthWestGravity = 1, kSourcePager = 2;
    long flags = kNorthWestGravity | (kSourcePager << 12);
    if (topLeft) flags |= (1L << 8) | (1L << 9);
    if (outerSize) flags |= (1L << 10) | (1L << 11);
    sendToRoot(display, window, "_NET_MOVERESIZE_WINDOW",
               {flags, topLeft ? topLeft->x() : 0, topLeft ? topLeft->y() : 0, width, height});
  } else {
    // Without the request the window manager still sees a configure request.
    if (topLeft) XMoveWindow(display, window, int(topLeft->x() + e.left), int(topLeft->y() + e.top));
    if (outerSize) XResizeWindow(display, window, unsigned(width), unsigned(height));
  }
  XSync(display, False);
  return x11errors::count(display) == errorsBefore ? 0 : kRequestFailed;
}

bool X11WindowControl::decorationsChangedSinceRequest(WindowId window) const {
  Extents now;
  {
    auto& x = X11Connection::shared();
    std::lock_guard lock(x.mutex);
    Display* display = x.get();
    if (!display) return false;
    now = frameExtents(display, Window(window));
  }
  std::lock_guard requestLock(m_mutex);
  return m_requestWindow == window && m_requestExtents != now.values();
}

bool X11WindowControl::hasWindowManager() const {
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display) return false;
  // EWMH: the root names a window that names itself; a window manager that
  // quit leaves the root's property behind, naming a window that is gone.
  const auto check = cardinalProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK");
  if (!check || *check == 0) return false;
  const auto self = cardinalProperty(display, Window(*check), "_NET_SUPPORTING_WM_CHECK");
  return self && *self == *check;
}

std::optional<WindowControl::WindowId> X11WindowControl::focusedWindow(qint64 processId) const {
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display || processId <= 0) return std::nullopt;
  const auto ownedByProcess = [&](Window w) {
    const auto pid = windowProcessId(display, w);
    return pid && qint64(*pid) == processId;
  };
  if (const auto active = cardinalProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW")) {
    if (*active != 0 && ownedByProcess(Window(*active))) return WindowId(*active);
  }
  // Stacking order is bottom to top: the last of the process's windows is in front.
  const auto stacking = windowListProperty(display, "_NET_CLIENT_LIST_STACKING");
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
    if (ownedByProcess(*it)) return WindowId(*it);
  }
  return std::nullopt;
}

std::optional<QRect> X11WindowControl::frame(WindowId window) const {
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display) return std::nullopt;
  return readFrame(display, Window(window));
}

int X11WindowControl::setSize(WindowId window, QSize size) { return moveResize(window, std::nullopt, size); }

int X11WindowControl::setPosition(WindowId window, QPoint topLeft) { return moveResize(window, topLeft, std::nullopt); }

std::optional<QRect> X11WindowControl::settledFrame(WindowId window, const QRect& expected, int tolerance) {
  const auto close = [&](const QRect& r) {
    return std::abs(r.x() - expected.x()) <= tolerance && std::abs(r.y() - expected.y()) <= tolerance &&
           std::abs(r.width() - expected.width()) <= tolerance &&
           std::abs(r.height() - expected.height()) <= tolerance;
  };
  QDeadlineTimer deadline(kSettleBoundMs);
  int corrections = 0;
  std::optional<QRect> last = frame(window);
  while ((!last || !close(*last)) && !deadline.hasExpired()) {
    QThread::msleep(5);
    last = frame(window);
    if (last && !close(*last) && corrections < kMaxCorrections && decorationsChangedSinceRequest(window)) {
      // The size asked for assumed the decorations the window had then.
      ++corrections;
      moveResize(window, expected.topLeft(), expected.size());
      deadline = QDeadlineTimer(kSettleBoundMs);
    }
  }
  return last;
}

}  // namespace platform::linux_x11
