#pragma once
// Whether the app can start its desktop session: Qt ends the process with an
// abort when its X11 platform finds no display, so the app asks first.
#include <QString>
#include <optional>

namespace platform::linux_x11 {

// One line saying why no X11 session can be used, or nullopt when the display
// opens (or another Qt platform, such as "offscreen", was chosen through
// QT_QPA_PLATFORM or "-platform" among `arguments`).
std::optional<QString> x11SessionProblem(int argc, const char* const* argv);

}  // namespace platform::linux_x11
