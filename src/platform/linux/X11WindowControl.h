#pragma once
#include <array>
#include <mutex>

#include "platform/WindowControl.h"

namespace platform::linux_x11 {

// Moves and resizes client windows through the window manager (EWMH
// _NET_MOVERESIZE_WINDOW), so that it keeps its frame and constraints; frames
// include the decorations it reports in _NET_FRAME_EXTENTS. A maximised or
// full-screen window is restored first: window managers keep those at the
// monitor's size. The shared connection is held per request, never while
// waiting for the window manager.
//
// A request names the client's size, worked out from the decorations the
// window has as it is sent. The window manager may change them after the
// request was worked out (openbox drops the maximised state before it puts
// back the decorations of a normal window): the wait for the frame asks again
// with the new decorations, so the frame still ends where asked.
class X11WindowControl final : public WindowControl {
 public:
  bool hasWindowManager() const override;
  std::optional<WindowId> focusedWindow(qint64 processId) const override;
  std::optional<QRect> frame(WindowId window) const override;
  int setSize(WindowId window, QSize size) override;
  int setPosition(WindowId window, QPoint topLeft) override;
  std::optional<QRect> settledFrame(WindowId window, const QRect& expected, int tolerance) override;

 private:
  int moveResize(WindowId window, std::optional<QPoint> topLeft, std::optional<QSize> outerSize);
  // Whether the window's decorations differ from those its last size request was worked out with.
  bool decorationsChangedSinceRequest(WindowId window) const;

  mutable std::mutex m_mutex;
  // The window of the last size request and the decorations it was worked out with.
  WindowId m_requestWindow = 0;
  std::array<long, 4> m_requestExtents{};  // left, right, top, bottom
};

}  // namespace platform::linux_x11
