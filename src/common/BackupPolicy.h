#pragma once
// The rules for automatic backups of config.json, kept by the app and by the
// command-line tool alike: at most one copy every kMinimumInterval seconds,
// and of the older copies the newest kKeepNewest, the newest of every clock
// hour within kHourlyWindow seconds and of every calendar day within
// kDailyWindow seconds.

namespace common::backupPolicy {

inline constexpr double kMinimumInterval = 300;
inline constexpr int kKeepNewest = 24;
inline constexpr double kHourlyWindow = 604800;  // 7 days
inline constexpr double kDailyWindow = 7776000;  // 90 days

}  // namespace common::backupPolicy
