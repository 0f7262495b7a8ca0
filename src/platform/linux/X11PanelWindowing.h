#pragma once
// Panel windowing on the X server of the application's own connection: the
// compositing manager's selection, the EWMH desktop and state properties, and
// the ICCCM focus protocols and window group.
// Outside an X session nothing is translucent and nothing is asked.
#include "platform/PanelWindowing.h"

namespace platform::linux_x11 {

class X11PanelWindowing final : public PanelWindowing {
 public:
  bool compositorRuns() const override;
  void keepOnAllWorkspaces(std::uintptr_t window, bool mapped) override;
  void standApart(std::uintptr_t window) override;
};

}  // namespace platform::linux_x11
