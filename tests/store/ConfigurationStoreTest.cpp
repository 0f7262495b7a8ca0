/*
 * Drives a ConfigurationStore against real files in a temporary folder and compares what its
 * cache, config.json, the backup folder and the recorded notices hold afterwards. The fixture
 * supplies a manual clock and a write queue, so a test decides when time passes and, by blocking
 * the queue, when queued writes may run. An asynchronous save changes the cache and posts at once
 * but reaches the disk later, so tests call flushPendingWrites() before they judge the file.
 * Checks that rest on file permissions go through an unprivileged run, because root is not stopped
 * by mode bits.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "common/Clock.h"
#include "common/SerialQueue.h"
#include "common/Paths.h"
#include "platform/FileUserDefaults.h"
#include "store/ConfigurationEdit.h"
#include "store/ConfigurationStore.h"
#include "store/PreferencesManager.h"
#include "store/SuggestedDisabledApplications.h"
#include "store/KeyBindingUsageStore.h"
#include "support/AppendOnlyFile.h"
#include "support/BuildPaths.h"
#include "support/FileModes.h"
#include "store/ConfigurationStoreTestSupport.h"
#include "store/NotificationNames.h"

using storetest::makeConfiguration;
using storetest::urls;

namespace {

// Holds a serial queue busy until released, so that tests can queue work behind it.
class QueueBlocker {
 public:
  // The queued job captures the shared state and not the blocker itself. The worker may still be
  // waking up inside the wait when the destructor has already returned, and the mutex and
  // condition variable must live until it is done.
  explicit QueueBlocker(common::SerialQueue& queue) : m_state(std::make_shared<State>()) {
    queue.async([state = m_state] {
      std::unique_lock lock(state->mutex);
      // Waits on the flag, not on the bare signal: if release() runs before the worker gets to
      // this job, the predicate is already true and the job ends at once instead of sleeping for a
      // notification that has passed.
      state->cv.wait(lock, [&] { return state->released; });
    });
  }
  // Leaving the scope opens the queue, so tests wrap the blocked phase in braces. Anything that
  // waits for the queue on the same thread belongs after the closing brace, since inside it the
  // queue cannot move.
  ~QueueBlocker() { release(); }
  void release() {
    // The flag changes under the mutex so that the worker cannot test it, find it false and then
    // miss the notification before it falls asleep. A second call, by hand and then by the
    // destructor, changes nothing.
    std::lock_guard lock(m_state->mutex);
    m_state->released = true;
    m_state->cv.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
  };
  std::shared_ptr<State> m_state;
};

// A clock that, once armed, holds the next thread asking for the time until
// released: a write asks for it first thing in its automatic backup.
class GateClock final : public common::Clock {
 public:
  // The time never moves, so the gate decides only when a caller gets its answer, not what the
  // answer is.
  explicit GateClock(double now) : m_now(now) {}
  double now() const override {
    std::unique_lock lock(m_mutex);
    if (m_armed) {
      // Disarming before the wait makes the gate hold a single caller. Later calls, such as the
      // one from the backup of the next write, pass straight through while the first is still held
      // or after it has gone on.
      m_armed = false;
      m_held = true;
      m_cv.notify_all();
      // The wait gives up m_mutex while it sleeps. Without that, waitUntilHeld() and release()
      // could not lock it and the test would hang.
      m_cv.wait(lock, [&] { return m_released; });
    }
    return m_now;
  }
  void arm() {
    std::lock_guard lock(m_mutex);
    m_armed = true;
  }
  // Returns once a thread really stands inside now(), which turns "during the write" into a fixed
  // point and not a guess by sleeping. The order is arm, start the thread, wait here, act,
  // release; without the release a join on the held thread never ends.
  void waitUntilHeld() {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return m_held; });
  }
  void release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_cv.notify_all();
  }

 private:
  const double m_now;
  // The clock interface makes now() const, yet the gate has to lock, disarm and signal in it,
  // hence the mutable members.
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_cv;
  mutable bool m_armed = false;
  mutable bool m_held = false;
  // Never set back to false, and neither is m_held, so one clock can hold a thread just once. If
  // it were armed again after release(), the wait would find its predicate true and let the caller
  // through.
  bool m_released = false;
};

class ConfigurationStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counts the posts that tell listeners about changed rows. Tests compare the count before and
    // after a step to see that a change was published exactly once, or not at all.
    m_rowsUpdated = std::make_unique<NotificationObservation>(
        NotificationNames::OrvanePreferencesUpdatedKeyAndActionRows, [this](const QVariant&) { ++m_posts; }, nullptr,
        m_center);
  }

  // `ownQueue`: a queue of the store's own instead of the fixture's.
  std::unique_ptr<ConfigurationStore> makeStore(bool ownQueue = false) {
    ConfigurationStore::Options options;
    options.configURL = configPath();
    if (!ownQueue) options.writeQueue = m_queue;
    options.clock = m_clock;
    options.notificationCenter = &m_center;
    options.legacyConfigurationProvider = [this] {
      // The count shows which road a load took: it is 1 after a first run, however often the
      // configuration is read later, and 0 where the store must not fall back to the legacy data.
      // The lambda holds the fixture, so a store must not outlive it.
      ++m_legacyCalls;
      return makeConfiguration(QStringLiteral("legacy-"));
    };
    return std::make_unique<ConfigurationStore>(options);
  }

  // The folder the files live in: the test's own, or the one a root test
  // process prepared for its re-run as "nobody".
  QString root() const { return m_sharedRoot.isEmpty() ? m_dir.path() : m_sharedRoot; }
  QString configPath() const { return root() + QStringLiteral("/Orvane/config.json"); }
  QString backupFolder() const { return root() + QStringLiteral("/Orvane/backups"); }
  QStringList backups() const { return QDir(backupFolder()).entryList(QDir::Files, QDir::Name); }
  // Sorted by name, which is also by time, because the name ends in a stamp from year down to
  // second. That is why a test may take last() as the newest copy once the clock has moved between
  // two of them.
  QStringList damagedCopies() const {
    return QDir(root() + QStringLiteral("/Orvane"))
        .entryList({QStringLiteral("config.json.damaged-*")}, QDir::Files, QDir::Name);
  }
  // Puts a file under the name form of an automatic backup: date stamp, dash, the first ten
  // characters of the content's hash, ".json". The age goes into the name alone; with the clock at
  // 09:00, a secondsAgo of 3600 gives a stamp of 08:00, while the file's own modification time is
  // the real present.
  void writeBackup(double secondsAgo, const QByteArray& bytes) {
    const QDateTime date = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(m_clock->now() - secondsAgo));
    storetest::writeBytes(backupFolder() + QLatin1Char('/') + ConfigurationBackups::dateStamp(date) +
                              QLatin1Char('-') + ConfigurationBackups::hashForBackupData(bytes).left(10) +
                              QStringLiteral(".json"),
                          bytes);
  }
  // Reads the disk without going through a store, so that comparing it with configuration() tells
  // the written state from the cached one. It throws when the file does not decode, which fails
  // the test.
  AppConfiguration fileConfiguration() const { return ConfigurationStore::readConfigurationFile(configPath()); }

  QTemporaryDir m_dir;
  QString m_sharedRoot = testsupport::sharedFolder();
  // 10 June 2025, 09:00 local time. Expected names of damaged copies are built on it: before any
  // advance() the stamp is 20250610090000.
  std::shared_ptr<common::ManualClock> m_clock = std::make_shared<common::ManualClock>(
      static_cast<double>(QDateTime(QDate(2025, 6, 10), QTime(9, 0)).toSecsSinceEpoch()));
  std::shared_ptr<common::SerialQueue> m_queue = std::make_shared<common::SerialQueue>("test-config-write");
  NotificationCenter m_center;
  // Declared after m_center because it observes that center: members are destroyed in reverse
  // order, so the observation ends while the center still exists.
  std::unique_ptr<NotificationObservation> m_rowsUpdated;
  // Atomic because a post can come from the write queue's thread, as when a failed asynchronous
  // write takes the configuration back.
  std::atomic<int> m_posts{0};
  int m_legacyCalls = 0;
  storetest::RecordingHooks m_hooks;
};

// ---- loading ----

TEST_F(ConfigurationStoreTest, FirstRunWritesTheLegacyConfigurationSilently) {
  auto store = makeStore();
  // Asked before the first read on purpose. Loading writes the legacy configuration to
  // config.json, so the same question answers true further down.
  EXPECT_FALSE(store->hasPreexistingConfiguration());
  const AppConfiguration loaded = store->configuration();
  EXPECT_EQ(urls(loaded), urls(makeConfiguration(QStringLiteral("legacy-"))));
  EXPECT_EQ(urls(fileConfiguration()), urls(loaded));
  EXPECT_TRUE(m_hooks.notifications().empty());
  EXPECT_EQ(m_posts, 1);
  EXPECT_TRUE(backups().isEmpty()) << "nothing existed to back up";
  EXPECT_TRUE(store->hasPreexistingConfiguration());
  // Later reads come from the cache.
  store->configuration();
  EXPECT_EQ(m_legacyCalls, 1);
}

// Here the options carry no ready-made provider: the store puts the legacy configuration together
// itself, the bindings and disabled applications from legacySources and the suggestions from the
// preferences.
TEST_F(ConfigurationStoreTest, FirstRunReadsTheLegacySourcesAndPreferencesItWasGiven) {
  auto defaults = std::make_shared<platform::FileUserDefaults>(m_dir.path() + QStringLiteral("/prefs"),
                                                               QStringLiteral("name.tirl.Orvane"));
  PreferencesManager preferences(defaults);
  preferences.disabledApplicationsDefaults()->setStringArray(QStringLiteral("SuggestedDisabledApplicationPaths"),
                                                             {QStringLiteral("/usr/bin/suggested")});
  const AppConfiguration legacy = makeConfiguration(QStringLiteral("legacy-"));
  ConfigurationStore::Options options;
  options.configURL = configPath();
  options.writeQueue = m_queue;
  options.clock = m_clock;
  options.notificationCenter = &m_center;
  options.preferences = &preferences;
  // Holds `legacy` by reference, so that variable has to stay alive for as long as the store may
  // still do its first load.
  options.legacySources.legacyFlatRowsForMigration = [&] { return legacy.bindings(); };
  options.legacySources.legacyDisabledApplications = [] { return QStringList{QStringLiteral("/usr/bin/disabled")}; };
  ConfigurationStore store(options);

  const AppConfiguration loaded = store.configuration();
  EXPECT_EQ(urls(loaded), urls(legacy));
  EXPECT_EQ(loaded.disabledApplications, QStringList{QStringLiteral("/usr/bin/disabled")});
  EXPECT_EQ(loaded.suggestedDisabledApplicationPaths, QStringList{QStringLiteral("/usr/bin/suggested")});

  // Without sources or preferences a first run starts empty.
  ConfigurationStore::Options bare;
  bare.configURL = m_dir.path() + QStringLiteral("/bare/config.json");
  bare.notificationCenter = &m_center;
  ConfigurationStore empty(bare);
  EXPECT_TRUE(empty.configuration().bindings().empty());
  EXPECT_TRUE(empty.configuration().suggestedDisabledApplicationPaths.isEmpty());
}

TEST_F(ConfigurationStoreTest, MainFileLoadsInNormalFormWithFreshIdentities) {
  AppConfiguration written = makeConfiguration(QStringLiteral("main-"));
  // An older schema number on disk is read as 3 in memory, yet the file keeps its bytes.
  // Normalizing on load is no reason to write, which matters to a file that other programs edit
  // too.
  written.schemaVersion = 1;
  storetest::writeBytes(configPath(), written.encode());
  const QByteArray before = storetest::readAll(configPath());
  auto store = makeStore();
  const AppConfiguration first = store->configuration();
  EXPECT_EQ(first.schemaVersion, 3);
  EXPECT_EQ(urls(first), urls(written));
  // This equality includes the tree ids. A second decoding would have made new ones, as the other
  // store at the end of the test shows, so it holds only because the answer comes from the cache.
  EXPECT_EQ(store->configuration(), first);
  EXPECT_EQ(storetest::readAll(configPath()), before) << "a good main file is not written back";
  EXPECT_EQ(m_posts, 0);
  EXPECT_TRUE(m_hooks.notifications().empty());

  auto second = makeStore();
  EXPECT_NE(second->configuration().commandTrees.front().id, first.commandTrees.front().id);
}

TEST_F(ConfigurationStoreTest, DamagedMainFileIsKeptAndReplacedByTheNewestGoodBackup) {
  storetest::writeBytes(configPath(), "{\"commandTrees\": [");
  writeBackup(7200, makeConfiguration(QStringLiteral("older-")).encode());
  writeBackup(3600, makeConfiguration(QStringLiteral("newer-")).encode());
  // The newest backup is tried first and fails, then the one from an hour ago decodes and is
  // taken, so the oldest is not needed. This gives the two load failures expected below: the main
  // file and this backup.
  writeBackup(60, "not json");
  auto store = makeStore();
  const AppConfiguration loaded = store->configuration();
  EXPECT_EQ(urls(loaded), urls(makeConfiguration(QStringLiteral("newer-"))));
  EXPECT_EQ(urls(fileConfiguration()), urls(loaded));
  EXPECT_EQ(backups().size(), 3) << "no backup is made of the damaged file";

  ASSERT_EQ(damagedCopies().size(), 1);
  const QString kept = m_dir.filePath(QStringLiteral("Orvane/") + damagedCopies().first());
  EXPECT_EQ(storetest::readAll(kept), QByteArray("{\"commandTrees\": ["));
  // The stamp is the moment of the recovery by the store's clock, not the age of the damaged file.
  EXPECT_EQ(damagedCopies().first(), QStringLiteral("config.json.damaged-20250610090000"));

  ASSERT_EQ(m_hooks.titles(), QStringList{QStringLiteral("Orvane Configuration Restored")});
  const auto notice = m_hooks.notifications().front();
  EXPECT_TRUE(notice.body.startsWith(QStringLiteral(
      "The main configuration could not be loaded, so Orvane restored a recent automatic backup snapshot.")));
  EXPECT_TRUE(notice.body.contains(QStringLiteral("config.json.damaged-20250610090000")));
  EXPECT_EQ(notice.click, Action::Kind::NotificationClickAction::showKeyBindingsWindow());
  const auto errors = m_hooks.errors();
  ASSERT_EQ(errors.size(), 1u);
  const auto& error = errors.front();
  EXPECT_EQ(error.kind, QStringLiteral("configRecoveredFromBackup"));
  ASSERT_EQ(error.loadFailures.size(), 2u);
  EXPECT_EQ(error.loadFailures[0].source, QStringLiteral("mainConfig"));
  EXPECT_EQ(error.loadFailures[0].errorKind, QStringLiteral("dataCorrupted"));
  EXPECT_EQ(error.loadFailures[1].source, QStringLiteral("automaticBackup"));
}

// config.json a symbolic link (dotfiles) to a file that is no JSON: the link
// stays, the file it names takes the configuration, and the damaged text is
// kept beside config.json in a file of its own. So at the load, which writes
// the backup back, and at a save after a reload that met the file damaged.
TEST_F(ConfigurationStoreTest, ADamagedFileBehindASymbolicLinkIsKeptAndTheLinkStays) {
  const QString dotfiles = m_dir.filePath(QStringLiteral("dotfiles/orvane.json"));
  storetest::writeBytes(dotfiles, "not JSON");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(configPath()).path()));
  ASSERT_TRUE(QFile::link(dotfiles, configPath()));
  const AppConfiguration backup = makeConfiguration(QStringLiteral("backup-"));
  writeBackup(3600, backup.encode());
  auto store = makeStore();
  EXPECT_EQ(urls(store->configuration()), urls(backup));

  // Shared by both halves of the test. It looks at the link, then at the file behind it, then at
  // the newest copy, which has to be a plain file: moving the link aside would keep a name for the
  // new content and lose the damaged text.
  const auto expectKept = [&](const QByteArray& damaged, const AppConfiguration& written) {
    EXPECT_TRUE(QFileInfo(configPath()).isSymLink()) << "the link was replaced by a file";
    EXPECT_EQ(urls(ConfigurationStore::readConfigurationFile(dotfiles)), urls(written));
    const QStringList copies = damagedCopies();
    ASSERT_FALSE(copies.isEmpty());
    const QString kept = root() + QStringLiteral("/Orvane/") + copies.last();
    EXPECT_FALSE(QFileInfo(kept).isSymLink()) << "the damaged file kept is the link";
    EXPECT_EQ(storetest::readAll(kept), damaged);
  };
  expectKept("not JSON", backup);

  storetest::writeBytes(dotfiles, "{\"commandTrees\": [");
  // A minute later the next copy's name ends in 20250610090100, so it sorts behind the first and
  // copies.last() picks it.
  m_clock->advance(60);
  // The store has already loaded, so this reload meets the damage with a configuration in use. It
  // puts nothing in the file's place; it is the save below that sets the damaged bytes aside and
  // writes through the link.
  store->reloadExternalChanges();
  const AppConfiguration later = makeConfiguration(QStringLiteral("later-"));
  store->save(later, ConfigurationStore::WriteMode::synchronous);
  expectKept("{\"commandTrees\": [", later);
  EXPECT_EQ(damagedCopies().size(), 2);
}

TEST_F(ConfigurationStoreTest, MissingMainFileTakesTheNewestBackupSilently) {
  writeBackup(3600, makeConfiguration(QStringLiteral("backup-")).encode());
  auto store = makeStore();
  // A backup alone counts as a preexisting configuration, even without config.json. The load is
  // silent because a missing file is no load failure, and there are no bytes to keep as a damaged
  // copy.
  EXPECT_TRUE(store->hasPreexistingConfiguration());
  EXPECT_EQ(urls(store->configuration()), urls(makeConfiguration(QStringLiteral("backup-"))));
  EXPECT_EQ(urls(fileConfiguration()), urls(makeConfiguration(QStringLiteral("backup-"))));
  EXPECT_TRUE(m_hooks.notifications().empty());
  EXPECT_TRUE(damagedCopies().isEmpty());
}

TEST_F(ConfigurationStoreTest, NothingUsableResetsFromLegacyWithOneFailurePerFile) {
  storetest::writeBytes(configPath(), "[]");
  writeBackup(7200, "{}");
  writeBackup(3600, "");
  // The name has no date stamp, so this file is not taken for a backup. It adds no load failure:
  // three are expected, from config.json and the two stamped files.
  storetest::writeBytes(backupFolder() + QStringLiteral("/notes.json"), "ignored");
  auto store = makeStore();
  EXPECT_EQ(urls(store->configuration()), urls(makeConfiguration(QStringLiteral("legacy-"))));
  EXPECT_EQ(urls(fileConfiguration()), urls(makeConfiguration(QStringLiteral("legacy-"))));
  ASSERT_EQ(m_hooks.titles(), QStringList{QStringLiteral("Orvane Configuration Reset")});
  EXPECT_TRUE(m_hooks.notifications().front().body.contains(QStringLiteral("config.json.damaged-")));
  ASSERT_EQ(damagedCopies().size(), 1);
  EXPECT_EQ(storetest::readAll(m_dir.filePath(QStringLiteral("Orvane/") + damagedCopies().first())), "[]");

  const auto errors = m_hooks.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].kind, QStringLiteral("configRecoveredFromLegacy"));
  ASSERT_EQ(errors[0].loadFailures.size(), 3u);
  EXPECT_EQ(errors[0].loadFailures[0].source, QStringLiteral("mainConfig"));
  // The three contents fail in three ways: "[]" is valid JSON of the wrong type, an empty file is
  // no JSON at all, and "{}" is an object without a needed member. The order is the main file,
  // then the backups from newest to oldest.
  EXPECT_EQ(errors[0].loadFailures[0].errorKind, QStringLiteral("typeMismatch"));
  EXPECT_EQ(errors[0].loadFailures[1].source, QStringLiteral("automaticBackup"));
  EXPECT_EQ(errors[0].loadFailures[1].errorKind, QStringLiteral("dataCorrupted")) << "the newer, empty backup first";
  EXPECT_EQ(errors[0].loadFailures[2].errorKind, QStringLiteral("keyNotFound")) << "{} lacks commandTrees";
  EXPECT_EQ(m_posts, 1);
}

TEST_F(ConfigurationStoreTest, OnlyUndecodableBackupsStillCountAsExisting) {
  // No configuration can be read here, just as on a first run, but a backup shows that there once
  // was one. So the user is told of a reset, where a true first run stays silent.
  writeBackup(3600, "garbage");
  auto store = makeStore();
  store->configuration();
  EXPECT_EQ(m_hooks.titles(), QStringList{QStringLiteral("Orvane Configuration Reset")});
}

TEST_F(ConfigurationStoreTest, BadMainFilesAlwaysReachARecoveryPath) {
  const AppConfiguration good = makeConfiguration(QStringLiteral("good-"));
  const QByteArray goodBytes = good.encode();
  QByteArray garbage(50 * 1024 * 1024, '\0');
  // The fixed seed makes the same 50 MB on every run, and the opening brace set below lets the
  // text begin as a JSON object might.
  std::mt19937 random(7);
  for (char& c : garbage) c = static_cast<char>(random() & 0xff);
  garbage[0] = '{';

  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"empty", QByteArray()},
      {"truncated", goodBytes.left(goodBytes.size() / 2)},
      {"not JSON", QByteArray("config = yes")},
      {"wrong shape", QByteArray("{\"commandTrees\": 5}")},
      {"an array", QByteArray("[1, 2, 3]")},
      {"50 MB of garbage", garbage},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // Clears config.json, the backups and the damaged copies of the case before. Without this the
    // count of exactly one damaged copy would fail from the second case on.
    QDir(m_dir.filePath(QStringLiteral("Orvane"))).removeRecursively();
    // A recorder for each case, so that the single title expected below is not mixed with those of
    // earlier cases.
    storetest::RecordingHooks hooks;
    storetest::writeBytes(configPath(), bytes);
    writeBackup(3600, goodBytes);
    auto store = makeStore();
    EXPECT_EQ(urls(store->configuration()), urls(good));
    EXPECT_EQ(hooks.titles(), QStringList{QStringLiteral("Orvane Configuration Restored")});
    ASSERT_EQ(damagedCopies().size(), 1);
    EXPECT_EQ(QFileInfo(m_dir.filePath(QStringLiteral("Orvane/") + damagedCopies().first())).size(), bytes.size());
  }
}

TEST_F(ConfigurationStoreTest, UnreadableMainFileIsKeptAndReportedWithItsPlatformError) {
  storetest::writeBytes(configPath(), makeConfiguration(QStringLiteral("secret-")).encode());
  ::chmod(QFile::encodeName(configPath()).constData(), 0);
  writeBackup(60, makeConfiguration(QStringLiteral("backup-")).encode());
  // Mode 0 does not keep root from reading, so the check has to run without privileges. Its
  // findings are joined into the one bool that the lambda returns. Error 13 is the system's
  // "permission denied", and it is the only load failure because the backup is good.
  EXPECT_TRUE(testsupport::runWithoutPrivileges([&] {
    auto store = makeStore(/*ownQueue=*/true);
    const QStringList loaded = urls(store->configuration());
    // The backup replaces the file; the unreadable one stays beside it.
    const auto errors = m_hooks.errors();
    const auto notifications = m_hooks.notifications();
    const QStringList copies = damagedCopies();
    return loaded == urls(makeConfiguration(QStringLiteral("backup-"))) &&
           urls(fileConfiguration()) == loaded && errors.size() == 1 &&
           errors[0].kind == QStringLiteral("configRecoveredFromBackup") && errors[0].loadFailures.size() == 1 &&
           errors[0].loadFailures[0].errorKind == QStringLiteral("nsError:posix:13") && notifications.size() == 1 &&
           notifications[0].title == QStringLiteral("Orvane Configuration Restored") && copies.size() == 1 &&
           notifications[0].body.contains(QStringLiteral("The unreadable file was kept as ")) &&
           notifications[0].body.endsWith(copies[0] + QLatin1Char('.'));
  }));
}

