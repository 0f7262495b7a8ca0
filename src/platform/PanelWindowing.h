#pragma once
// What floating panels (the hint panel, toasts) need from the window system:
// whether a compositing manager runs, so that translucent corners show as
// such, and keeping a panel on every workspace above the other windows.
#include <cstdint>

namespace platform {

class PanelWindowing {
 public:
  virtual ~PanelWindowing() = default;
  // Whether a compositing manager draws the windows (translucency works).
  virtual bool compositorRuns() const = 0;
  // Keeps the native window on every workspace, above the others and out of
  // the taskbar and pager. Before the window is mapped its own properties say
  // so; once mapped the window manager owns them and is asked instead.
  virtual void keepOnAllWorkspaces(std::uintptr_t window, bool mapped) = 0;
};

}  // namespace platform
