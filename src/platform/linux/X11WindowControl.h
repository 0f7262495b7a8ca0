#pragma once
#include "platform/WindowControl.h"

namespace platform::linux_x11 {

// Moves and resizes client windows through the window manager (EWMH
// _NET_MOVERESIZE_WINDOW), so that it keeps its frame and constraints; frames
// include the decorations it reports in _NET_FRAME_EXTENTS. A maximised or
// full-screen window is restored first: window managers keep those at the
// monitor's size. The shared connection is held per request, never while
// waiting for the window manager.
class X11WindowControl final : public WindowControl {
 public:
  bool hasWindowManager() const override;
  std::optional<WindowId> focusedWindow(qint64 processId) const override;
  std::optional<QRect> frame(WindowId window) const override;
  int setSize(WindowId window, QSize size) override;
  int setPosition(WindowId window, QPoint topLeft) override;
  std::optional<QRect> settledFrame(WindowId window, const QRect& expected, int tolerance) override;
};

}  // namespace platform::linux_x11
