#include "platform/linux/X11ActivationMonitor.h"

#include <optional>

#include "platform/linux/X11ActiveWindow.h"
#include "platform/linux/X11Errors.h"
#include "platform/linux/X11EventTap.h"
#include "platform/linux/X11Workspace.h"
// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include "platform/linux/X11Properties.h"

namespace platform::linux_x11 {

struct X11ActivationMonitor::Impl {
  Listener listener;
  std::function<void(quint64)> windowListener;
  Display* display = nullptr;
  Atom activeWindow = 0;
  std::unique_ptr<QSocketNotifier> notifier;
  qint64 lastProcessId = -1;
};

X11ActivationMonitor::X11ActivationMonitor() : d(std::make_unique<Impl>()) {}

X11ActivationMonitor::~X11ActivationMonitor() { stop(); }

void X11ActivationMonitor::setListener(Listener listener) {
  d->listener = std::move(listener);
  startOrStop();
}

void X11ActivationMonitor::setActiveWindowListener(std::function<void(quint64 window)> listener) {
  d->windowListener = std::move(listener);
  startOrStop();
}

void X11ActivationMonitor::startOrStop() {
  if (d->listener || d->windowListener) {
    start();
  } else {
    stop();
  }
}

void X11ActivationMonitor::start() {
  if (d->display) return;
  d->display = X11EventTap::openDisplay();
  if (!d->display) return;
  x11errors::watch(d->display);
  d->activeWindow = XInternAtom(d->display, "_NET_ACTIVE_WINDOW", False);
  XSelectInput(d->display, DefaultRootWindow(d->display), PropertyChangeMask);
  XFlush(d->display);
  if (const auto front = X11Workspace().frontmostApplication()) d->lastProcessId = front->processId;
  d->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d->display), QSocketNotifier::Read);
  QObject::connect(d->notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
}

void X11ActivationMonitor::stop() {
  d->notifier.reset();
  if (d->display) {
    x11errors::unwatch(d->display);
    XCloseDisplay(d->display);
    d->display = nullptr;
  }
  d->lastProcessId = -1;
}

void X11ActivationMonitor::readEvents() {
  // The server's time of the last change read: the main thread may read it
  // well after the window manager made it.
  std::optional<Time> changedAt;
  while (d->display && XPending(d->display) > 0) {
    XEvent event;
    XNextEvent(d->display, &event);
    if (event.type == PropertyNotify && event.xproperty.atom == d->activeWindow) changedAt = event.xproperty.time;
  }
  if (!changedAt) return;
  if (d->windowListener) {
    // The listener may replace itself; call a copy.
    const auto windowListener = d->windowListener;
    windowListener(activeWindowId().value_or(0));
  }
  const auto front = X11Workspace().frontmostApplication();
  if (!front || front->processId == d->lastProcessId) return;
  d->lastProcessId = front->processId;
  // The listener may replace itself; call a copy.
  const Listener listener = d->listener;
  // In seconds, as the event tap times the keys (X11EventTap).
  if (listener) listener(*front, static_cast<double>(*changedAt) / 1000.0);
}

}  // namespace platform::linux_x11
