/*
 * Sets up an X11 window on the caller's thread, then hands the display connection to a worker
 * thread that reads it until the destructor joins it. The worker appends key events to a list
 * guarded by a mutex, and readers get copies of that list. Focus losses go into an atomic counter,
 * outside the mutex.
 */
#include "TargetWindow.h"

#include <QDeadlineTimer>
#include <poll.h>

#include "platform/linux/X11EventTap.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

bool TargetWindow::open() {
  m_display = platform::linux_x11::X11EventTap::openDisplay();
  if (!m_display) return false;
  const int screen = DefaultScreen(m_display);
  m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 10, 10, 300, 120, 0,
                                 BlackPixel(m_display, screen), WhitePixel(m_display, screen));
  XStoreName(m_display, m_window, "tap target");
  XSelectInput(m_display, m_window, KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask);
  int event = 0, error = 0;
  // Without the extension, m_xiOpcode stays 0 and no focus loss is counted; key recording still
  // works.
  if (XQueryExtension(m_display, "XInputExtension", &m_xiOpcode, &event, &error)) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_FocusOut);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(m_display, m_window, &mask, 1);
  }
  XMapRaised(m_display, m_window);
  // Wait for the window to be mapped, then give it the focus and wait until it has it.
  QDeadlineTimer deadline(10000);
  for (XEvent e;;) {
    XNextEvent(m_display, &e);
    if (e.type == MapNotify) break;
    if (deadline.hasExpired()) return false;
  }
  for (;;) {
    // Asked again on each round until the server names this window as the focus.
    XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
    Window focus;
    int revert;
    XGetInputFocus(m_display, &focus, &revert);
    if (focus == m_window) break;
    if (deadline.hasExpired()) return false;
    XSync(m_display, False);
  }
  m_thread = std::thread([this] { run(); });
  return true;
}

TargetWindow::~TargetWindow() {
  m_stop = true;
  // After a failed open() there is no thread to join, but the display may still need closing.
  if (m_thread.joinable()) m_thread.join();
  if (m_display) XCloseDisplay(m_display);
}

void TargetWindow::run() {
  pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
  while (!m_stop) {
    // Empty Xlib's queue before polling: events already read into it no longer make the socket
    // readable.
    while (XPending(m_display)) {
      XEvent e;
      XNextEvent(m_display, &e);
      if (e.type == GenericEvent && e.xcookie.extension == m_xiOpcode && XGetEventData(m_display, &e.xcookie)) {
        const auto* focus = static_cast<const XIFocusOutEvent*>(e.xcookie.data);
        if (e.xcookie.evtype == XI_FocusOut && focus->detail != XINotifyInferior) ++m_focusLosses;
        XFreeEventData(m_display, &e.xcookie);
        continue;
      }
      if (e.type != KeyPress && e.type != KeyRelease) continue;
      char buffer[16] = {};
      KeySym sym;
      const int n = XLookupString(&e.xkey, buffer, sizeof buffer - 1, &sym, nullptr);
      std::lock_guard lock(m_mutex);
      m_received.push_back({e.type == KeyPress, static_cast<int>(e.xkey.keycode), e.xkey.state,
                            QString::fromLatin1(buffer, n), e.xkey.time});
    }
    // The 20 ms timeout lets the loop notice m_stop when no events arrive.
    poll(&fd, 1, 20);
  }
}

std::vector<ReceivedKey> TargetWindow::received() const {
  std::lock_guard lock(m_mutex);
  return m_received;
}

QString TargetWindow::typedText() const {
  QString text;
  // received() locks and returns a copy; holding m_mutex here as well would deadlock.
  for (const ReceivedKey& key : received()) {
    // Releases carry text too, so counting them would turn a typed "a" into "aa".
    if (key.press) text += key.text;
  }
  return text;
}

void TargetWindow::clear() {
  std::lock_guard lock(m_mutex);
  m_received.clear();
}
