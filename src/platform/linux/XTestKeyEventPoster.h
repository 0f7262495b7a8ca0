#pragma once
// Posts key events as the app's own, through the X11 event tap's one posting
// path (X11EventTap::postOwnKeys): while the tap is installed they are marked
// as the app's own and never reach a binding.
#include "platform/KeyEventPoster.h"

namespace platform::linux_x11 {

class XTestKeyEventPoster final : public KeyEventPoster {
 public:
  bool postKeyEvent(int macKeyCode, bool keyDown, std::uint64_t flags) override;
};

}  // namespace platform::linux_x11
