#pragma once
// Posts key events through XTest. While the X11 event tap is installed the
// events go through it, which marks them as the app's own and keeps them from
// coming back to its own keyboard grab; without a tap they are posted on a
// connection of the poster's own.
#include <memory>

#include "platform/KeyEventPoster.h"

namespace platform::linux_x11 {

class XTestKeyEventPoster final : public KeyEventPoster {
 public:
  XTestKeyEventPoster();
  ~XTestKeyEventPoster() override;
  bool postKeyEvent(int macKeyCode, bool keyDown, std::uint64_t flags) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace platform::linux_x11