// A file another user left in the user's folder (as after running the tool
// with sudo) can be neither read nor linked. Keeping it never stops a save: not
// the write-back of a backup, not the legacy reset, not a save after a reload.
TEST_F(ConfigurationStoreTest, AnotherUsersUnreadableFileNeverBlocksSaves) {
  const QString folder = root() + QStringLiteral("/Orvane");
  // Run as root, the test only sets the scene: it makes files that root owns with mode 0600, then
  // has the test run again as "nobody" and returns. In that second run the shared root is set and
  // the checks below do the work.
  if (::geteuid() == 0) {
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"locked-1.json", "locked-2.json", "locked-3.json"}) {
      storetest::writeBytes(folder + QLatin1Char('/') + QLatin1String(name),
                            makeConfiguration(QStringLiteral("root-")).encode());
      ASSERT_EQ(::chmod(QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(name)).constData(), 0600), 0);
    }
    // Owning the folder lets "nobody" rename and replace the entries in it, although the files
    // themselves stay closed to that user. This is the mix the test needs: unreadable, yet
    // replaceable.
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), testsupport::kNobody, testsupport::kNobody), 0);
    // The temporary folder was made for root alone. Without the right to pass through it, "nobody"
    // could not reach the files inside at all.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    EXPECT_TRUE(testsupport::passesAsNobody(m_dir.path()));
    return;
  }
  if (m_sharedRoot.isEmpty()) {
    // Not root: no file of another user can be made here, but one of the
    // user's own with no permissions is as unreadable (it can still be
    // linked, which only another user's file prevents).
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"locked-1.json", "locked-2.json", "locked-3.json"}) {
      const QString path = folder + QLatin1Char('/') + QLatin1String(name);
      storetest::writeBytes(path, makeConfiguration(QStringLiteral("root-")).encode());
      ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    }
  }
  // Moves the n-th prepared file over config.json. A rename needs rights on the folder and not on
  // the file, and it replaces whatever an earlier step left there. Each step uses up one file,
  // hence the three prepared ones.
  auto lockedFile = [&](int n) {
    ASSERT_EQ(::rename(QFile::encodeName(folder + QStringLiteral("/locked-%1.json").arg(n)).constData(),
                       QFile::encodeName(configPath()).constData()),
              0);
    ASSERT_FALSE(QFileInfo(configPath()).isReadable());
  };
  auto titles = [&] { return m_hooks.titles().join(QLatin1Char('|')); };

  // The write-back of a backup.
  lockedFile(1);
  writeBackup(60, makeConfiguration(QStringLiteral("backup-")).encode());
  {
    auto store = makeStore(/*ownQueue=*/true);
    EXPECT_EQ(urls(store->configuration()), urls(makeConfiguration(QStringLiteral("backup-"))));
    EXPECT_EQ(urls(fileConfiguration()), urls(makeConfiguration(QStringLiteral("backup-"))));
    EXPECT_EQ(titles(), QStringLiteral("Orvane Configuration Restored"));
    ASSERT_EQ(m_hooks.notifications().size(), 1u);
    EXPECT_TRUE(m_hooks.notifications()[0].body.contains(QStringLiteral("The unreadable file was kept as ")));
    EXPECT_EQ(damagedCopies().size(), 1);
  }

  // The legacy reset and the saves after it.
  QDir(backupFolder()).removeRecursively();
  lockedFile(2);
  // A new store has an empty cache and so loads from disk again. With the backups removed and the
  // file unreadable, only the legacy configuration is left.
  auto store = makeStore(/*ownQueue=*/true);
  EXPECT_EQ(urls(store->configuration()), urls(makeConfiguration(QStringLiteral("legacy-"))));
  // Both titles appear because m_hooks records for the whole test, across both stores. For the
  // same reason the checks below look at errors.back().
  EXPECT_EQ(titles(), QStringLiteral("Orvane Configuration Restored|Orvane Configuration Reset"));
  const auto errors = m_hooks.errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back().kind, QStringLiteral("configRecoveredFromLegacy"));
  ASSERT_EQ(errors.back().loadFailures.size(), 1u);
  EXPECT_EQ(errors.back().loadFailures[0].errorKind, QStringLiteral("nsError:posix:13"));
  EXPECT_EQ(urls(fileConfiguration()), urls(makeConfiguration(QStringLiteral("legacy-"))));
  store->save(makeConfiguration(QStringLiteral("edited-")), ConfigurationStore::WriteMode::synchronous);
  EXPECT_EQ(urls(fileConfiguration()), urls(makeConfiguration(QStringLiteral("edited-"))));
  // Two unreadable files, two copies, although the clock has not moved between them: a copy does
  // not overwrite an earlier one of the same second. The save just before adds none, because the
  // file it replaced was a good one.
  EXPECT_EQ(damagedCopies().size(), 2);

  // A save after a reload that found the file unreadable.
  m_clock->advance(3600);
  lockedFile(3);
  store->reloadExternalChanges();
  // The asynchronous road this time. The earlier save was synchronous, so between them both ways
  // of writing are seen to get past a file that cannot be read.
  store->save(makeConfiguration(QStringLiteral("later-")), ConfigurationStore::WriteMode::asynchronous);
  store->flushPendingWrites();
  EXPECT_EQ(urls(fileConfiguration()), urls(makeConfiguration(QStringLiteral("later-"))));
  EXPECT_EQ(damagedCopies().size(), 3);
  EXPECT_FALSE(titles().contains(QStringLiteral("Not Saved"))) << titles().toStdString();
}

