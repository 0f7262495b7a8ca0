#pragma once
#include "platform/Screens.h"

namespace platform::linux_x11 {

// Monitors as Qt reports them (RandR monitors). The visible frame is read
// from the server, whatever monitors came and went before: each monitor less
// the struts of the panels and docks that overlap it, and with one monitor
// also within the work area the window manager publishes (_NET_WORKAREA),
// which says nothing about each monitor when there are several. Main thread only.
class QtScreens final : public Screens {
 public:
  std::vector<ScreenInfo> screens() const override;
  std::optional<ScreenInfo> mainScreen() const override;
};

// Makes platform::usableScreenArea answer as screens() does, in Qt's
// coordinates, for the app's own windows. The struts are read when first
// asked, and again once the monitors change or the window manager publishes a
// new work area, client list or virtual desktop on the root window: placing a
// window reads no X property in between. Call on the main thread once the
// QGuiApplication exists; a second call replaces the first.
void installUsableScreenAreas();

}  // namespace platform::linux_x11
