#pragma once
// A passive grab of one key combination where the app places its leaders
// (the window that has the keyboard focus, or the root while the focus is on
// none), taken from a connection of its own through XInput 2 as the app
// grabs, and let go with release() or the object. While another client holds
// the same combination there, the grab is refused: that is how the tests see
// a leader armed.
// (A core grab of another client does not refuse it: see CoreGrab.)
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace testdesktop {

// How the probe connects. A program that runs the event tap itself opens its
// connections beside the tap (X11EventTap::openDisplay), or an open could
// meet a moment the tap holds the server and freeze it.
inline Display* (*displayOpener)() = [] { return XOpenDisplay(nullptr); };

class PassiveGrab {
 public:
  // `momentary`: only asks, inside a grab of the server, and lets the grab go
  // there at once. No other client's request meets it: a probe polled while
  // the app moves its grabs to the focused window would otherwise refuse the
  // app its own grab there now and then.
  PassiveGrab(const char* keysym, int modifiers, bool momentary = false) : m_modifiers(modifiers) {
    m_display = displayOpener();
    if (!m_display) return;
    int opcode, event, error, major = 2, minor = 2;
    if (!XQueryExtension(m_display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(m_display, &major, &minor) != Success) {
      return;
    }
    if (momentary) XGrabServer(m_display);
    XIGetClientPointer(m_display, None, &m_keyboard);
    int count = 0;
    if (XIDeviceInfo* info = XIQueryDevice(m_display, m_keyboard, &count)) {
      if (count > 0) m_keyboard = info->attachment;
      XIFreeDeviceInfo(info);
    }
    m_key = XKeysymToKeycode(m_display, XStringToKeysym(keysym));
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISetMask(bits, XI_KeyPress);
    XIGrabModifiers grabbed{m_modifiers, 0};
    m_asked = true;
    int revertTo = 0;
    XGetInputFocus(m_display, &m_site, &revertTo);
    if (m_site == None || m_site == PointerRoot) m_site = DefaultRootWindow(m_display);
    m_held = XIGrabKeycode(m_display, m_keyboard, m_key, m_site, XIGrabModeAsync, XIGrabModeAsync, False, &mask, 1,
                           &grabbed) == 0;
    XSync(m_display, False);
    if (momentary) {
      m_granted = m_held;
      ungrab();
      XUngrabServer(m_display);
      XSync(m_display, False);
    }
  }
  ~PassiveGrab() { release(); }
  PassiveGrab(const PassiveGrab&) = delete;
  PassiveGrab& operator=(const PassiveGrab&) = delete;

  bool held() const { return m_held; }
  // A momentary probe: whether the grab was granted.
  bool granted() const { return m_granted; }
  // False when there was no X server or XInput 2 to ask.
  bool asked() const { return m_asked; }
  void release() {
    if (!m_display) return;
    ungrab();
    XCloseDisplay(m_display);
    m_display = nullptr;
  }

 private:
  void ungrab() {
    if (!m_held) return;
    XIGrabModifiers taken{m_modifiers, 0};
    XIUngrabKeycode(m_display, m_keyboard, m_key, m_site, 1, &taken);
    m_held = false;
  }

  Display* m_display = nullptr;
  int m_keyboard = 0;
  int m_key = 0;
  int m_modifiers = 0;
  Window m_site = None;
  bool m_asked = false;
  bool m_held = false;
  bool m_granted = false;
};

// A passive grab of one key combination on the root window through the core
// protocol, as shortcut daemons and window managers take theirs, in every
// Caps and Num Lock state; taken from a connection of its own and let go
// with release() or the object. It counts the presses it gets.
class CoreGrab {
 public:
  CoreGrab(const char* keysym, unsigned modifiers) : m_modifiers(modifiers) {
    m_display = displayOpener();
    if (!m_display) return;
    m_key = XKeysymToKeycode(m_display, XStringToKeysym(keysym));
    const XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) {
      refused() = true;
      return 0;
    });
    refused() = false;
    for (unsigned lock : kLocks) {
      XGrabKey(m_display, m_key, m_modifiers | lock, DefaultRootWindow(m_display), False, GrabModeAsync, GrabModeAsync);
    }
    XSync(m_display, False);
    m_held = !refused();
    XSetErrorHandler(before);
  }
  ~CoreGrab() { release(); }
  CoreGrab(const CoreGrab&) = delete;
  CoreGrab& operator=(const CoreGrab&) = delete;

  bool held() const { return m_held; }
  // The presses of the key it has got so far.
  int presses() {
    if (!m_display) return m_presses;
    XSync(m_display, False);
    while (XPending(m_display) > 0) {
      XEvent e;
      XNextEvent(m_display, &e);
      if (e.type == KeyPress && e.xkey.keycode == static_cast<unsigned>(m_key)) ++m_presses;
    }
    return m_presses;
  }
  void release() {
    if (!m_display) return;
    for (unsigned lock : kLocks) XUngrabKey(m_display, m_key, m_modifiers | lock, DefaultRootWindow(m_display));
    XCloseDisplay(m_display);
    m_display = nullptr;
    m_held = false;
  }

 private:
  static constexpr unsigned kLocks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
  static bool& refused() {
    static bool value = false;
    return value;
  }
  Display* m_display = nullptr;
  int m_key = 0;
  unsigned m_modifiers = 0;
  bool m_held = false;
  int m_presses = 0;
};

// Whether a key with these X modifiers is grabbed by someone: a passive grab
// we cannot take is held by another.
inline bool keyIsGrabbed(const char* keysym, int modifiers) {
  const PassiveGrab probe(keysym, modifiers, true);
  return probe.asked() && !probe.granted();
}

}  // namespace testdesktop
