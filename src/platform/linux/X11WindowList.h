#pragma once
#include "platform/WindowList.h"

namespace platform::linux_x11 {

// Top-level client windows from _NET_CLIENT_LIST_STACKING, front to back. A
// window kept above others (or a dock, notification or utility window) has
// layer 3, a window kept below -1, others 0.
class X11WindowList final : public WindowList {
 public:
  std::optional<std::vector<WindowInfo>> onScreenWindowsFrontToBack() const override;
};

}  // namespace platform::linux_x11
