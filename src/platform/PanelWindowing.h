#pragma once
// What floating panels (the hint panel, toasts) need from the window system:
// whether a compositing manager runs, so that translucent corners show as
// such, keeping a panel on every workspace above the other windows, and
// keeping it from the focus and apart from the app's other windows.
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
  // Before the native window is mapped: it never asks for the keyboard focus
  // (some window managers focus a window that merely offers to take it), and
  // it stands in no group with the app's other windows (a window manager
  // that hides an inactive application's utility windows would hide it
  // while another window of the app is open).
  virtual void standApart(std::uintptr_t window) = 0;
};

}  // namespace platform
