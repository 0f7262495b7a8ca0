#pragma once
#include "platform/Screens.h"

namespace platform::linux_x11 {

// Monitors as Qt reports them: RandR monitors, with the work area the window
// manager publishes (_NET_WORKAREA, panels' struts) as the visible frame.
// Main thread only.
class QtScreens final : public Screens {
 public:
  std::vector<ScreenInfo> screens() const override;
  std::optional<ScreenInfo> mainScreen() const override;
};

}  // namespace platform::linux_x11
