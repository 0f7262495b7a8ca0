#include "platform/linux/X11ActivationMonitor.h"

#include <QObject>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/linux/X11Errors.h"
#include "platform/linux/X11EventTap.h"
#include "platform/linux/X11Workspace.h"
// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include "platform/linux/X11Properties.h"

namespace platform::linux_x11 {

namespace {

// The window named active (0 for none) and the server's time of the change.
struct Change {
  quint64 window = 0;
  Time at = 0;
};

}  // namespace

struct X11ActivationMonitor::Impl {
  Listener listener;
  std::function<void(quint64)> windowListener;
  qint64 lastProcessId = -1;

  // Used by the watcher thread alone between start and stop.
  Display* display = nullptr;
  Atom activeWindow = 0;
  int wakeFd = -1;
  std::thread watcher;
  std::atomic<bool> stopping = false;

  // Changes the watcher read, waiting for the main thread.
  std::mutex mutex;
  std::vector<Change> changes;
  std::atomic<bool> drainQueued = false;
  // Lives on the main thread; the watcher posts the drain to it.
  std::unique_ptr<QObject> context;

  void watch();
  void drain();
};

// The property is read as soon as its change is seen, on a thread of its
// own: the main thread, when busy, would find only the last of several
// changes, and a window active for a moment in between would go unseen.
void X11ActivationMonitor::Impl::watch() {
  const Window root = DefaultRootWindow(display);
  while (!stopping) {
    std::vector<Change> read;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != PropertyNotify || event.xproperty.atom != activeWindow) continue;
      const auto window = event.xproperty.state == PropertyNewValue
                              ? cardinalProperty(display, root, "_NET_ACTIVE_WINDOW").value_or(0)
                              : 0;
      read.push_back({window, event.xproperty.time});
    }
    if (!read.empty()) {
      {
        std::lock_guard lock(mutex);
        changes.insert(changes.end(), read.begin(), read.end());
      }
      if (!drainQueued.exchange(true)) {
        QMetaObject::invokeMethod(context.get(), [this] { drain(); }, Qt::QueuedConnection);
      }
    }
    // Reading the property may have queued events the wait would not see.
    if (XPending(display) > 0) continue;
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    ::poll(fds, 2, -1);
  }
}

void X11ActivationMonitor::Impl::drain() {
  drainQueued = false;
  std::vector<Change> taken;
  {
    std::lock_guard lock(mutex);
    taken.swap(changes);
  }
  if (taken.empty()) return;
  for (const Change& change : taken) {
    // The listener may replace itself; call a copy.
    if (const auto copy = windowListener) copy(change.window);
  }
  const auto front = X11Workspace().frontmostApplication();
  if (!front || front->processId == lastProcessId) return;
  lastProcessId = front->processId;
  // The listener may replace itself; call a copy.
  const Listener copy = listener;
  // In seconds, as the event tap times the keys (X11EventTap).
  if (copy) copy(*front, static_cast<double>(taken.back().at) / 1000.0);
}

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
  d->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (d->wakeFd < 0) {
    XCloseDisplay(d->display);
    d->display = nullptr;
    return;
  }
  x11errors::watch(d->display);
  d->activeWindow = XInternAtom(d->display, "_NET_ACTIVE_WINDOW", False);
  XSelectInput(d->display, DefaultRootWindow(d->display), PropertyChangeMask);
  XFlush(d->display);
  if (const auto front = X11Workspace().frontmostApplication()) d->lastProcessId = front->processId;
  d->context = std::make_unique<QObject>();
  d->stopping = false;
  d->watcher = std::thread([impl = d.get()] { impl->watch(); });
}

void X11ActivationMonitor::stop() {
  if (d->watcher.joinable()) {
    d->stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(d->wakeFd, &one, sizeof one);
    d->watcher.join();
  }
  // Drains still posted go with their context.
  d->context.reset();
  d->changes.clear();
  d->drainQueued = false;
  if (d->wakeFd >= 0) {
    ::close(d->wakeFd);
    d->wakeFd = -1;
  }
  if (d->display) {
    x11errors::unwatch(d->display);
    XCloseDisplay(d->display);
    d->display = nullptr;
  }
  d->lastProcessId = -1;
}

}  // namespace platform::linux_x11
