#pragma once
// The window layouts of the move/resize action: their titles and the frame a
// window gets on a screen.
#include <QRectF>
#include <QString>

#include "model/Action.h"

using WindowLayoutKind = Action::Kind::WindowLayoutKind;

// The layout's identity: its case name ("leftHalf").
QString windowLayoutId(WindowLayoutKind layout);
// The layout's title ("Left Half"), localized.
QString description(WindowLayoutKind layout);

// The frame for the layout inside `visibleFrame`. Coordinates have their
// origin at the bottom left with y growing upward (x, y is the bottom-left
// corner), so "top" means the larger y values. Sizes are rounded down; the
// centre layout's origin is not rounded. Right-hand layouts are anchored to the
// right edge.
QRectF targetFrame(WindowLayoutKind layout, const QRectF& visibleFrame);
