#pragma once
// On X11 a paste is served late: the target asks the clipboard's owner for the
// data when it handles the paste key. Whoever replaces the clipboard right
// after a paste shortcut must wait for that request first.
#include <chrono>
#include <functional>

namespace platform {

class ClipboardRequests {
 public:
  virtual ~ClipboardRequests() = default;
  // Runs `done` on the main thread once another client has fetched the
  // clipboard's data (not just its list of formats) after this call, or once
  // `bound` has passed; `fetched` tells which.
  virtual void whenFetched(std::chrono::milliseconds bound, std::function<void(bool fetched)> done) = 0;
};

}  // namespace platform
