/*
 * Sends Xlib protocol errors through one process-wide handler that sorts them by display. The
 * functions share one registry and take its mutex; the first watch() or ignoreUnwatchedErrors()
 * puts the handler in place, and it stays there after unwatch().
 */
#include "platform/linux/X11Errors.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include <X11/Xlib.h>

namespace platform::linux_x11::x11errors {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::pair<Display*, std::uint64_t>> displays;
  XErrorHandler previous = nullptr;
  bool installed = false;
  bool ignoreUnwatched = false;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

int onError(Display* display, XErrorEvent* event) {
  XErrorHandler previous = nullptr;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto& [watched, errors] : r.displays) {
      if (watched == display) {
        ++errors;
        return 0;
      }
    }
    if (r.ignoreUnwatched) return 0;
    // Copied out so that the older handler runs with the mutex released: it may call back in here,
    // and std::mutex is not recursive.
    previous = r.previous;
  }
  return previous ? previous(display, event) : 0;
}

}  // namespace

namespace {
// Call with the mutex held. Installing twice would save onError as its own predecessor, and an
// unwatched error would recurse without end.
void installLocked(Registry& r) {
  if (!r.installed) {
    r.installed = true;
    r.previous = XSetErrorHandler(onError);
  }
}
}  // namespace

void ignoreUnwatchedErrors() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  installLocked(r);
  r.ignoreUnwatched = true;
}

void watch(Display* display) {
  if (!display) return;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  installLocked(r);
  const bool known = std::any_of(r.displays.begin(), r.displays.end(), [&](const auto& e) { return e.first == display; });
  // Watching again keeps the entry and its count, so one unwatch() ends it for every caller.
  if (!known) r.displays.emplace_back(display, 0);
}

void unwatch(Display* display) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.displays, [&](const auto& e) { return e.first == display; });
}

std::uint64_t count(Display* display) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (const auto& [watched, errors] : r.displays) {
    if (watched == display) return errors;
  }
  return 0;
}

}  // namespace platform::linux_x11::x11errors