// ---- saving ----

TEST_F(ConfigurationStoreTest, AsynchronousSavesPublishAtOnceAndOnlyTheLatestIsWritten) {
  auto store = makeStore();
  store->save(makeConfiguration(QStringLiteral("start-")), ConfigurationStore::WriteMode::synchronous);
  const int postsBefore = m_posts;
  QStringList seenBetween;
  {
    QueueBlocker blocker(*m_queue);
    store->save(makeConfiguration(QStringLiteral("first-")), ConfigurationStore::WriteMode::asynchronous);
    EXPECT_EQ(urls(store->configuration()), urls(makeConfiguration(QStringLiteral("first-"))));
    // This job stands in the queue between the two writes and records what the disk holds at that
    // point. It finds "start-", so the first write was skipped when its turn came and not merely
    // overwritten by the second.
    m_queue->async([&] { seenBetween = urls(fileConfiguration()); });
    store->save(makeConfiguration(QStringLiteral("second-")), ConfigurationStore::WriteMode::asynchronous);
    EXPECT_EQ(m_posts, postsBefore + 2);
    EXPECT_EQ(urls(fileConfiguration()), urls(makeConfiguration(QStringLiteral("start-")))) << "not written yet";
  }
  // Called after the block, since the queue is held inside it. It also makes sure that the job
  // above has filled seenBetween before that is read.
  store->flushPendingWrites();
  EXPECT_EQ(seenBetween, urls(makeConfiguration(QStringLiteral("start-")))) << "the superseded write was dropped";
  EXPECT_EQ(urls(fileConfiguration()), urls(makeConfiguration(QStringLiteral("second-"))));
}

