#include "platform/linux/X11FocusGrabWindow.h"

#include <X11/Xlib.h>

#include <algorithm>

namespace platform::linux_x11 {

namespace {

bool isRoot(Display* display, Window window) {
  for (int screen = 0; screen < ScreenCount(display); ++screen) {
    if (RootWindow(display, screen) == window) return true;
  }
  return false;
}

// Whether the window exists and shows (a grab needs a viewable window).
bool viewable(Display* display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

}  // namespace

Window focusedApplicationWindow(Display* display) {
  Window focus = None;
  int revertTo = 0;
  XGetInputFocus(display, &focus, &revertTo);
  return focus == None || focus == PointerRoot || isRoot(display, focus) ? 0 : focus;
}

bool X11FocusGrabWindow::made(Window window) const {
  return window && (window == m_child || std::find(m_madeBefore.begin(), m_madeBefore.end(), window) !=
                                             m_madeBefore.end());
}

Window X11FocusGrabWindow::current(Display* display) {
  const Window focus = focusedApplicationWindow(display);
  if (!focus) return 0;
  // Still there: a window that closes or hides gives the focus up, and our
  // child goes with it (a grab on a child no longer shown fails, and the
  // caller falls back). The X server hands a closed window's id to windows
  // made later: the focus has the id of the window we made the child in
  // only while that child exists.
  if (focus == m_focus && m_child && viewable(display, m_child)) return m_child;
  close(display);
  if (!viewable(display, focus)) return 0;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  const Window child =
      XCreateWindow(display, focus, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
  XMapWindow(display, child);
  // Made and shown: a window that closed meanwhile would leave an id to nothing.
  if (!viewable(display, child)) return 0;
  m_focus = focus;
  m_child = child;
  return child;
}

void X11FocusGrabWindow::close(Display* display) {
  // Gone already when its parent closed: the error is ignored.
  if (m_child) {
    XDestroyWindow(display, m_child);
    m_madeBefore.push_back(m_child);
    if (m_madeBefore.size() > kMadeKept) m_madeBefore.pop_front();
  }
  m_focus = m_child = 0;
}

}  // namespace platform::linux_x11
