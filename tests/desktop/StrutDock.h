#pragma once
// A panel of the test's own along the foot of a monitor: a dock window that
// reserves its strip (_NET_WM_STRUT_PARTIAL), on an X connection of its own,
// so that closing it takes the panel away. Include after Qt's headers: Xlib's
// macros clash with Qt's names.
#include <QGuiApplication>
#include <QRect>
#include <QScreen>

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

class BottomDock {
 public:
  // `height` pixels tall along the bottom of `monitor`.
  BottomDock(const QRect& monitor, int height) : m_display(XOpenDisplay(nullptr)) {
    if (!m_display) return;
    XWindowAttributes root{};
    XGetWindowAttributes(m_display, DefaultRootWindow(m_display), &root);
    const int top = monitor.y() + monitor.height() - height;
    m_frame = QRect(monitor.x(), top, monitor.width(), height);
    XSetWindowAttributes attributes{};
    const Window window =
        XCreateWindow(m_display, DefaultRootWindow(m_display), m_frame.x(), m_frame.y(), unsigned(m_frame.width()),
                      unsigned(m_frame.height()), 0, CopyFromParent, InputOutput, CopyFromParent, 0, &attributes);
    const Atom dock = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
    // Struts count from the root's bottom edge, across the monitor's columns.
    const unsigned long strut[12] = {0, 0, 0, static_cast<unsigned long>(root.height - top), 0, 0, 0, 0, 0, 0,
                                     static_cast<unsigned long>(monitor.x()),
                                     static_cast<unsigned long>(monitor.x() + monitor.width() - 1)};
    XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
    XMapWindow(m_display, window);
    XSync(m_display, False);
  }
  ~BottomDock() {
    if (m_display) XCloseDisplay(m_display);
  }
  BottomDock(const BottomDock&) = delete;
  BottomDock& operator=(const BottomDock&) = delete;
  explicit operator bool() const { return m_display != nullptr; }
  // Where the panel is, in the server's pixels.
  QRect frame() const { return m_frame; }

 private:
  Display* m_display;
  QRect m_frame;
};

}  // namespace testdesktop