TEST_F(ConfigurationStoreTest, SynchronousSaveAfterAQueuedWriteWins) {
  auto store = makeStore();
  store->save(makeConfiguration(QStringLiteral("start-")), ConfigurationStore::WriteMode::synchronous);
  // Declared outside the block because the thread may finish only after the blocker is gone.
  // Saving synchronously on this thread inside the block would wait for a queue that only the end
  // of the block sets free.
  std::thread saver;
  {
    QueueBlocker blocker(*m_queue);
    store->save(makeConfiguration(QStringLiteral("async-")), ConfigurationStore::WriteMode::asynchronous);
    // The synchronous save waits until the queued work is done (or dropped).
    saver = std::thread(
        [&] { store->save(makeConfiguration(QStringLiteral("sync-")), ConfigurationStore::WriteMode::synchronous); });
  }
  saver.join();
  store->flushPendingWrites();
  EXPECT_EQ(urls(fileConfiguration()), urls(makeConfiguration(QStringLiteral("sync-"))));
  EXPECT_EQ(urls(store->configuration()), urls(makeConfiguration(QStringLiteral("sync-"))));
}

// The tool wrote while an editor save still waited on the queue: neither
// change is lost. The reload takes the tool's file with the editor's change on
// top, and the queued change is written on top of the tool's file.
TEST_F(ConfigurationStoreTest, ExternalReloadKeepsTheQueuedChangeOnTopOfTheFile) {
  auto store = makeStore();
  store->save(makeConfiguration(QStringLiteral("start-")), ConfigurationStore::WriteMode::synchronous);
  // The expected merge: the file's bindings first, then those the editor added. The "start-"
  // bindings are in neither of the two later versions, so they are gone.
  const QStringList both = urls(makeConfiguration(QStringLiteral("tool-"))) + urls(makeConfiguration(QStringLiteral("editor-")));
  {
    QueueBlocker blocker(*m_queue);
    store->save(makeConfiguration(QStringLiteral("editor-")), ConfigurationStore::WriteMode::asynchronous);
    // Written past the store, as another program would do it, while the editor's save is still
    // waiting in the queue.
    storetest::writeBytes(configPath(), makeConfiguration(QStringLiteral("tool-")).encode());
    const int before = m_posts;
    store->reloadExternalChanges();
    EXPECT_EQ(m_posts, before + 1);
    EXPECT_EQ(urls(store->configuration()), both);
  }
  // The queued write runs only now, after the reload has already merged. The same list as before
  // shows that the editor's bindings are not added a second time.
  store->flushPendingWrites();
  EXPECT_EQ(urls(store->configuration()), both);
  EXPECT_EQ(urls(fileConfiguration()), both);
}

