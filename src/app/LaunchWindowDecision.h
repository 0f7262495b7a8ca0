#pragma once
// Whether the key-bindings window opens when the app starts: not on the first
// start after the computer booted (an autostart), not when the user asked for
// it to stay closed. Developer arguments are applied after this decision.
#include <QDateTime>
#include <optional>

namespace LaunchWindowDecision {

// The moment the computer booted: now minus the time since boot, counting
// time spent suspended (CLOCK_BOOTTIME), so a laptop that slept does not look
// freshly booted.
QDateTime bootTime(const QDateTime& now);

// False when the window must stay closed: a previous launch stored before the
// boot time, or "SuppressKeyBindingsWindowOnLaunch" on. Nothing stored keeps it open.
bool keepsKeyBindingsWindow(const std::optional<QDateTime>& previousLaunchTime, const QDateTime& bootTime,
                            bool suppressKeyBindingsWindowOnLaunch);

}  // namespace LaunchWindowDecision
