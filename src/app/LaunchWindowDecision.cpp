/*
 * Works out when the computer booted and compares that with the stored previous launch, so that
 * the first start after a boot keeps the key-bindings window closed.
 */
#include "app/LaunchWindowDecision.h"

#include <QFile>
#include <ctime>

namespace LaunchWindowDecision {

QDateTime bootTime(const QDateTime& now) {
  timespec since{};
  if (::clock_gettime(CLOCK_BOOTTIME, &since) == 0) {
    const qint64 ms = static_cast<qint64>(since.tv_sec) * 1000 + since.tv_nsec / 1000000;
    return now.addMSecs(-ms);
  }
  // Without CLOCK_BOOTTIME the kernel's boot time stamp serves.
  QFile stat(QStringLiteral("/proc/stat"));
  if (stat.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : stat.readAll().split('\n')) {
      if (line.startsWith("btime ")) return QDateTime::fromSecsSinceEpoch(line.mid(6).trimmed().toLongLong());
    }
  }
  // With neither source the boot counts as happening now, so a stored launch earlier than now
  // closes the window as after a real boot.
  return now;
}

bool keepsKeyBindingsWindow(const std::optional<QDateTime>& previousLaunchTime, const QDateTime& bootTime,
                            bool suppressKeyBindingsWindowOnLaunch) {
  if (previousLaunchTime && *previousLaunchTime < bootTime) return false;
  if (suppressKeyBindingsWindowOnLaunch) return false;
  return true;
}

}  // namespace LaunchWindowDecision
