#include "platform/linux/X11PanelWindowing.h"

#include <QByteArray>
#include <QGuiApplication>
#include <vector>

// Xlib's macros clash with Qt's names: include it last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform::linux_x11 {

namespace {

// The application's own display connection, or null outside an X session.
Display* applicationDisplay() {
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

void setOwnProperties(Display* display, Window window) {
  const unsigned long all = 0xFFFFFFFF;
  XChangeProperty(display, window, atom(display, "_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&all), 1);
  const Atom states[] = {atom(display, "_NET_WM_STATE_STICKY"), atom(display, "_NET_WM_STATE_ABOVE"),
                         atom(display, "_NET_WM_STATE_SKIP_TASKBAR"), atom(display, "_NET_WM_STATE_SKIP_PAGER")};
  XChangeProperty(display, window, atom(display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(states), 4);
}

void askWindowManager(Display* display, Window window) {
  auto send = [&](const char* type, long a, long b, long c) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = a;
    event.xclient.data.l[1] = b;
    event.xclient.data.l[2] = c;
    event.xclient.data.l[3] = 1;  // from an application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  };
  send("_NET_WM_DESKTOP", 0xFFFFFFFFl, 1, 0);
  send("_NET_WM_STATE", 1, static_cast<long>(atom(display, "_NET_WM_STATE_STICKY")),
       static_cast<long>(atom(display, "_NET_WM_STATE_ABOVE")));
}

}  // namespace

bool X11PanelWindowing::compositorRuns() const {
  Display* display = applicationDisplay();
  if (!display) return false;
  const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
  return XGetSelectionOwner(display, atom(display, name.constData())) != None;
}

void X11PanelWindowing::standApart(std::uintptr_t window) {
  Display* display = applicationDisplay();
  if (!display || !window) return;
  const auto id = static_cast<Window>(window);
  // The toolkit offers WM_TAKE_FOCUS on every window; with it, a window that
  // wants no input is "globally active", and some window managers (awesome,
  // herbstluftwm) then make it the active window.
  Atom* protocols = nullptr;
  int count = 0;
  if (XGetWMProtocols(display, id, &protocols, &count)) {
    const Atom takeFocus = atom(display, "WM_TAKE_FOCUS");
    std::vector<Atom> kept;
    for (int i = 0; i < count; ++i) {
      if (protocols[i] != takeFocus) kept.push_back(protocols[i]);
    }
    if (static_cast<int>(kept.size()) != count) XSetWMProtocols(display, id, kept.data(), static_cast<int>(kept.size()));
    XFree(protocols);
  }
  // A group of its own: the toolkit makes a tool window transient for the
  // application's group, and KWin hides such a window whenever another
  // application is active and the group has a main window open.
  XWMHints* hints = XGetWMHints(display, id);
  XWMHints fresh{};
  XWMHints* wanted = hints ? hints : &fresh;
  wanted->flags |= InputHint | WindowGroupHint;
  wanted->input = False;
  wanted->window_group = id;
  XSetWMHints(display, id, wanted);
  if (hints) XFree(hints);
  XFlush(display);
}

void X11PanelWindowing::keepOnAllWorkspaces(std::uintptr_t window, bool mapped) {
  Display* display = applicationDisplay();
  if (!display || !window) return;
  if (mapped)
    askWindowManager(display, static_cast<Window>(window));
  else
    setOwnProperties(display, static_cast<Window>(window));
  XFlush(display);
}

}  // namespace platform::linux_x11
