#pragma once
// Panels of the test's own: dock windows that reserve a strip
// (_NET_WM_STRUT_PARTIAL), each on an X connection of its own, so that closing
// it takes the panel away. Include after Qt's headers: Xlib's
// macros clash with Qt's names.
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <optional>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace testdesktop {

// Whether the test desktop has two monitors (ORVANE_TEST_DESKTOP_SCREENS).
inline bool hasTwoMonitors() {
  return qEnvironmentVariable("ORVANE_TEST_DESKTOP_SCREENS").split(' ', Qt::SkipEmptyParts).size() == 2;
}

// The first of the two-monitor desktop's monitors, 1280x800 at the origin,
// with the tray's strip along its top; nothing when the screens differ.
inline QScreen* firstOfTwoMonitors() {
  const auto screens = QGuiApplication::screens();
  if (screens.size() != 2) return nullptr;
  QScreen* first = screens[0]->geometry().x() == 0 ? screens[0] : screens[1];
  return first->geometry() == QRect(0, 0, 1280, 800) ? first : nullptr;
}

// A panel of the test's own: a dock window reserving a strip
// (_NET_WM_STRUT_PARTIAL's twelve values), on a connection of its own, so
// that the window goes with it.
class Dock {
 public:
  // On the given virtual desktop, else where the window manager puts it.
  Dock(const QRect& frame, const std::vector<unsigned long>& strutPartial,
       std::optional<unsigned long> desktop = std::nullopt)
      : m_display(XOpenDisplay(nullptr)) {
    if (!m_display) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = False;
    const Window window = XCreateWindow(m_display, DefaultRootWindow(m_display), frame.x(), frame.y(),
                                        unsigned(frame.width()), unsigned(frame.height()), 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    const Atom dockType = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dockType), 1);
    XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strutPartial.data()),
                    int(strutPartial.size()));
    if (desktop) {
      XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(&*desktop), 1);
    }
    XMapWindow(m_display, window);
    XSync(m_display, False);
    m_window = window;
  }
  unsigned long window() const { return m_window; }
  // Asks the window manager to move the dock to virtual desktop `desktop`,
  // as a pager does: a window manager may keep a new dock where it likes.
  void moveToDesktop(unsigned long desktop) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_window;
    event.xclient.message_type = XInternAtom(m_display, "_NET_WM_DESKTOP", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(desktop);
    event.xclient.data.l[1] = 2;  // from a pager
    XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XSync(m_display, False);
  }
  ~Dock() {
    if (m_display) XCloseDisplay(m_display);
  }
  Dock(const Dock&) = delete;
  Dock& operator=(const Dock&) = delete;
  explicit operator bool() const { return m_display != nullptr; }

 private:
  Display* m_display;
  unsigned long m_window = 0;
};

// A dock `height` pixels tall along the bottom of `monitor`.
class BottomDock : public Dock {
 public:
  BottomDock(const QRect& monitor, int height)
      : Dock(QRect(monitor.x(), monitor.y() + monitor.height() - height, monitor.width(), height),
             strut(monitor, height)),
        m_frame(monitor.x(), monitor.y() + monitor.height() - height, monitor.width(), height) {}
  // Where the panel is, in the server's pixels.
  QRect frame() const { return m_frame; }

 private:
  // Struts count from the root's bottom edge, across the monitor's columns.
  static std::vector<unsigned long> strut(const QRect& monitor, int height) {
    int rootHeight = 0;
    if (Display* display = XOpenDisplay(nullptr)) {
      XWindowAttributes root{};
      XGetWindowAttributes(display, DefaultRootWindow(display), &root);
      rootHeight = root.height;
      XCloseDisplay(display);
    }
    const int top = monitor.y() + monitor.height() - height;
    return {0, 0, 0, static_cast<unsigned long>(rootHeight - top), 0, 0, 0, 0, 0, 0,
            static_cast<unsigned long>(monitor.x()), static_cast<unsigned long>(monitor.x() + monitor.width() - 1)};
  }
  QRect m_frame;
};

}  // namespace testdesktop
