#pragma once
#include "platform/Screens.h"

namespace platform::linux_x11 {

// Monitors as Qt reports them (RandR monitors). The visible frame is the work
// area: with one monitor the one the window manager publishes
// (_NET_WORKAREA); with several, where that single rectangle says nothing
// about each monitor, each monitor less the struts of the panels and docks
// that overlap it. Main thread only.
class QtScreens final : public Screens {
 public:
  std::vector<ScreenInfo> screens() const override;
  std::optional<ScreenInfo> mainScreen() const override;
};

}  // namespace platform::linux_x11
