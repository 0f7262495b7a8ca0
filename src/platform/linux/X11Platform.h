#pragma once
// Posting key events on X11, and installing the X11 session's services.
#include <memory>

#include "platform/KeyEventPoster.h"

namespace platform::linux_x11 {

// Posts key events through XTest. The server attributes them to its XTest
// device, which is how the app's own events are told apart from the user's.
class XTestKeyEventPoster final : public KeyEventPoster {
 public:
  XTestKeyEventPoster();
  ~XTestKeyEventPoster() override;
  bool postKeyEvent(int macKeyCode, bool keyDown, std::uint64_t flags) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// Installs the services of the X11 session in the service slots.
void installX11Platform();

}  // namespace platform::linux_x11