// A file that another writer left damaged is not replaced by an older backup
// on reload: the bindings in use are newer than any backup. The user is told
// at once; the next save keeps the damaged bytes aside.
TEST_F(ConfigurationStoreTest, ExternalReloadOfADamagedFileKeepsTheBindingsAndLeavesTheFile) {
  auto store = makeStore();
  store->save(makeConfiguration(QStringLiteral("start-")), ConfigurationStore::WriteMode::synchronous);
  // A good backup lies ready, and a store that was just starting would take it. This one has
  // bindings in use, so the reload must leave the backup alone.
  writeBackup(60, makeConfiguration(QStringLiteral("backup-")).encode());
  storetest::writeBytes(configPath(), "{broken");
  store->reloadExternalChanges();
  EXPECT_EQ(urls(store->configuration()), urls(makeConfiguration(QStringLiteral("start-"))));
  EXPECT_EQ(storetest::readAll(configPath()), QByteArray("{broken"));
  EXPECT_EQ(m_hooks.titles(), QStringList{QStringLiteral("Orvane Configuration Not Reloaded")});
  ASSERT_EQ(m_hooks.alerts().size(), 1u);

  // The next save replaces the damaged file, but keeps its bytes first.
  store->save(makeConfiguration(QStringLiteral("after-")), ConfigurationStore::WriteMode::synchronous);
  ASSERT_EQ(damagedCopies().size(), 1);
  EXPECT_EQ(storetest::readAll(m_dir.filePath(QStringLiteral("Orvane/") + damagedCopies().first())), "{broken");
}

// The running app meets the damaged file when another application comes to
// the front, which also records that application as a suggestion. The one
// alert says the file was left unchanged, and so it stays: the suggestion
// writes nothing, and the same file is not reloaded (and told) again. Once
// the user mends it, it loads.
TEST_F(ConfigurationStoreTest, ADamagedFileMetOnActivationIsToldOnceAndLeftAsTold) {
  auto store = makeStore();
  store->save(makeConfiguration(QStringLiteral("start-")), ConfigurationStore::WriteMode::synchronous);
  storetest::writeBytes(configPath(), "{broken");
  // Two rounds with the same damaged file: the first reload meets it and raises the alert, and the
  // second must recognise it as unchanged. The flush in each round makes a write that was wrongly
  // queued show up in the file before it is checked.
  for (const QString& application : {QStringLiteral("/usr/bin/editor"), QStringLiteral("/usr/bin/terminal")}) {
    store->reloadExternalChangesIfFileChanged();
    SuggestedDisabledApplications::addSuggestedDisabledApplicationPath(application, *store);
    store->flushPendingWrites();
  }
  EXPECT_EQ(storetest::readAll(configPath()), QByteArray("{broken"));
  EXPECT_TRUE(damagedCopies().isEmpty());
  ASSERT_EQ(m_hooks.alerts().size(), 1u);
  EXPECT_TRUE(m_hooks.alerts()[0].second.contains(QStringLiteral("left unchanged at ") + configPath()))
      << m_hooks.alerts()[0].second.toStdString();

  storetest::writeBytes(configPath(), makeConfiguration(QStringLiteral("mended-")).encode());
  // New content makes the file count as changed again, so the refusal holds for the damaged
  // version and not for good.
  EXPECT_TRUE(store->reloadExternalChangesIfFileChanged());
  EXPECT_EQ(urls(store->configuration()), urls(makeConfiguration(QStringLiteral("mended-"))));
  SuggestedDisabledApplications::addSuggestedDisabledApplicationPath(QStringLiteral("/usr/bin/editor"), *store);
  store->flushPendingWrites();
  // Only the suggestion made after the mending is in the file. The two from the loop were not
  // written while it was damaged, and the terminal's does not turn up later either.
  EXPECT_EQ(ConfigurationStore::readConfigurationFile(configPath()).suggestedDisabledApplicationPaths,
            QStringList{QStringLiteral("/usr/bin/editor")});
  EXPECT_EQ(m_hooks.alerts().size(), 1u);
}

// A backup folder that cannot be used does not stop a save, and the user is
// told why, at most once an hour (every failure still reaches the diagnostics).
TEST_F(ConfigurationStoreTest, FailedAutomaticBackupsAreToldAtMostHourly) {
  // A plain file at the folder's path makes every backup fail, for root as well, while config.json
  // itself can still be written.
  storetest::writeBytes(backupFolder(), "a file where the folder belongs");
  auto store = makeStore();
  const auto told = [&] {
    qsizetype count = 0;
    for (const auto& notification : m_hooks.notifications()) {
      if (notification.title != QStringLiteral("Orvane Backup Not Made")) continue;
      EXPECT_TRUE(notification.body.contains(backupFolder())) << notification.body.toStdString();
      EXPECT_TRUE(notification.hasFallback);
      ++count;
    }
    return count;
  };
  struct Step {
    double advance;
    const char* tag;
    qsizetype told;
  };
  // In seconds since the start: "a-" at 0 has no file to copy, "b-" at 0 fails and is told, "c-"
  // at 600 and "d-" at 3000 are within the hour, "e-" at 3600 is told again, and "f-" at 3660 is
  // quiet. The last column is the running total of notices.
  const Step steps[] = {{0, "a-", 0}, {0, "b-", 1}, {600, "c-", 1}, {2400, "d-", 1}, {600, "e-", 2}, {60, "f-", 2}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.tag);
    m_clock->advance(step.advance);
    store->save(makeConfiguration(QString::fromUtf8(step.tag)), ConfigurationStore::WriteMode::asynchronous);
    store->flushPendingWrites();
    EXPECT_EQ(urls(fileConfiguration()), urls(makeConfiguration(QString::fromUtf8(step.tag))));
    EXPECT_EQ(told(), step.told);
  }
  qsizetype reported = 0;
  for (const auto& error : m_hooks.errors()) reported += error.operation == QStringLiteral("createAutomaticBackup");
  // The five saves from "b-" to "f-". Even "f-", a minute after "e-", tries again: no copy has
  // been made from which the interval between backups could count.
  EXPECT_EQ(reported, 5);
}

