#pragma once
// Automatic backups of config.json: byte-for-byte copies in the "backups"
// folder beside it, named <yyyyMMddHHmmss>-<first 10 hex digits of SHA-256>.json.
// At most one copy every 300 seconds, never the same content twice in a row,
// and a retention rule that keeps the newest 24 copies, the newest copy of
// every clock hour of the last 7 days and of every calendar day of the last 90
// days. The command-line tool writes the same folder by the same rules. Names
// that do not follow the pattern are never read, counted or removed.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "common/BackupPolicy.h"
#include "common/Clock.h"

// One backup, as the shell lists it for restoring.
struct AutomaticBackupSnapshot {
  QDateTime date;
  QString url;  // local file path
  bool operator==(const AutomaticBackupSnapshot&) const = default;
};

namespace ConfigurationBackups {

inline constexpr double kMinimumInterval = common::backupPolicy::kMinimumInterval;
inline constexpr int kKeepNewest = common::backupPolicy::kKeepNewest;
inline constexpr double kHourlyWindow = common::backupPolicy::kHourlyWindow;
inline constexpr double kDailyWindow = common::backupPolicy::kDailyWindow;

// One parsed backup name.
struct AutomaticBackupItem {
  QDateTime date;  // local time, whole seconds
  QString hash;
  QString url;
  bool operator==(const AutomaticBackupItem&) const = default;
};

// "yyyyMMddHHmmss", "yyyyMMddHH" and "yyyyMMdd" of a moment in local time.
QString dateStamp(const QDateTime& date);
QString hourStamp(const QDateTime& date);
QString dayStamp(const QDateTime& date);
// The moment named by a 14-digit stamp (local time); invalid when it is none.
QDateTime parseDateStamp(const QString& stamp);

// 64-character lower-case hexadecimal SHA-256 digest.
QString hashForBackupData(const QByteArray& data);

// The backup items of `folder` in listing order (empty when it cannot be listed).
std::vector<AutomaticBackupItem> readAutomaticBackupItems(const QString& folder);
// Stable sort, newest first.
void sortNewestFirst(std::vector<AutomaticBackupItem>& items);

// The backups of a folder, to be thinned by the retention rule once the save
// they were taken for has replaced the file: a save that fails leaves them.
struct AutomaticBackupThinning {
  std::vector<AutomaticBackupItem> items;
  QDateTime now;
  // The copy this backup wrote, if it wrote one.
  std::optional<QString> made;
};

// Copies `source` into `folder` unless the newest copy has the same content or,
// without `ignoringMinimumInterval`, is younger than 300 seconds. Returns the
// folder's backups (the new copy included) for cleanUpAutomaticBackups. Throws
// FileError when the source cannot be read or the copy cannot be written.
AutomaticBackupThinning createAutomaticBackup(const QString& source, const QString& folder, const common::Clock& clock,
                                              bool ignoringMinimumInterval);

// Removes the items that the retention rule does not keep; failed removals are
// reported through the error hook one by one.
void cleanUpAutomaticBackups(std::vector<AutomaticBackupItem> items, const QDateTime& now);

// Every backup of `folder`, newest first.
std::vector<AutomaticBackupSnapshot> snapshots(const QString& folder);

}  // namespace ConfigurationBackups
