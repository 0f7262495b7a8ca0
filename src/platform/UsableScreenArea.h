#pragma once
// Where the app's own windows (the hint window, toasts, popovers, its
// windows and sheets) may go on a monitor: the monitor without the strips
// panels and docks reserve. Qt knows the window manager's single work area,
// which says nothing about each monitor when there are several, and then
// reports every monitor whole; the desktop back-end knows better and installs
// its answer at start-up.
#include <QRect>
#include <functional>
#include <optional>

class QScreen;

namespace platform {

// The usable area of `screen` in Qt's coordinates (device-independent
// pixels): the installed source's answer, else QScreen::availableGeometry().
// Main thread.
QRect usableScreenArea(const QScreen& screen);

// A source answers for a monitor, or with nothing where Qt's area is right.
// It is asked whenever a window is placed: it keeps what it reads until
// that goes stale.
using UsableScreenAreaSource = std::function<std::optional<QRect>(const QScreen&)>;
// Installs the source (an empty one removes it). Main thread, at start-up.
void setUsableScreenAreaSource(UsableScreenAreaSource source);

}  // namespace platform
