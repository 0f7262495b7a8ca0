/*
 * Checks the store that counts shortcut executions by binding, day and leader kind and keeps them
 * in a JSON file. The fixture gives each test its own folder, a manual clock set to noon, a UTC
 * store and an on/off switch, so results do not depend on the machine's time or zone. Tests record
 * executions and then compare the summary held by the store with the file on disk. Others start
 * from prepared data: more days than are kept, damaged bytes, or a path that cannot be written.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <cmath>
#include <thread>
#include <vector>

#include "common/AtomicFile.h"
#include "common/Clock.h"
#include "platform/FileUserDefaults.h"
#include "platform/UserDefaults.h"
#include "store/ConfigurationErrorReporting.h"
#include "store/KeyBindingUsageStore.h"

namespace {

constexpr double kDay = 86400.0;
// 2025-05-01T12:00:00Z
constexpr double kMay1Noon = 1746100800.0;

struct UsageStoreFixture : ::testing::Test {
  QTemporaryDir dir;
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>(kMay1Noon);
  // Atomic because the store asks for it through a callback, and recordings can come from several
  // threads.
  std::atomic<bool> enabled{true};

  // Neither folder exists at first, so the store has to create them, and their absence proves that
  // nothing was written.
  QString file() const { return dir.filePath(QStringLiteral("nested/Orvane/usage.json")); }

  std::unique_ptr<KeyBindingUsageStore> makeStore(QString path = {}) {
    KeyBindingUsageStore::Options options;
    options.usageFile = path.isEmpty() ? file() : path;
    options.timeZone = QTimeZone::utc();
    // The callback reads the fixture's member each time it is called, so a test can flip the
    // switch under a living store. The store must not outlive the fixture.
    options.isEnabledProvider = [this] { return enabled.load(); };
    options.clock = clock;
    return std::make_unique<KeyBindingUsageStore>(options);
  }

  // Reads the file again on each call, so it shows what is on disk and not what the store
  // remembers. A missing file fails the test and gives an empty object.
  QJsonObject fileJSON() const {
    QFile f(file());
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(f.readAll()).object();
  }
};

const LeaderKey kHold = LeaderKey::hold(49, true);
const LeaderKey kTap = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command));

}  // namespace

TEST_F(UsageStoreFixture, SwitchedOffRecordsNothingAndCreatesNoFile) {
  enabled = false;
  auto store = makeStore();
  const QUuid id = QUuid::createUuid();
  store->recordExecution(id, kHold, kMay1Noon);
  EXPECT_FALSE(QFile::exists(file()));
  // The folder must be missing as well, so neither creating the store nor a refused recording may
  // prepare the path.
  EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("nested"))).exists());
  EXPECT_FALSE(store->summary(id).has_value());

  // Turning it on again resumes recording.
  enabled = true;
  store->recordExecution(id, kHold, kMay1Noon);
  // The count is 1 and not 2: the recording made while switched off was dropped, not held back for
  // later.
  EXPECT_EQ(store->summary(id)->totalCount, 1);
}

TEST_F(UsageStoreFixture, DefaultSwitchFollowsTheUserDefault) {
  auto defaults = std::make_shared<platform::FileUserDefaults>(dir.filePath(QStringLiteral("prefs")),
                                                               QStringLiteral("name.tirl.Orvane"));
  const QString key = QStringLiteral("ShortcutUsageStatisticsEnabled");
  // No isEnabledProvider is set here, so the store has to take the switch from the user defaults.
  KeyBindingUsageStore::Options options;
  options.usageFile = file();
  options.timeZone = QTimeZone::utc();
  options.userDefaults = defaults;
  options.clock = clock;
  KeyBindingUsageStore store(options);
  const QUuid id = QUuid::createUuid();

  // The key has not been written yet, so a missing value counts as switched on.
  EXPECT_TRUE(KeyBindingUsageStore::isEnabled(*defaults));
  defaults->setBool(key, false);
  EXPECT_FALSE(KeyBindingUsageStore::isEnabled(*defaults));
  store.recordExecution(id, kHold, kMay1Noon);
  EXPECT_FALSE(store.summary(id).has_value());

  defaults->setBool(key, true);
  EXPECT_TRUE(KeyBindingUsageStore::isEnabled(*defaults));
  store.recordExecution(id, kHold, kMay1Noon);
  EXPECT_EQ(store.summary(id)->totalCount, 1);
}

TEST_F(UsageStoreFixture, FirstRecordingWritesTheFileWithSortedKeysAndUpperCaseIds) {
  auto store = makeStore();
  const QUuid id = QUuid::createUuid();
  store->recordExecution(id, kHold, kMay1Noon);

  const QJsonObject root = fileJSON();
  EXPECT_EQ(root.value("schemaVersion").toInt(), 1);
  // Qt writes UUID text in lower case, so it is raised to upper case to match the keys in the
  // file.
  const QString idText = id.toString(QUuid::WithoutBraces).toUpper();
  const QJsonObject bucket = root.value("dailyBuckets").toObject().value("2025-05-01").toObject();
  EXPECT_EQ(bucket.value("bindingCounts").toObject().value(idText).toInt(), 1);
  EXPECT_EQ(bucket.value("leaderCounts").toObject(), (QJsonObject{{"hold", 1}}));
  EXPECT_EQ(bucket.value("totalTriggerCount").toInt(), 1);
  const QJsonObject summary = root.value("bindingSummaries").toObject().value(idText).toObject();
  EXPECT_EQ(summary, (QJsonObject{{"activeDayCount", 1}, {"firstUsedDay", "2025-05-01"},
                                  {"lastUsedDay", "2025-05-01"}, {"totalCount", 1}}));

  // Keys are written sorted and the bytes read back as the same data.
  QFile f(file());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // Looks at the bytes because a parsed QJsonObject sorts its keys and would hide the written
  // order.
  EXPECT_LT(bytes.indexOf("\"bindingSummaries\""), bytes.indexOf("\"dailyBuckets\""));
  EXPECT_LT(bytes.indexOf("\"dailyBuckets\""), bytes.indexOf("\"schemaVersion\""));
  auto reloaded = makeStore();
  // The second store has recorded nothing, so its summary can only come from the file.
  EXPECT_EQ(reloaded->summary(id), store->summary(id));
}

TEST_F(UsageStoreFixture, CountsPerDayAndLeaderKind) {
  auto store = makeStore();
  const QUuid id = QUuid::createUuid();
  const QUuid other = QUuid::createUuid();
  // The recordings are one second apart and fall on the same day, so they add to the total but not
  // to the active days.
  for (int i = 0; i < 3; ++i) store->recordExecution(id, kHold, kMay1Noon + i);
  store->recordExecution(other, kTap, kMay1Noon);

  const QJsonObject bucket = fileJSON().value("dailyBuckets").toObject().value("2025-05-01").toObject();
  EXPECT_EQ(bucket.value("leaderCounts").toObject(), (QJsonObject{{"hold", 3}, {"tap", 1}}));
  EXPECT_EQ(bucket.value("totalTriggerCount").toInt(), 4);
  // The fields are the total, the number of active days, the first day and the last day.
  EXPECT_EQ(store->summary(id), (KeyBindingUsageSummary{3, 1, QString("2025-05-01"), QString("2025-05-01")}));

  // A second day adds an active day; a recording dated earlier (clock set back)
  // moves the first day back and leaves the last day.
  store->recordExecution(id, kHold, kMay1Noon + kDay);
  EXPECT_EQ(store->summary(id), (KeyBindingUsageSummary{4, 2, QString("2025-05-01"), QString("2025-05-02")}));
  store->recordExecution(id, kHold, kMay1Noon - 10 * kDay);
  // Ten days before May 1st is April 21st, a third active day. Days can therefore arrive out of
  // order, and first and last have to be compared, not simply overwritten.
  EXPECT_EQ(store->summary(id), (KeyBindingUsageSummary{5, 3, QString("2025-04-21"), QString("2025-05-02")}));
}

TEST_F(UsageStoreFixture, DayTextFollowsTheStoresTimeZone) {
  KeyBindingUsageStore::Options options;
  options.usageFile = file();
  options.timeZone = QTimeZone(QByteArray("Asia/Tokyo"));  // UTC+9, no daylight saving
  options.isEnabledProvider = [] { return true; };
  KeyBindingUsageStore tokyo(options);
  // 2025-05-01T20:00:00Z is already May 2nd in Tokyo.
  EXPECT_EQ(tokyo.dayString(kMay1Noon + 8 * 3600), QStringLiteral("2025-05-02"));
  // 20:00 UTC is 05:00 the next morning in Tokyo, while the UTC store is still on May 1st.
  EXPECT_EQ(makeStore()->dayString(kMay1Noon + 8 * 3600), QStringLiteral("2025-05-01"));
}

TEST_F(UsageStoreFixture, DayTextParsing) {
  struct Case {
    const char* text;
    std::optional<QDate> date;
  };
  // The text is split at the hyphens, empty and non-numeric parts are dropped, and exactly three
  // numbers must remain. So 2025-xx-05-01 leaves 2025, 5 and 1, while 2025-05-01-02 leaves four
  // and is refused.
  const Case cases[] = {
      {"2025-05-01", QDate(2025, 5, 1)},
      {"2025--05-01-", QDate(2025, 5, 1)},  // empty parts dropped
      {"2025-05", std::nullopt},
      {"2025-05-01-02", std::nullopt},
      {"2025-xx-05-01", QDate(2025, 5, 1)},  // non-numbers are left out
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyBindingUsageStore::date(QString::fromUtf8(c.text)), c.date) << c.text;
}

TEST_F(UsageStoreFixture, ScoreWeighsRecentUseMore) {
  auto store = makeStore();
  const QUuid today = QUuid::createUuid();
  const QUuid twoWeeks = QUuid::createUuid();
  const QUuid fourWeeks = QUuid::createUuid();
  const QUuid future = QUuid::createUuid();
  for (int i = 0; i < 3; ++i) store->recordExecution(today, kHold, kMay1Noon);
  for (int i = 0; i < 2; ++i) store->recordExecution(twoWeeks, kHold, kMay1Noon - 14 * kDay);
  store->recordExecution(fourWeeks, kTap, kMay1Noon - 28 * kDay);
  store->recordExecution(future, kHold, kMay1Noon + kDay);

  EXPECT_DOUBLE_EQ(store->decayedUsageCount(today, kMay1Noon), 3.0);
  // A use loses half its weight every 14 days: two uses at 14 days count 2 × 0.5 = 1, and one use
  // at 28 days counts 0.25.
  EXPECT_DOUBLE_EQ(store->decayedUsageCount(twoWeeks, kMay1Noon), 1.0);
  EXPECT_DOUBLE_EQ(store->decayedUsageCount(fourWeeks, kMay1Noon), 0.25);
  // Uses dated after the asked time add nothing. Without that rule a negative age would give them
  // a weight above 1.
  EXPECT_DOUBLE_EQ(store->decayedUsageCount(future, kMay1Noon), 0.0);
  EXPECT_DOUBLE_EQ(store->decayedUsageCount(QUuid::createUuid(), kMay1Noon), 0.0);
  // Whole calendar days count, not elapsed hours.
  EXPECT_DOUBLE_EQ(store->decayedUsageCount(today, kMay1Noon + 11.9 * 3600), 3.0);
}

TEST_F(UsageStoreFixture, PruningKeepsTheNewest400DaysAndRebuildsSummaries) {
  KeyBindingUsageData data;
  const QUuid a = QUuid::createUuid();
  const QUuid oldOnly = QUuid::createUuid();
  const QDate first(2024, 1, 1);
  // 401 days is one more than the store keeps, so exactly one bucket has to go.
  for (int i = 0; i < 401; ++i) {
    KeyBindingUsageDailyBucket bucket;
    bucket.bindingCounts[a] = 2;
    if (i == 0) bucket.bindingCounts[oldOnly] = 5;
    // On the first day both bindings count, 2 + 5 = 7; on the others there is just the 2.
    bucket.totalTriggerCount = i == 0 ? 7 : 2;
    data.dailyBuckets[first.addDays(i).toString(Qt::ISODate)] = bucket;
  }
  // Summaries that disagree with the buckets are rebuilt from them.
  data.bindingSummaries[a] = KeyBindingUsageSummary{9999, 9999, std::nullopt, std::nullopt};
  data.bindingSummaries[oldOnly] = KeyBindingUsageSummary{5, 1, QString("2024-01-01"), QString("2024-01-01")};

  const QString newest = first.addDays(400).toString(Qt::ISODate);
  const KeyBindingUsageData pruned = KeyBindingUsageStore::pruned(data, newest);
  EXPECT_EQ(pruned.dailyBuckets.size(), 400u);
  EXPECT_FALSE(pruned.dailyBuckets.count("2024-01-01"));
  EXPECT_FALSE(pruned.bindingSummaries.count(oldOnly));
  // 400 remaining days with 2 uses each make 800, and the first day moves on to January 2nd. The
  // wrong 9999 is gone.
  EXPECT_EQ(pruned.bindingSummaries.at(a),
            (KeyBindingUsageSummary{800, 400, first.addDays(1).toString(Qt::ISODate), newest}));

  // The day to keep survives even when it is the oldest: 401 remain.
  const KeyBindingUsageData keepOld = KeyBindingUsageStore::pruned(data, QStringLiteral("2024-01-01"));
  EXPECT_EQ(keepOld.dailyBuckets.size(), 401u);
  EXPECT_EQ(keepOld.bindingSummaries.at(oldOnly).totalCount, 5);

  // 400 buckets are left as they are, summaries included.
  data.dailyBuckets.erase(data.dailyBuckets.begin());
  // At 400 buckets nothing is dropped and nothing rebuilt, so even the wrong 9999 summary is
  // returned as it was.
  EXPECT_EQ(KeyBindingUsageStore::pruned(data, newest), data);
}

TEST_F(UsageStoreFixture, RecordingPrunesTheFile) {
  KeyBindingUsageData data;
  const QUuid id = QUuid::createUuid();
  const QDate first(2024, 1, 1);
  for (int i = 0; i < 400; ++i) {
    KeyBindingUsageDailyBucket bucket;
    bucket.bindingCounts[id] = 1;
    bucket.totalTriggerCount = 1;
    data.dailyBuckets[first.addDays(i).toString(Qt::ISODate)] = bucket;
  }
  ASSERT_TRUE(common::ensureDirectory(QFileInfo(file()).absolutePath()));
  // The file holds buckets but no summaries, so the summary checked at the end has to be built
  // from the buckets.
  ASSERT_TRUE(common::writeFileAtomically(file(), data.encode()));

  auto store = makeStore();
  store->recordExecution(id, kHold, kMay1Noon);  // 2025-05-01 is after all of them
  const QJsonObject buckets = fileJSON().value("dailyBuckets").toObject();
  // The new day makes 401 buckets, so the oldest one is dropped in the same recording.
  EXPECT_EQ(buckets.size(), 400);
  EXPECT_FALSE(buckets.contains("2024-01-01"));
  // 399 old days with one use each and the new one make 400 uses on 400 days.
  EXPECT_EQ(store->summary(id), (KeyBindingUsageSummary{400, 400, QString("2024-01-02"), QString("2025-05-01")}));
}

TEST_F(UsageStoreFixture, DamagedFileGivesEmptyStatisticsUntilTheNextRecording) {
  const QUuid id = QUuid::createUuid();
  const QString idText = id.toString(QUuid::WithoutBraces).toUpper();
  ASSERT_TRUE(common::ensureDirectory(QFileInfo(file()).absolutePath()));
  const QByteArray damaged[] = {
      "not json",
      "",
      // a required key missing
      "{\"bindingSummaries\": {}, \"schemaVersion\": 1}",
      // a binding key that is no UUID
      "{\"bindingSummaries\": {\"nope\": {\"activeDayCount\": 1, \"totalCount\": 1}}, \"dailyBuckets\": {}, "
      "\"schemaVersion\": 1}",
  };
  for (const QByteArray& bytes : damaged) {
    // Written again in each round, because the recording at the end of the previous round replaced
    // the damaged file.
    ASSERT_TRUE(common::writeFileAtomically(file(), bytes));
    auto store = makeStore();
    EXPECT_FALSE(store->summary(id).has_value()) << bytes.constData();
    EXPECT_EQ(store->decayedUsageCount(id, kMay1Noon), 0.0);
    store->recordExecution(id, kHold, kMay1Noon);
    // The count starts again at 1 and the file is readable, so the recording replaced the damaged
    // content.
    EXPECT_EQ(fileJSON().value("bindingSummaries").toObject().value(idText).toObject().value("totalCount").toInt(),
              1);
  }
}

TEST_F(UsageStoreFixture, FailedWriteKeepsCountsInMemoryAndTriesAgain) {
  // The folder of the file is a plain file, so nothing can be written.
  const QString blocker = dir.filePath(QStringLiteral("blocker"));
  ASSERT_TRUE(common::writeFileAtomically(blocker, "x"));
  auto store = makeStore(blocker + QStringLiteral("/usage.json"));
  std::vector<ConfigurationRuntimeError> reported;
  std::mutex reportedMutex;
  ConfigurationStoreRuntimeErrorHooks hooks = ConfigurationStoreRuntimeErrorHooks::noop();
  hooks.notifyError = [&](const ConfigurationRuntimeError& e) {
    std::lock_guard lock(reportedMutex);
    reported.push_back(e);
  };
  // The hooks are shared by the whole process and this one refers to local variables, so they have
  // to be reset before the test ends.
  ConfigurationStoreRuntimeErrorHandling::install(hooks);
  // The log has it too, once while it keeps failing the same way.
  static QStringList logged;
  // The message handler is a plain function pointer and cannot capture, so the list is static. It
  // therefore keeps its content if the test is repeated and has to be emptied.
  logged.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg) logged << message;
      });
  const QUuid id = QUuid::createUuid();
  store->recordExecution(id, kHold, kMay1Noon);
  store->recordExecution(id, kHold, kMay1Noon);
  // Handler and hooks are put back before the first ASSERT below, since a failing ASSERT leaves
  // the function at once and would skip the reset.
  qInstallMessageHandler(previous);
  ConfigurationStoreRuntimeErrorHandling::install(ConfigurationStoreRuntimeErrorHooks::noop());
  ASSERT_EQ(logged.size(), 1) << logged.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(logged[0].startsWith(QStringLiteral("Usage statistics not saved: "))) << logged[0].toStdString();
  EXPECT_TRUE(logged[0].contains(blocker)) << logged[0].toStdString();
  EXPECT_EQ(store->summary(id)->totalCount, 2);
  // Both failed writes are reported through the hook, while the log above has just one line for
  // them.
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0].kind, QStringLiteral("shortcutUsageWriteFailed"));
  EXPECT_EQ(reported[0].operation, QStringLiteral("writeUsageData"));
  EXPECT_TRUE(reported[0].underlyingDomain.has_value());
  EXPECT_TRUE(reported[0].loadFailures.empty());

  // With the plain file gone, the store can create the folder under that name, and the next
  // recording is able to save.
  QFile::remove(blocker);
  store->recordExecution(id, kHold, kMay1Noon);
  QFile f(blocker + QStringLiteral("/usage.json"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The file holds 3, so the two counts kept in memory during the failures are written along with
  // the new one.
  EXPECT_TRUE(f.readAll().contains("\"totalCount\": 3"));
}

TEST_F(UsageStoreFixture, BackgroundRecordingFromManyThreadsLosesNothing) {
  auto store = makeStore();
  const QUuid id = QUuid::createUuid();
  constexpr int kThreads = 8;
  constexpr int kPerThread = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, because the loop changes it while the threads are
    // already running.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        store->recordExecutionInBackground(id, t % 2 ? kTap : kHold);
        (void)store->decayedUsageCount(id, kMay1Noon);  // queries meanwhile
      }
    });
  }
  for (auto& t : threads) t.join();
  // Joining only means that the recordings were handed over. The store may still be working
  // through them, so the test waits before it looks at the counts.
  store->waitUntilIdle();
  // 8 threads with 25 recordings each make 200. A lost update between threads would give less.
  EXPECT_EQ(store->summary(id)->totalCount, kThreads * kPerThread);

  // The recordings used the injected clock's time.
  const QJsonObject bucket = fileJSON().value("dailyBuckets").toObject().value("2025-05-01").toObject();
  EXPECT_EQ(bucket.value("totalTriggerCount").toInt(), kThreads * kPerThread);
  // Odd threads use the tap leader and even ones the hold leader, four of each, so each kind gets
  // 4 × 25 = 100.
  EXPECT_EQ(bucket.value("leaderCounts").toObject(),
            (QJsonObject{{"hold", kThreads * kPerThread / 2}, {"tap", kThreads * kPerThread / 2}}));
}