TEST_F(ConfigurationStoreTest, FailedExternalReloadKeepsTheActiveBindings) {
  auto store = makeStore();
  store->save(makeConfiguration(QStringLiteral("start-")), ConfigurationStore::WriteMode::synchronous);
  storetest::writeBytes(configPath(), "nonsense");
  const int before = m_posts;
  store->reloadExternalChanges();
  EXPECT_EQ(urls(store->configuration()), urls(makeConfiguration(QStringLiteral("start-"))));
  EXPECT_EQ(m_posts, before);
  EXPECT_EQ(m_hooks.titles(), QStringList{QStringLiteral("Orvane Configuration Not Reloaded")});
  // Neither the first save nor the failed reload asks for the legacy configuration. Falling back
  // to it here would replace the bindings in use with old ones.
  EXPECT_EQ(m_legacyCalls, 0);
}

TEST_F(ConfigurationStoreTest, BackupsFollowSavesByTheInterval) {
  auto store = makeStore();
  store->save(makeConfiguration(QStringLiteral("a-")), ConfigurationStore::WriteMode::synchronous);
  EXPECT_TRUE(backups().isEmpty()) << "the first save has nothing to copy";
  // A backup is a copy of the file as it stands before the save, so this one holds "a-". The save
  // of "c-" comes 120 seconds later and copies nothing, and at "d-", 420 seconds after the last
  // copy, the next is due. The content "b-" therefore never gets a backup.
  store->save(makeConfiguration(QStringLiteral("b-")), ConfigurationStore::WriteMode::synchronous);
  EXPECT_EQ(backups().size(), 1);
  m_clock->advance(120);
  store->save(makeConfiguration(QStringLiteral("c-")), ConfigurationStore::WriteMode::synchronous);
  EXPECT_EQ(backups().size(), 1) << "within 300 seconds";
  m_clock->advance(300);
  store->save(makeConfiguration(QStringLiteral("d-")), ConfigurationStore::WriteMode::asynchronous);
  store->flushPendingWrites();
  EXPECT_EQ(backups().size(), 2);
}

// A configuration that is a symbolic link (to a dotfiles folder, say) is
// written through it, as orvane-cli does: the link stays, the file it names
// gets the content, and a backup is a copy of the content.
TEST_F(ConfigurationStoreTest, ASymbolicLinkIsWrittenThroughAndBackedUpByContent) {
  auto store = makeStore();
  store->save(makeConfiguration(QStringLiteral("a-")), ConfigurationStore::WriteMode::synchronous);
  const QString kept = root() + QStringLiteral("/dotfiles/orvane.json");
  ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("/dotfiles")));
  ASSERT_TRUE(QFile::rename(configPath(), kept));
  // A relative target is resolved from the folder that holds the link, not from the working
  // directory. The store has to follow it in the same way to reach the file in dotfiles.
  ASSERT_TRUE(QFile::link(QStringLiteral("../dotfiles/orvane.json"), configPath()));
  QFile before(kept);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  // Read before the save, because the backup must equal these bytes. That proves it was taken from
  // the old content behind the link, before the new content went there.
  const QByteArray first = before.readAll();

  store->save(makeConfiguration(QStringLiteral("b-")), ConfigurationStore::WriteMode::synchronous);
  EXPECT_TRUE(QFileInfo(configPath()).isSymLink());
  EXPECT_EQ(urls(ConfigurationStore::readConfigurationFile(kept)), urls(makeConfiguration(QStringLiteral("b-"))));
  ASSERT_EQ(backups().size(), 1);
  const QString backup = backupFolder() + QLatin1Char('/') + backups().first();
  EXPECT_FALSE(QFileInfo(backup).isSymLink());
  QFile copy(backup);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), first);
}

// A save is refused whole, before its automatic backup, when the file it
// would write is larger than the app and the tool read (a smaller limit
// stands in for the real one), or when config.json is append-only.
TEST_F(ConfigurationStoreTest, ASaveThatCouldNotBeReadBackOrReplaceTheFileWritesNothing) {
  makeStore()->save(makeConfiguration(QStringLiteral("a-")), ConfigurationStore::WriteMode::synchronous);
  const QByteArray first = storetest::readAll(configPath());
  const AppConfiguration larger = makeConfiguration(QStringLiteral("a-much-longer-address-"), 6);
  // Measured on the normalized and encoded form, the one a save writes, so that the limits below
  // lie exactly one byte under the size and on it.
  const qint64 size = ConfigurationStore::encodeVerified(ConfigurationStore::normalized(larger)).size();
  ASSERT_GT(size, first.size());
  m_clock->advance(400);  // a backup is due
  // The refused save comes first, while config.json is still untouched and the backup folder
  // empty. The accepted one then replaces the file and makes the one backup that was due, which
  // shows that the refusal had stopped it before.
  for (const qint64 limit : {size - 1, size}) {
    ConfigurationStore::Options options;
    options.configURL = configPath();
    options.clock = m_clock;
    options.notificationCenter = &m_center;
    options.maximumFileSize = limit;
    ConfigurationStore store(options);
    store.configuration();
    store.save(larger, ConfigurationStore::WriteMode::synchronous);
    if (limit < size) {
      EXPECT_EQ(storetest::readAll(configPath()), first) << "a file larger than the limit was written";
      EXPECT_TRUE(backups().isEmpty()) << backups().join(' ').toStdString();
      ASSERT_EQ(m_hooks.errors().size(), 1u);
      EXPECT_EQ(m_hooks.errors().front().kind, QStringLiteral("configWriteFailed"));
      const auto notices = m_hooks.notifications();
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_TRUE(notices.front().body.contains(QStringLiteral("would be larger than %1 bytes").arg(limit)))
          << notices.front().body.toStdString();
      // A synchronous save that is refused leaves the cache as it was, so the app goes on with
      // what the file holds.
      EXPECT_EQ(urls(store.configuration()), urls(makeConfiguration(QStringLiteral("a-"))));
    } else {
      EXPECT_EQ(storetest::readAll(configPath()).size(), size) << "a file of exactly the limit was refused";
      EXPECT_EQ(backups().size(), 1);
    }
  }

  testsupport::AppendOnlyFile appendOnly(configPath());
  if (!appendOnly.set()) GTEST_SKIP() << "this user may not mark a file append-only (CAP_LINUX_IMMUTABLE)";
  const QByteArray second = storetest::readAll(configPath());
  const QStringList backupsBefore = backups();
  // Makes another backup due. Without this step, the unchanged list of backups would prove
  // nothing, as the interval alone could explain it.
  m_clock->advance(400);
  const size_t errorsBefore = m_hooks.errors().size();
  auto store = makeStore();
  store->configuration();
  store->save(makeConfiguration(QStringLiteral("c-")), ConfigurationStore::WriteMode::synchronous);
  EXPECT_EQ(storetest::readAll(configPath()), second);
  EXPECT_EQ(backups(), backupsBefore) << "a backup was written for a save that could not replace the file";
  ASSERT_EQ(m_hooks.errors().size(), errorsBefore + 1);
  EXPECT_EQ(m_hooks.errors().back().kind, QStringLiteral("configWriteFailed"));
}

