/*
 * Keeps dated copies of the configuration file and decides which of them may go. The file names
 * are the only record: readAutomaticBackupItems() parses time and hash out of them, and both the
 * backup step and the snapshot list start from that. createAutomaticBackup() first decides whether
 * a copy is due, writes it if so, and returns the item list with the moment it used. The caller
 * passes these two on to cleanUpAutomaticBackups() once its save has succeeded, so no older copy
 * is removed for a save that failed.
 */
#include "store/ConfigurationBackups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <unistd.h>

#include "common/AtomicFile.h"
#include "common/BackupFolder.h"
#include "common/Hashing.h"
#include "store/ConfigurationErrorReporting.h"
#include "store/InputFile.h"

namespace ConfigurationBackups {
namespace {

// Drops the fraction of a second, because the stamp in a file name has none: 1700000000.9 becomes
// 1700000000000 ms. A new item thus carries the same date that parsing its name gives later.
QDateTime localMoment(double secondsSince1970) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(secondsSince1970)) * 1000);
}

double secondsOf(const QDateTime& date) { return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0; }

}  // namespace

QString dateStamp(const QDateTime& date) { return date.toLocalTime().toString(QStringLiteral("yyyyMMddHHmmss")); }
QString hourStamp(const QDateTime& date) { return date.toLocalTime().toString(QStringLiteral("yyyyMMddHH")); }
QString dayStamp(const QDateTime& date) { return date.toLocalTime().toString(QStringLiteral("yyyyMMdd")); }

QDateTime parseDateStamp(const QString& stamp) {
  // Length and digits are checked first, so only the plain 14-digit form gets to the date parser.
  // That parser then rejects impossible dates, such as month 13.
  if (stamp.size() != 14) return {};
  for (const QChar c : stamp) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return {};
  }
  const QDateTime date = QDateTime::fromString(stamp, QStringLiteral("yyyyMMddHHmmss"));
  return date.isValid() ? date : QDateTime();
}

QString hashForBackupData(const QByteArray& data) { return common::sha256Hex(data); }

std::vector<AutomaticBackupItem> readAutomaticBackupItems(const QString& folder) {
  std::vector<AutomaticBackupItem> items;
  QDir dir(folder);
  if (!dir.exists()) return items;
  const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
  for (const QString& name : names) {
    if (!name.endsWith(QStringLiteral(".json"))) continue;
    // With ".json" cut off, exactly one hyphen must remain: "20240131120000-ab12.json" gives a
    // stamp and a hash, while a name with a second hyphen is skipped. The hash part itself is not
    // checked.
    const QStringList parts = name.chopped(5).split(QLatin1Char('-'));
    if (parts.size() != 2) continue;
    const QDateTime date = parseDateStamp(parts[0]);
    if (!date.isValid()) continue;
    items.push_back(AutomaticBackupItem{date, parts[1], dir.filePath(name)});
  }
  return items;
}

void sortNewestFirst(std::vector<AutomaticBackupItem>& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const AutomaticBackupItem& a, const AutomaticBackupItem& b) { return a.date > b.date; });
}

