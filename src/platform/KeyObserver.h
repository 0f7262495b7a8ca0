#pragma once
// Every key press and release of the session, seen wherever the focus is and
// never taken from the window it goes to. Keys the app posts itself are left
// out. Handlers run on the observer's own thread, one event at a time.
#include <functional>

namespace platform {

class KeyObserver {
 public:
  // A stored key code, and whether the key went down.
  using Handler = std::function<void(int keyCode, bool down)>;

  virtual ~KeyObserver() = default;
  // Returns an id for removeKeyObserver.
  virtual int addKeyObserver(Handler handler) = 0;
  // After it returns, the handler is not running and will not run again.
  virtual void removeKeyObserver(int id) = 0;
};

}  // namespace platform