TEST_F(ConfigurationStoreTest, RestoreCopiesTheCurrentFileFirstAndWorksFromAnyBackup) {
  auto store = makeStore();
  store->save(makeConfiguration(QStringLiteral("a-")), ConfigurationStore::WriteMode::synchronous);
  m_clock->advance(400);
  store->save(makeConfiguration(QStringLiteral("b-")), ConfigurationStore::WriteMode::synchronous);
  m_clock->advance(400);
  store->save(makeConfiguration(QStringLiteral("c-")), ConfigurationStore::WriteMode::synchronous);
  m_clock->advance(10);
  auto snapshots = store->automaticBackupSnapshots();
  ASSERT_EQ(snapshots.size(), 2u);  // a and b
  // Snapshots run from newest to oldest, so back() is "a-", copied at 400 seconds when "b-" was
  // saved, and front() is "b-", copied at 800. The restore happens at 810.
  store->restoreAutomaticBackup(snapshots.back().url);
  EXPECT_EQ(urls(store->configuration()), urls(makeConfiguration(QStringLiteral("a-"))));
  EXPECT_EQ(urls(fileConfiguration()), urls(makeConfiguration(QStringLiteral("a-"))));
  snapshots = store->automaticBackupSnapshots();
  // A restore copies the current file whatever the interval says, because "c-" exists nowhere
  // else. That is what makes it possible to undo the restore two steps further down.
  ASSERT_EQ(snapshots.size(), 3u) << "c was copied although the last copy is 10 seconds old";
  EXPECT_EQ(urls(ConfigurationStore::readConfigurationFile(snapshots.front().url)),
            urls(makeConfiguration(QStringLiteral("c-"))));
  store->restoreAutomaticBackup(snapshots.front().url);
  EXPECT_EQ(urls(store->configuration()), urls(makeConfiguration(QStringLiteral("c-"))));

  storetest::writeBytes(m_dir.filePath(QStringLiteral("bad.json")), "nope");
  // The chosen file is decoded before anything is replaced, so a bad one ends in an exception and
  // the active bindings stay.
  EXPECT_THROW(store->restoreAutomaticBackup(m_dir.filePath(QStringLiteral("bad.json"))), common::DecodingError);
  EXPECT_EQ(urls(store->configuration()), urls(makeConfiguration(QStringLiteral("c-"))));
}

TEST_F(ConfigurationStoreTest, FailedWritesAreReportedAndKeepTheFile) {
  const QString folder = m_dir.filePath(QStringLiteral("Orvane"));
  {
    // The first file is made while the folder can still be written; the block ends this store
    // before the unprivileged one starts.
    auto store = makeStore();
    store->save(makeConfiguration(QStringLiteral("a-")), ConfigurationStore::WriteMode::synchronous);
  }
  EXPECT_TRUE(testsupport::runWithoutPrivileges([&] {
    auto store = makeStore(/*ownQueue=*/true);
    store->configuration();
    ::chmod(QFile::encodeName(folder).constData(), 0500);
    // The folder is now 0500: config.json can still be read, but nothing can be created or renamed
    // beside it, so the write fails. A synchronous save that fails does not publish, and the cache
    // stays at "a-".
    store->save(makeConfiguration(QStringLiteral("sync-")), ConfigurationStore::WriteMode::synchronous);
    const bool cacheKept = urls(store->configuration()) == urls(makeConfiguration(QStringLiteral("a-")));
    // Counted before the save: its write runs on the queue's thread and may
    // have failed (and posted the revert) before the save returns.
    const int postsBeforeSave = m_posts;
    store->save(makeConfiguration(QStringLiteral("async-")), ConfigurationStore::WriteMode::asynchronous);
    store->flushPendingWrites();
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // Only failed writes are gathered. A backup that cannot be made is reported under another kind
    // and would otherwise upset the exact comparison below.
    QStringList operations;
    for (const auto& error : m_hooks.errors()) {
      if (error.kind == QStringLiteral("configWriteFailed")) operations.append(error.operation.value_or(QString()));
    }
    // The asynchronous save was published at once; its failed write brings
    // the configuration back to what the file holds, and says so.
    return cacheKept && urls(store->configuration()) == urls(makeConfiguration(QStringLiteral("a-"))) &&
           m_posts >= postsBeforeSave + 2 &&  // published, then brought back
           urls(fileConfiguration()) == urls(makeConfiguration(QStringLiteral("a-"))) &&
           operations == QStringList{QStringLiteral("synchronousSave"), QStringLiteral("asyncSave")} &&
           m_hooks.titles().count(QStringLiteral("Orvane Configuration Not Saved")) == 2;
  }));
}

TEST_F(ConfigurationStoreTest, WriteFailuresAreReportedEvenForRoot) {
  // A folder where the file should be: neither the backup nor the write can succeed.
  QDir().mkpath(configPath());
  auto store = makeStore();
  store->save(makeConfiguration(QStringLiteral("x-")), ConfigurationStore::WriteMode::synchronous);
  EXPECT_TRUE(QFileInfo(configPath()).isDir());
  QStringList kinds;
  for (const auto& error : m_hooks.errors()) kinds.append(error.kind + QLatin1Char('/') + error.operation.value_or(QString()));
  // Both reports are expected from one save: the backup fails first, and the write is still tried
  // after it, then fails for its own reason.
  EXPECT_TRUE(kinds.contains(QStringLiteral("configMaintenanceFailed/createAutomaticBackup"))) << kinds.join(' ').toStdString();
  EXPECT_TRUE(kinds.contains(QStringLiteral("configWriteFailed/synchronousSave"))) << kinds.join(' ').toStdString();
}

// A synchronous save on one thread is stopped inside its write (the backup
// asks for the time) while another thread saves asynchronously: the later
// save is what ends up both cached and on disk.
TEST_F(ConfigurationStoreTest, AsynchronousSaveDuringASynchronousWriteWinsInCacheAndFile) {
  auto gate = std::make_shared<GateClock>(m_clock->now());
  ConfigurationStore::Options options;
  options.configURL = configPath();
  options.writeQueue = m_queue;
  options.clock = gate;
  options.notificationCenter = &m_center;
  ConfigurationStore store(options);
  // Leaves a file behind, so that the next save has something to back up and will ask the clock
  // for the time. The gate is armed only after this save, or it would risk holding the wrong one.
  store.save(makeConfiguration(QStringLiteral("start-")), ConfigurationStore::WriteMode::synchronous);

  gate->arm();
  std::thread synchronous(
      [&] { store.save(makeConfiguration(QStringLiteral("sync-")), ConfigurationStore::WriteMode::synchronous); });
  gate->waitUntilHeld();
  // Runs while the other save is stuck in its write, so it has to return without waiting for it;
  // otherwise release() would never be reached.
  store.save(makeConfiguration(QStringLiteral("async-")), ConfigurationStore::WriteMode::asynchronous);
  gate->release();
  synchronous.join();
  // The join covers the synchronous save only. The later one is still a queued write, and the file
  // is final after this flush.
  store.flushPendingWrites();
  EXPECT_EQ(urls(fileConfiguration()), urls(makeConfiguration(QStringLiteral("async-"))));
  EXPECT_EQ(urls(store.configuration()), urls(makeConfiguration(QStringLiteral("async-"))));
}

