#pragma once
#include "platform/KeyboardLayout.h"

namespace platform::linux_x11 {

// Key names of the current XKB layout and group, through xkbcommon. Without an
// X display it has no layout data (the default names apply).
class X11KeyboardLayout final : public KeyboardLayout {
 public:
  bool hasLayoutData() const override;
  KeyTranslation translate(int macKeyCode) const override;
};

}  // namespace platform::linux_x11
