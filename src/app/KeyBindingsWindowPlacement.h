#pragma once
// Where the key-bindings window goes just before it is shown: inside the
// visible area of its screen, and at one fixed place and size in UI-testing
// runs. Top-left coordinates (y grows downwards), as Qt uses.
#include <QRect>
#include <optional>

namespace KeyBindingsWindowPlacement {

// The frame to set, or none to leave the window where it is. `visible` is the
// usable area of the window's screen.
std::optional<QRect> frameForDisplay(const QRect& visible, const QRect& frame, bool isRunningUITests);

}  // namespace KeyBindingsWindowPlacement
