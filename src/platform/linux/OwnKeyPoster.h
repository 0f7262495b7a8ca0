#pragma once
// The one way the app posts keys of its own (typing, a keystroke, the paste
// keys), and learns when the X server has carried them out. The event tap
// implements it: it marks the keys as the app's own, so that they never reach
// a binding, and keeps them in order with the user's.
#include <functional>
#include <optional>
#include <vector>

namespace platform::linux_x11 {

class OwnKeyPoster {
 public:
  virtual ~OwnKeyPoster() = default;

  // One key of the app's own input: an X keycode going down or up.
  struct OwnKey {
    int xKeycode = 0;
    bool press = false;
  };
  // Posts `keys` from any thread: in order and as one unbroken run. False
  // when they could not be posted. With a `group`, the keys were chosen for
  // that layout group: they go out in it, whatever group the user switches
  // to meanwhile.
  virtual bool postOwnKeys(const std::vector<OwnKey>& keys, std::optional<unsigned> group) = 0;
  // Runs `done` once every key handed to postOwnKeys before has been carried
  // out by the X server: a request sent after it reaches the focused window
  // behind those keys.
  virtual void whenOwnKeysPosted(std::function<void()> done) = 0;
  // A text begins, and ends (typed or not): in between, keys the user types
  // wait behind it, also while the app waits to type more of it.
  virtual void textBegins() = 0;
  virtual void textEnds() = 0;
};

}  // namespace platform::linux_x11