// The data folder holds the user's bindings and habits: under the usual umask
// its files are 0600 and its folders 0700, and ones written looser before are
// closed on the next write.
TEST_F(ConfigurationStoreTest, UserDataIsPrivateUnderTheUsualUmask) {
  const testsupport::ScopedUmask umask(022);
  const QString data = common::paths::applicationSupportDirectory();
  // This test works in the data folder that common::paths names and not in the fixture's temporary
  // one, so it clears that folder before it starts and again at the end.
  QDir(data).removeRecursively();
  const QString config = common::paths::configurationFile();
  const QString backupsFolder = common::paths::backupsDirectory();
  ASSERT_TRUE(QDir().mkpath(backupsFolder));
  storetest::writeBytes(config, makeConfiguration(QStringLiteral("old-")).encode());
  // Confirms the loose starting state: with umask 022, files come out as 0644 and folders as 0755.
  // If they were tight already, the checks at the end would pass without the store closing
  // anything.
  ASSERT_EQ(testsupport::modeOf(config), 0644);
  ASSERT_EQ(testsupport::modeOf(data), 0755);

  ConfigurationStore::Options options;
  options.configURL = config;
  options.writeQueue = m_queue;
  options.clock = m_clock;
  options.notificationCenter = &m_center;
  options.legacyConfigurationProvider = [] { return makeConfiguration(QStringLiteral("legacy-")); };
  ConfigurationStore store(options);
  // Replaces a file that exists, so this one save touches the folder, config.json and a new
  // backup.
  store.save(makeConfiguration(QStringLiteral("new-")), ConfigurationStore::WriteMode::synchronous);

  KeyBindingUsageStore::Options usageOptions;
  usageOptions.usageFile = common::paths::usageFile();
  usageOptions.isEnabledProvider = [] { return true; };
  usageOptions.clock = m_clock;
  KeyBindingUsageStore usage(usageOptions);
  // Checked below without any flush, so the usage file has to be on disk when this call returns.
  usage.recordExecution(QUuid::createUuid(), LeaderKey(), m_clock->now());

  const QStringList backupNames = QDir(backupsFolder).entryList(QDir::Files);
  ASSERT_EQ(backupNames.size(), 1);
  const std::vector<std::pair<QString, int>> expected = {
      {data, 0700},   {config, 0600}, {backupsFolder, 0700}, {backupsFolder + '/' + backupNames[0], 0600},
      {common::paths::usageFile(), 0600}};
  for (const auto& [path, mode] : expected) {
    EXPECT_EQ(testsupport::modeOf(path), mode) << path.toStdString();
  }
  QDir(data).removeRecursively();
}

TEST_F(ConfigurationStoreTest, GroupNamesOnTheEditRoadAreWrittenRemovedAndNormalized) {
  auto store = makeStore();
  store->save(makeConfiguration(QStringLiteral("g-")), ConfigurationStore::WriteMode::synchronous);
  const LeaderKey leader;
  const auto name = [&](const std::vector<int>& keys, std::optional<QString> before, std::optional<QString> after) {
    const ConfigurationEdit edit = ConfigurationEdit::namingGroup(leader, keys, std::move(before), std::move(after));
    // The edit is applied to the configuration the store passes in at that moment, not to a copy
    // taken earlier, so it lands on top of changes made in the meantime.
    store->updateAsynchronously([&](const AppConfiguration& current) { return std::optional(edit.applied(current)); });
    store->flushPendingWrites();
  };
  name({0}, std::nullopt, QStringLiteral("Browsers"));
  ASSERT_EQ(store->groupMetadata().size(), 1u);
  EXPECT_EQ(store->groupMetadata()[0].name, QStringLiteral("Browsers"));
  EXPECT_EQ(fileConfiguration().groupMetadata.size(), 1u);
  name({0}, QStringLiteral("Browsers"), std::nullopt);
  EXPECT_TRUE(store->groupMetadata().empty());
  EXPECT_TRUE(fileConfiguration().groupMetadata.empty());
  // No sequence leads through key 99, so there is no group to name. Normalizing drops the entry,
  // and no name without a group is left in the file.
  name({99}, std::nullopt, QStringLiteral("Nowhere"));
  EXPECT_TRUE(store->groupMetadata().empty()) << "not an inner node of any tree";
}

// Work done from a snapshot elsewhere is swapped in only while the store
// still holds that snapshot's revision; a change in between wins.
TEST_F(ConfigurationStoreTest, ReplaceIfUnchangedTakesOnlyWorkFromTheCurrentRevision) {
  auto store = makeStore();
  store->save(makeConfiguration(QStringLiteral("a-"), 3), ConfigurationStore::WriteMode::synchronous);
  m_posts = 0;
  const auto snapshot = store->snapshot();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->revision, store->configurationRevision());

  const AppConfiguration b = ConfigurationStore::normalized(makeConfiguration(QStringLiteral("b-"), 2));
  // Succeeds because nothing has changed since the snapshot. The result names the revision it was
  // based on and the new one, which is the store's current revision from here on.
  const auto update = store->replaceIfUnchanged(snapshot->revision, b);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->baseRevision, snapshot->revision);
  EXPECT_EQ(store->configurationRevision(), update->revision);
  EXPECT_EQ(m_posts, 1);
  store->flushPendingWrites();
  EXPECT_EQ(urls(fileConfiguration()), urls(b));

  // Prepared from the first snapshot, which is no longer current.
  EXPECT_FALSE(store->replaceIfUnchanged(snapshot->revision, makeConfiguration(QStringLiteral("c-"), 1)));
  // The refused call used the first snapshot's revision, which the replacement by b had already
  // moved past. It leaves no trace: the configuration stays b and the post count stays 1.
  EXPECT_EQ(urls(store->configuration()), urls(b));
  EXPECT_EQ(m_posts, 1);
}

TEST_F(ConfigurationStoreTest, FlushOnTheWriteQueueReturnsAtOnce) {
  auto store = makeStore();
  bool returned = false;
  // The inner flush runs on the queue's own thread, where waiting for the queue would mean waiting
  // for itself, and the test would hang. The outer flush waits for this job, so `returned` is read
  // only after it was set.
  m_queue->async([&] {
    store->flushPendingWrites();
    returned = true;
  });
  store->flushPendingWrites();
  EXPECT_TRUE(returned);
}

// A helper process saves in a loop and is killed at random moments: the file
// is always a whole document, the old one or the new one.
TEST_F(ConfigurationStoreTest, KilledWhileSavingLeavesAWholeDocument) {
  // Two configurations with different bindings and lengths, so a file mixed from both, or cut
  // short, would match neither list at the end of a round.
  const AppConfiguration a = makeConfiguration(QStringLiteral("alpha-"), 400);
  const AppConfiguration b = makeConfiguration(QStringLiteral("beta-"), 300);
  {
    auto store = makeStore();
    store->save(a, ConfigurationStore::WriteMode::synchronous);
  }
  const QString fileA = m_dir.filePath(QStringLiteral("a.json"));
  const QString fileB = m_dir.filePath(QStringLiteral("b.json"));
  storetest::writeBytes(fileA, a.encode());
  storetest::writeBytes(fileB, b.encode());
  std::mt19937 random(12345);
  for (int round = 0; round < 12; ++round) {
    QProcess saver;
    saver.start(testsupport::builtProgram("config_saver"), {configPath(), fileA, fileB});
    ASSERT_TRUE(saver.waitForStarted());
    // Between one and three whole saves, so the kill falls into a save that replaces now the one
    // document, now the other.
    const int saves = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < saves; ++i) {
      // The helper prints a line after each save, and waiting for whole lines keeps step with it.
      // The 30-second limit turns a stuck helper into a failure with its error text and not an
      // endless wait.
      while (!saver.canReadLine()) {
        ASSERT_TRUE(saver.waitForReadyRead(30000)) << saver.readAllStandardError().constData();
      }
      ASSERT_EQ(saver.readLine(), "saved\n");
    }
    // Spin a random while, so that the kill lands anywhere inside the next save.
    const auto spins = random() % 3000000;
    // Volatile, so that the loop really runs and is not optimised away along with the delay it
    // stands for.
    volatile unsigned sink = 0;
    for (unsigned long i = 0; i < spins; ++i) sink = sink + 1;
    saver.kill();  // SIGKILL
    // The helper must be gone before the file is read, or it could still be saving while this
    // process looks.
    ASSERT_TRUE(saver.waitForFinished(30000));

    const AppConfiguration onDisk = fileConfiguration();  // throws (fails the test) on a partial file
    const QStringList found = urls(onDisk);
    EXPECT_TRUE(found == urls(a) || found == urls(b)) << "round " << round;
  }
}

}  // namespace