AutomaticBackupThinning createAutomaticBackup(const QString& source, const QString& folder, const common::Clock& clock,
                                              bool ignoringMinimumInterval) {
  QString error;
  // Cleared so that a number left by an earlier call is not taken for the cause of a failure here.
  errno = 0;
  if (!common::ensurePrivateDirectory(folder, &error)) {
    // Something other than a folder in its place leaves no error number.
    int code = errno;
    if (!code) code = QFileInfo::exists(folder) && !QFileInfo(folder).isDir() ? ENOTDIR : EIO;
    // The message is joined with the system's error text below and closed with one full stop, so
    // its own is removed first.
    if (error.endsWith(QLatin1Char('.'))) error.chop(1);
    throw FileError(QStringLiteral("posix"), code,
                    QStringLiteral("%1: %2.").arg(error, QString::fromLocal8Bit(std::strerror(code))));
  }
  std::vector<AutomaticBackupItem> items = readAutomaticBackupItems(folder);
  const double nowSeconds = clock.now();
  const QDateTime now = localMoment(nowSeconds);

  // Points into `items`, so it may be used only until the list is moved or grows at the end of
  // this function.
  const AutomaticBackupItem* newest = nullptr;
  for (const auto& item : items) {
    if (!newest || item.date > newest->date) newest = &item;
  }
  // The interval rule needs no content: decide it first so that a burst of
  // saves does not read and hash the whole file each time.
  if (newest && !ignoringMinimumInterval && nowSeconds - secondsOf(newest->date) < kMinimumInterval) {
    return AutomaticBackupThinning{std::move(items), now, std::nullopt};
  }

  const QByteArray content = readInputFile(source);
  const std::optional<QByteArray> bytes = content;
  const QString hash = hashForBackupData(*bytes).left(10);
  // Only the newest copy is compared, so content that returns after a change in between is backed
  // up again. The hash is cut to the 10 digits that file names hold, or the two could never match.
  if (newest && newest->hash == hash) return AutomaticBackupThinning{std::move(items), now, std::nullopt};

  const QString url = QDir(folder).filePath(dateStamp(now) + QLatin1Char('-') + hash + QStringLiteral(".json"));
  // The same name means the same second and the same content: already there.
  std::optional<QString> made;
  if (!QFile::exists(url)) {
    // Its temporary file is this writer's own until it has its name: a
    // writer of another configuration sharing the folder leaves it alone.
    const common::BackupFolderUse use(folder);
    const auto written = common::writeFileAtomically(url, *bytes, common::kPrivateFileMode);
    if (!written) throw FileError::fromFailedWrite(written);
    made = url;
  }
  items.push_back(AutomaticBackupItem{now, hash, url});
  return AutomaticBackupThinning{std::move(items), now, made};
}

// Three rules each add paths to `kept`, and a file goes only when none of them chose it. The list
// must be sorted newest first, since each rule takes the first item it meets.
void cleanUpAutomaticBackups(std::vector<AutomaticBackupItem> items, const QDateTime& now) {
  sortNewestFirst(items);
  QSet<QString> kept;
  for (size_t i = 0; i < items.size() && i < static_cast<size_t>(kKeepNewest); ++i) kept.insert(items[i].url);

  const double nowSeconds = secondsOf(now);
  QSet<QString> hours;
  QSet<QString> days;
  for (const auto& item : items) {
    if (secondsOf(item.date) >= nowSeconds - kHourlyWindow) {
      // The first item seen in an hour is its newest: of copies from 14:05 and 14:50 on one day,
      // 14:50 claims the hour and 14:05 has to be kept by another rule.
      const QString hour = hourStamp(item.date);
      if (!hours.contains(hour)) {
        hours.insert(hour);
        kept.insert(item.url);
      }
    }
  }
  for (const auto& item : items) {
    // The same selection by calendar day over the longer window; it also marks days whose newest
    // copy is already kept, which changes nothing.
    if (secondsOf(item.date) >= nowSeconds - kDailyWindow) {
      const QString day = dayStamp(item.date);
      if (!days.contains(day)) {
        days.insert(day);
        kept.insert(item.url);
      }
    }
  }

  for (const auto& item : items) {
    if (kept.contains(item.url)) continue;
    if (::unlink(QFile::encodeName(item.url).constData()) != 0 && errno != ENOENT) {
      // Another process (the tool) may have removed it already; other failures are reported.
      const FileError failure = FileError::fromErrno(errno, item.url, QStringLiteral("Cannot remove"));
      const auto [domain, code] = errorDomainAndCode(failure);
      const auto notify = ConfigurationStoreRuntimeErrorHandling::notifyError();
      // Reported without stopping, so one file that cannot be removed does not keep the rest from
      // being cleaned up.
      notify(ConfigurationRuntimeError{QStringLiteral("configMaintenanceFailed"),
                                       QStringLiteral("removeOldAutomaticBackup"), domain, code, {}});
    }
  }
}

std::vector<AutomaticBackupSnapshot> snapshots(const QString& folder) {
  auto items = readAutomaticBackupItems(folder);
  sortNewestFirst(items);
  std::vector<AutomaticBackupSnapshot> out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back(AutomaticBackupSnapshot{item.date, item.url});
  return out;
}

}  // namespace ConfigurationBackups
