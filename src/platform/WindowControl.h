#pragma once
// Moving and resizing another application's top-level window. Frames are the
// window's outer frame (decorations included) in the global top-left
// convention of platform::Screens. Setters answer 0 on success, otherwise an
// error code of the window system.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtGlobal>
#include <optional>

namespace platform {

class WindowControl {
 public:
  using WindowId = quint64;

  virtual ~WindowControl() = default;
  // Whether a window manager runs: without one nothing places windows as asked.
  virtual bool hasWindowManager() const = 0;
  // The process's focused window: the active window when the process owns it,
  // otherwise its front-most window; nothing when it has none.
  virtual std::optional<WindowId> focusedWindow(qint64 processId) const = 0;
  // The window's current frame, or nothing when it cannot be read.
  virtual std::optional<QRect> frame(WindowId window) const = 0;
  // Asks for a new outer size, keeping the top-left corner.
  virtual int setSize(WindowId window, QSize size) = 0;
  // Asks for a new top-left corner, keeping the size.
  virtual int setPosition(WindowId window, QPoint topLeft) = 0;
  // The frame once the requests sent so far have taken effect: window managers
  // apply them asynchronously. Waits, bounded, until the frame is within
  // `tolerance` of `expected`, and answers the last frame read either way.
  // Setters and this wait may block for the window manager: call them away
  // from the main thread.
  virtual std::optional<QRect> settledFrame(WindowId window, const QRect& expected, int tolerance) = 0;
};

}  // namespace platform
