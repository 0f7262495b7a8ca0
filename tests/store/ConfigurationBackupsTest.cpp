/*
 * Checks when an automatic backup of the configuration is made, how its file is named, and which
 * copies a clean-up leaves. Tests either write a source file and let createAutomaticBackup copy
 * it, or plant ready-named files with addBackup, run cleanUpAt and compare the names left. Ages
 * come from a hand-advanced clock or an explicit moment, so limits can be tested to the second.
 * Stamps and test moments are both in local time.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/Clock.h"
#include "store/ConfigurationBackups.h"
#include "store/ConfigurationStoreTestSupport.h"

using namespace ConfigurationBackups;

namespace {

// The fields are read as local time in 2025, as the stamps in file names are, so secondsAt(6, 10,
// 10, 36) matches the stamp 20250610103600 whatever the time zone.
double secondsAt(int month, int day, int hour, int minute, int second = 0) {
  return static_cast<double>(QDateTime(QDate(2025, month, day), QTime(hour, minute, second)).toSecsSinceEpoch());
}

// GoogleTest builds a new fixture for each test, so no file or clock step carries over. The backup
// folder does not exist at first: addBackup makes it, and where a test plants nothing,
// createAutomaticBackup has to.
class ConfigurationBackupsTest : public ::testing::Test {
 protected:
  QString folder() const { return m_dir.filePath(QStringLiteral("backups")); }
  QString source() const { return m_dir.filePath(QStringLiteral("config.json")); }
  QStringList names() const {
    // The fixed-width stamp leads each backup name, so sorting by name also sorts by time, oldest
    // first. A missing folder gives an empty list.
    QStringList list = QDir(folder()).entryList(QDir::Files, QDir::Name);
    return list;
  }
  // A backup file named for a local moment.
  QString addBackup(double seconds, const QString& hash = QStringLiteral("0123456789")) {
    QDir().mkpath(folder());
    // Stamp and hash alone make the name: two calls with the same second and hash would overwrite
    // one file, so callers that keep the default hash must use different seconds.
    const QString path =
        folder() + QLatin1Char('/') + dateStamp(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds))) +
        QLatin1Char('-') + hash + QStringLiteral(".json");
    storetest::writeBytes(path, "{}");
    return path;
  }
  // The folder is read again on each call, so files just planted count. The moment passed in
  // serves as the present; m_clock plays no part.
  void cleanUpAt(double seconds) {
    cleanUpAutomaticBackups(readAutomaticBackupItems(folder()),
                            QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds)));
  }

  QTemporaryDir m_dir;
  // Starts on a whole second, because stamps hold no fractions and the interval tests depend on
  // exact differences.
  common::ManualClock m_clock{secondsAt(6, 10, 9, 0)};
};

TEST_F(ConfigurationBackupsTest, NamesAreStampHashAndJSON) {
  storetest::writeBytes(source(), "content A");
  createAutomaticBackup(source(), folder(), m_clock, false);
  // The name carries only the first 10 of the hash's 64 characters.
  const QString expectedHash = hashForBackupData("content A").left(10);
  EXPECT_EQ(hashForBackupData("content A").size(), 64);
  EXPECT_EQ(names(), QStringList{QStringLiteral("20250610090000-") + expectedHash + QStringLiteral(".json")});
  EXPECT_EQ(storetest::readAll(folder() + QLatin1Char('/') + names().first()), QByteArray("content A"));
}

TEST_F(ConfigurationBackupsTest, MinimumIntervalAndSameContent) {
  storetest::writeBytes(source(), "A");
  createAutomaticBackup(source(), folder(), m_clock, false);
  storetest::writeBytes(source(), "B");
  m_clock.advance(299);
  createAutomaticBackup(source(), folder(), m_clock, false);
  EXPECT_EQ(names().size(), 1) << "a copy 299 seconds after the last one";
  // One second more makes the age exactly 300, which is enough: the lower bound is inclusive.
  m_clock.advance(1);
  createAutomaticBackup(source(), folder(), m_clock, false);
  EXPECT_EQ(names().size(), 2) << "a copy 300 seconds after the last one";
  // The source still holds B, as the newest copy does. Five hours clear the interval, so only the
  // equal content can stop this copy.
  m_clock.advance(5 * 3600);
  createAutomaticBackup(source(), folder(), m_clock, false);
  EXPECT_EQ(names().size(), 2) << "same content hours later";
  // Ignoring the interval still skips identical content, but copies new content at once.
  storetest::writeBytes(source(), "C");
  m_clock.advance(10);
  createAutomaticBackup(source(), folder(), m_clock, true);
  EXPECT_EQ(names().size(), 3);
}

TEST_F(ConfigurationBackupsTest, NewestCopyInTheFutureBlocksUntilTheClockPassesIt) {
  storetest::writeBytes(source(), "A");
  // The planted file holds "{}" and has another hash than the source, so equal content cannot be
  // what blocks the copy.
  addBackup(m_clock.now() + 3600, QStringLiteral("ffffffffff"));
  createAutomaticBackup(source(), folder(), m_clock, false);
  EXPECT_EQ(names().size(), 1);
  // The planted copy is now 299 seconds old, counted from its own stamp and not from the first
  // attempt. The next second brings it to 300 and lets the copy through.
  m_clock.advance(3600 + 299);
  createAutomaticBackup(source(), folder(), m_clock, false);
  EXPECT_EQ(names().size(), 1);
  m_clock.advance(1);
  createAutomaticBackup(source(), folder(), m_clock, false);
  EXPECT_EQ(names().size(), 2);
}

TEST_F(ConfigurationBackupsTest, ThirtyCopiesOfOneMorningKeepTheNewest24) {
  QStringList expectedKept;
  for (int i = 0; i < 30; ++i) {
    const int minutes = i * 6;
    const QString path = addBackup(secondsAt(6, 10, 10 + minutes / 60, minutes % 60));
    // Copies run from 10:00 to 12:54 in steps of 6 minutes. The newest 24 are i = 6 to 29, and i =
    // 6 gives minute 36, hence the first name kept at 10:36.
    if (minutes >= 36) expectedKept.append(QFileInfo(path).fileName());
  }
  cleanUpAt(secondsAt(6, 10, 12, 54));
  EXPECT_EQ(names(), expectedKept);
  EXPECT_TRUE(names().first().startsWith(QStringLiteral("20250610103600")));
}

TEST_F(ConfigurationBackupsTest, HourlyCopiesForTenDays) {
  const double now = secondsAt(6, 20, 23, 0);
  // One copy an hour makes at most 24 on a calendar day. That 169 recent copies survive shows that
  // the limit of 24 in the test above is not one on the whole folder.
  for (int h = 0; h < 240; ++h) addBackup(now - h * 3600.0);
  cleanUpAt(now);
  const QStringList left = names();
  // Copies from 06-11 00:00 to 06-20 23:00. Every copy of the last seven days
  // (0...168 hours old, the boundary included), plus the newest copy of each
  // older calendar day (06-12 and 06-11; 06-13's newest is inside the week).
  EXPECT_EQ(left.size(), 169 + 2);
  EXPECT_TRUE(left.contains(QStringLiteral("20250613230000-0123456789.json")));  // exactly 7 days old
  EXPECT_FALSE(left.contains(QStringLiteral("20250613220000-0123456789.json")));
  EXPECT_TRUE(left.contains(QStringLiteral("20250612230000-0123456789.json")));
  EXPECT_FALSE(left.contains(QStringLiteral("20250612220000-0123456789.json")));
  EXPECT_TRUE(left.contains(QStringLiteral("20250611230000-0123456789.json")));
  EXPECT_FALSE(left.contains(QStringLiteral("20250611000000-0123456789.json")));
}

TEST_F(ConfigurationBackupsTest, NinetyDayBoundary) {
  const double now = secondsAt(9, 1, 12, 0);
  // These reach back only 290 seconds and number more than 24, so neither old copy below is among
  // the newest 24.
  for (int i = 0; i < 30; ++i) addBackup(now - i * 10.0);
  const QString exactly90 = QFileInfo(addBackup(now - kDailyWindow)).fileName();
  // The extra day puts this copy on another calendar day than exactly90. It is the newest of its
  // own day, so its age alone can remove it.
  const QString over90 = QFileInfo(addBackup(now - kDailyWindow - 86400 - 1)).fileName();
  cleanUpAt(now);
  EXPECT_TRUE(names().contains(exactly90));
  EXPECT_FALSE(names().contains(over90));
}

TEST_F(ConfigurationBackupsTest, ForeignNamesAreNeverListedOrRemoved) {
  // Each name misses the pattern in one way or another: no stamp, no dash after the stamp, a
  // second dash, a stamp of 13 digits, or another extension.
  const QStringList foreign = {QStringLiteral("notes.json"), QStringLiteral("config.json"),
                               QStringLiteral("20250314093005.json"), QStringLiteral("20250314093005-ab-cd.json"),
                               QStringLiteral("2025031409300-abcdef.json"), QStringLiteral("20250314093005-abc.txt")};
  QDir().mkpath(folder());
  for (const QString& name : foreign) storetest::writeBytes(folder() + QLatin1Char('/') + name, "x");
  // With the dash present an empty hash still fits the pattern, so this file counts as a backup
  // and may be removed.
  const QString emptyHash = folder() + QStringLiteral("/20250314093005-.json");
  storetest::writeBytes(emptyHash, "x");

  const auto items = readAutomaticBackupItems(folder());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].hash, QString());
  EXPECT_EQ(items[0].date, QDateTime(QDate(2025, 3, 14), QTime(9, 30, 5)));

  const double now = secondsAt(12, 1, 12, 0);  // the empty-hash copy is old: only the rule can remove it
  for (int i = 0; i < 30; ++i) addBackup(now - i * 10.0);
  cleanUpAt(now);
  for (const QString& name : foreign) EXPECT_TRUE(QFile::exists(folder() + QLatin1Char('/') + name)) << name.toStdString();
  EXPECT_FALSE(QFile::exists(emptyHash));
}

TEST_F(ConfigurationBackupsTest, MissingFolderListsNothingAndUnreadableSourceThrows) {
  EXPECT_TRUE(readAutomaticBackupItems(m_dir.filePath(QStringLiteral("nowhere"))).empty());
  EXPECT_TRUE(snapshots(m_dir.filePath(QStringLiteral("nowhere"))).empty());
  EXPECT_THROW(createAutomaticBackup(m_dir.filePath(QStringLiteral("missing.json")), folder(), m_clock, false),
               FileError);
}

TEST_F(ConfigurationBackupsTest, SnapshotsAreNewestFirst) {
  const QString older = addBackup(secondsAt(6, 1, 8, 0));
  const QString newer = addBackup(secondsAt(6, 2, 8, 0));
  const auto list = snapshots(folder());
  // Stops here on a wrong size, since the lines below index the list.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].url, newer);
  EXPECT_EQ(list[1].url, older);
  EXPECT_EQ(list[0].date, QDateTime(QDate(2025, 6, 2), QTime(8, 0)));
}

}  // namespace
