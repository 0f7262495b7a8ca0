#pragma once
// The keyboard as it is right now: whether a key (stored key code) is down,
// asked of the desktop rather than inferred from events a window received.
namespace platform {

class KeyboardState {
 public:
  virtual ~KeyboardState() = default;
  virtual bool isKeyDown(int keyCode) const = 0;
};

}  // namespace platform
