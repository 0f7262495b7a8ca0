#pragma once
// Where the key-bindings window goes just before it is shown: wholly inside
// the visible area of its screen, and at one fixed place and size in
// UI-testing runs. Top-left coordinates (y grows downwards), as Qt uses.
#include <QRect>
#include <QSize>
#include <optional>

namespace KeyBindingsWindowPlacement {

// The frame to set, or none to leave the window where it is. `visible` is the
// usable area of the window's screen. A frame larger than the area shrinks to
// it (the window's minimum is lowered to fit, see minimumFrameForDisplay) and
// one partly outside moves in just enough.
std::optional<QRect> frameForDisplay(const QRect& visible, const QRect& frame, bool isRunningUITests);

// The least frame size the window may take in `visible`: its own
// `minimumFrame`, lowered to what fits the area where it does not.
QSize minimumFrameForDisplay(const QRect& visible, const QSize& minimumFrame);

}  // namespace KeyBindingsWindowPlacement
