#pragma once
// Asks the X server which keys are down (XQueryKeymap on the shared connection).
#include "platform/KeyboardState.h"

namespace platform::linux_x11 {

class X11KeyboardState final : public KeyboardState {
 public:
  bool isKeyDown(int keyCode) const override;
};

}  // namespace platform::linux_x11
