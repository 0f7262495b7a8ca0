#pragma once
// The window-layout action: the frontmost application's focused window goes to
// a region (half, third, centre, whole) of the visible area of the monitor it
// is on. Frames use the platform's one global top-left convention; the layout
// arithmetic itself (halves and thirds rounded down) lives in the model.
//
// A window that does not end where asked (a minimum size, a window manager
// that constrains it) is reported internally only: the user asked for a
// layout and got the closest the window allows.
//
// The window manager applies requests asynchronously and each step waits for
// it, so the layout runs off the main thread (one at a time); the monitors are
// read on the main thread first, and every report comes back to it.
#include <QRect>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "model/WindowLayout.h"
#include "platform/Screens.h"
#include "platform/WindowControl.h"
#include "platform/Workspace.h"

namespace actions {

class FrontWindowLayout {
 public:
  // How failures leave this class; the executor routes them to the runtime
  // failure presentation for the kind moveResizeWindow(layout).
  struct Reports {
    // An internal failure (consent-gated report): the operation and, where
    // there is one, the window system's error code.
    std::function<void(WindowLayoutKind layout, const QString& operation, std::optional<int> code)> internalFailure;
    // The user-visible "Orvane Action Failed" notification for "Window Layout".
    std::function<void(WindowLayoutKind layout)> actionFailed;
  };
  using Work = std::function<void()>;
  struct Dependencies {
    platform::Workspace& workspace;
    platform::WindowControl& windows;
    platform::Screens& screens;
    Reports reports;
    // Runs a layout's window-system steps away from the main thread, in
    // order, one at a time (a serial queue). Required.
    std::function<void(Work)> runInBackground;
    // Runs a report on the main thread. Required.
    std::function<void(Work)> runOnMainThread;
  };

  static constexpr int kVerificationTolerance = 2;

  explicit FrontWindowLayout(Dependencies dependencies);

  // Main thread: reads the monitors and hands the rest to the background.
  void moveResizeFrontWindow(WindowLayoutKind layout);

  // The monitor the frame overlaps most; ties keep the monitor listed first.
  static std::optional<platform::ScreenInfo> screenOverlappingMost(const QRect& frame,
                                                                   const std::vector<platform::ScreenInfo>& screens);
  // The first monitor that holds the frame's centre, else the one it overlaps
  // most (ties keep the earlier one).
  static std::optional<platform::ScreenInfo> screenContaining(const QRect& frame,
                                                              const std::vector<platform::ScreenInfo>& screens);
  // The layout's frame inside a visible area, made integral (the smallest
  // rectangle with whole-number edges that holds it).
  static QRect targetFrame(WindowLayoutKind layout, const QRect& visibleFrame);

 private:
  void layOut(WindowLayoutKind layout, const std::vector<platform::ScreenInfo>& screens,
              const std::optional<platform::ScreenInfo>& main);
  bool applyWindowFrame(const QRect& target, platform::WindowControl::WindowId window, WindowLayoutKind layout);
  void actionFailed(WindowLayoutKind layout);
  void internalFailure(WindowLayoutKind layout, const QString& operation, std::optional<int> code = std::nullopt);

  Dependencies d;
};

}  // namespace actions
