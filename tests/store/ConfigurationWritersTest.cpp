// The configuration file has two writers, the app's store and the
// command-line tool: every write takes the shared lock and goes on top of
// what the file holds; a file the app cannot load is reported at once, naming
// the binding; and what the app reads at start is capped like the tool's input.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>

#include "common/Clock.h"
#include "common/ConfigurationLock.h"
#include "common/RegularFile.h"
#include "common/SerialQueue.h"
#include "store/ConfigurationBackups.h"
#include "store/ConfigurationStore.h"
#include "store/ConfigurationStoreTestSupport.h"
#include "store/NotificationNames.h"

using storetest::makeRow;
using storetest::urls;

namespace {

// One signal between two threads, waited for without a time-out.
class Signal {
 public:
  void raise() {
    std::lock_guard lock(m_mutex);
    m_raised = true;
    m_cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return m_raised; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_raised = false;
};

AppConfiguration withURLs(const QStringList& list) {
  std::vector<FlatKeysAndActionRow> rows;
  for (const QString& url : list) rows.push_back(makeRow({int(rows.size())}, url));
  AppConfiguration configuration;
  configuration.setBindings(rows);
  return configuration;
}

AppConfiguration plus(AppConfiguration configuration, const QString& url) {
  auto rows = configuration.bindings();
  rows.push_back(makeRow({int(rows.size())}, url));
  configuration.setBindings(rows);
  return configuration;
}

class ConfigurationWritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_observation = NotificationObservation(
        NotificationNames::OrvanePreferencesUpdatedKeyAndActionRows, [this](const QVariant&) { ++m_posts; }, nullptr,
        m_center);
  }

  std::unique_ptr<ConfigurationStore> makeStore(std::function<void()> beforeSynchronousWrite = {},
                                                std::function<void()> reloadDidReadFile = {}) {
    ConfigurationStore::Options options;
    options.reloadDidReadFile = std::move(reloadDidReadFile);
    options.configURL = configPath();
    options.writeQueue = std::make_shared<common::SerialQueue>("test-writers");
    options.clock = m_clock;
    options.notificationCenter = &m_center;
    options.legacyConfigurationProvider = [] { return withURLs({"legacy"}); };
    options.synchronousSaveWillWaitForQueue = std::move(beforeSynchronousWrite);
    return std::make_unique<ConfigurationStore>(options);
  }
  QString configPath() const { return m_dir.filePath("Orvane/config.json"); }
  // What the tool does: write a whole document in place of the file.
  void writeAsTheTool(const AppConfiguration& configuration) {
    QDir().mkpath(QFileInfo(configPath()).absolutePath());
    ASSERT_TRUE(common::writeFileAtomically(configPath(), configuration.encode()));
  }
  AppConfiguration fileConfiguration() const { return ConfigurationStore::readConfigurationFile(configPath()); }
  QStringList damagedCopies() const {
    return QDir(m_dir.filePath("Orvane")).entryList({"config.json.damaged-*"}, QDir::Files | QDir::System);
  }

  QTemporaryDir m_dir;
  std::shared_ptr<common::ManualClock> m_clock = std::make_shared<common::ManualClock>(1.8e9);
  NotificationCenter m_center;
  NotificationObservation m_observation;
  std::atomic<int> m_posts{0};
  storetest::RecordingHooks m_hooks;
};

// The tool holds the lock from reading the file to replacing it. A save of
// the app in that time waits, then writes on top of the tool's change.
TEST_F(ConfigurationWritersTest, ASaveWaitsForTheToolsLockAndKeepsItsChange) {
  writeAsTheTool(withURLs({"a", "b"}));
  auto store = makeStore();
  const AppConfiguration loaded = store->configuration();

  common::ConfigurationLock tool(configPath());
  ASSERT_TRUE(tool.lock());
  store->save(plus(loaded, "from-the-app"), ConfigurationStore::WriteMode::asynchronous);
  writeAsTheTool(plus(loaded, "from-the-tool"));
  tool.unlock();
  store->flushPendingWrites();

  const QStringList both{"a", "b", "from-the-tool", "from-the-app"};
  EXPECT_EQ(urls(fileConfiguration()), both);
  // The tool's change is published with the app's.
  EXPECT_EQ(urls(store->configuration()), both);
  EXPECT_EQ(m_posts, 2);
  EXPECT_FALSE(QFileInfo::exists(common::ConfigurationLock::lockPath(configPath())));
}

// The tool wrote while the app still held the file's old content: the next
// save of the app (here a synchronous one) folds the tool's change in, and a
// reload folds an unwritten change of the app into the tool's file.
TEST_F(ConfigurationWritersTest, ChangesOfTheToolSurviveTheAppsSavesAndReloads) {
  writeAsTheTool(withURLs({"a"}));
  auto store = makeStore();
  const AppConfiguration loaded = store->configuration();
  writeAsTheTool(plus(loaded, "tool-1"));
  store->save(plus(loaded, "app-1"), ConfigurationStore::WriteMode::synchronous);
  EXPECT_EQ(urls(fileConfiguration()), (QStringList{"a", "tool-1", "app-1"}));
  EXPECT_EQ(urls(store->configuration()), (QStringList{"a", "tool-1", "app-1"}));

  // An asynchronous save not yet written when the tool's signal comes.
  const AppConfiguration current = store->configuration();
  writeAsTheTool(plus(current, "tool-2"));
  {
    common::ConfigurationLock held(configPath());  // keeps the app's write waiting
    ASSERT_TRUE(held.lock());
    store->save(plus(current, "app-2"), ConfigurationStore::WriteMode::asynchronous);
    store->reloadExternalChanges();
    EXPECT_EQ(urls(store->configuration()), (QStringList{"a", "tool-1", "app-1", "tool-2", "app-2"}));
  }
  store->flushPendingWrites();
  EXPECT_EQ(urls(fileConfiguration()), (QStringList{"a", "tool-1", "app-1", "tool-2", "app-2"}));
}

// A synchronous save on one thread has taken its place among the saves but
// not yet reached the write queue when another thread saves asynchronously
// and that write reaches the queue first: the older synchronous configuration
// must not be written over the newer one.
TEST_F(ConfigurationWritersTest, ASynchronousSaveOvertakenByALaterSaveDoesNotWriteOverIt) {
  Signal numbered;
  Signal proceed;
  std::atomic<bool> armed{false};
  auto store = makeStore([&] {
    if (!armed.exchange(false)) return;
    numbered.raise();
    proceed.wait();
  });
  store->save(withURLs({"start"}), ConfigurationStore::WriteMode::synchronous);

  armed = true;
  std::thread synchronous([&] { store->save(withURLs({"older"}), ConfigurationStore::WriteMode::synchronous); });
  numbered.wait();
  store->save(withURLs({"newer"}), ConfigurationStore::WriteMode::asynchronous);  // queued ahead of it
  proceed.raise();
  synchronous.join();
  store->flushPendingWrites();
  EXPECT_EQ(urls(fileConfiguration()), QStringList{"newer"});
  EXPECT_EQ(urls(store->configuration()), QStringList{"newer"});
}

// The tool's signal came and the reload has read the tool's file, when a
// write of the app's, queued or synchronous, goes on top of that file (folding
// the tool's change in) before the reload takes what it read: the reload must
// not put the older file back over the app's change in the store, which the
// key-bindings window shows and edits from, nor leave the file behind it.
TEST_F(ConfigurationWritersTest, AReloadOvertakenByAWriteOfTheAppsKeepsThatWrite) {
  for (const auto mode : {ConfigurationStore::WriteMode::asynchronous, ConfigurationStore::WriteMode::synchronous}) {
    SCOPED_TRACE(mode == ConfigurationStore::WriteMode::asynchronous ? "queued write" : "synchronous write");
    writeAsTheTool(withURLs({"a"}));
    std::function<void()> betweenReadAndTakeIn;
    auto store = makeStore({}, [&] {
      if (auto write = std::exchange(betweenReadAndTakeIn, {})) write();
    });
    const AppConfiguration loaded = store->configuration();
    writeAsTheTool(plus(loaded, "tool"));
    betweenReadAndTakeIn = [&] {
      store->save(plus(loaded, "app"), mode);
      store->flushPendingWrites();
    };
    store->reloadExternalChanges();
    ASSERT_FALSE(betweenReadAndTakeIn) << "the reload never read the file";
    store->flushPendingWrites();

    const QStringList both{"a", "tool", "app"};
    EXPECT_EQ(urls(store->configuration()), both);
    EXPECT_EQ(urls(fileConfiguration()), both);
    // The store knows the file as it is: its next change goes on top of both.
    store->save(plus(store->configuration(), "next"), ConfigurationStore::WriteMode::synchronous);
    EXPECT_EQ(urls(fileConfiguration()), (QStringList{"a", "tool", "app", "next"}));
  }
}

// Saving what the file already holds writes nothing (the file keeps its identity).
TEST_F(ConfigurationWritersTest, SavingTheUnchangedConfigurationWritesNothing) {
  writeAsTheTool(withURLs({"a", "b"}));
  auto store = makeStore();
  const auto before = common::fileIdentity(configPath());
  store->save(store->configuration(), ConfigurationStore::WriteMode::synchronous);
  store->save(store->configuration(), ConfigurationStore::WriteMode::asynchronous);
  store->flushPendingWrites();
  EXPECT_EQ(common::fileIdentity(configPath()), before);
  EXPECT_EQ(m_posts, 0);
  // A change is written.
  store->save(plus(store->configuration(), "c"), ConfigurationStore::WriteMode::synchronous);
  EXPECT_NE(common::fileIdentity(configPath()), before);
}

// A writer killed before its rename (the app or the tool) leaves its
// temporary file: the app's next save removes it, as the tool's does, and
// leaves files of other names alone.
TEST_F(ConfigurationWritersTest, ASaveRemovesWhatAKilledWriterLeftBehind) {
  writeAsTheTool(withURLs({"a"}));
  const QString folder = QFileInfo(configPath()).absolutePath();
  const QString backups = folder + "/backups";
  ASSERT_TRUE(QDir().mkpath(backups));
  const auto write = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("left behind") > 0;
  };
  const QStringList stale{folder + "/config.json.tmp-Ab3xYz", backups + "/20261215010203-abcdef0123.json.tmp-Qw9eRt"};
  const QStringList others{folder + "/config.json.tmp-mine", folder + "/config.json.backup",
                           backups + "/notes.json.tmp-Ab3xYz"};
  for (const QString& path : stale + others) ASSERT_TRUE(write(path)) << path.toStdString();
  auto store = makeStore();
  store->save(plus(store->configuration(), "b"), ConfigurationStore::WriteMode::synchronous);
  EXPECT_EQ(urls(fileConfiguration()), (QStringList{"a", "b"}));
  for (const QString& path : stale) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  for (const QString& path : others) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

AppConfiguration withUntypableRow() {
  AppConfiguration configuration = withURLs({"a"});
  auto rows = configuration.bindings();
  FlatKeysAndActionRow row;
  row.keys = {5};
  row.action = Action(Action::Kind::InsertText{Action::Kind::InsertTextInfo::Mode::typing, QStringLiteral("Grüße")});
  rows.push_back(row);
  configuration.setBindings(rows);
  return configuration;
}

// The tool (or the user's editor) leaves a file with one binding the app
// cannot read: the running app keeps its bindings, says at once which binding
// failed and where the file is, and keeps the file aside when it next saves.
TEST_F(ConfigurationWritersTest, AnUnloadableFileIsReportedAtOnceNamingTheBinding) {
  writeAsTheTool(withURLs({"a", "b"}));
  auto store = makeStore();
  store->configuration();
  writeAsTheTool(withUntypableRow());
  store->reloadExternalChanges();

  EXPECT_EQ(urls(store->configuration()), (QStringList{"a", "b"}));
  const auto alerts = m_hooks.alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].first, "Orvane Configuration Not Reloaded");
  const QString& text = alerts[0].second;
  EXPECT_TRUE(text.contains("Key binding 2 (")) << text.toStdString();
  EXPECT_TRUE(text.contains("insertText")) << text.toStdString();
  EXPECT_TRUE(text.contains("Insert Text typing mode only supports")) << text.toStdString();
  EXPECT_TRUE(text.contains("left unchanged at " + configPath())) << text.toStdString();

  store->save(plus(store->configuration(), "c"), ConfigurationStore::WriteMode::synchronous);
  ASSERT_EQ(damagedCopies().size(), 1);
  EXPECT_EQ(urls(fileConfiguration()), (QStringList{"a", "b", "c"}));
  const auto later = m_hooks.alerts();
  ASSERT_EQ(later.size(), 2u);
  EXPECT_TRUE(later[1].second.contains(damagedCopies().first())) << later[1].second.toStdString();
}

// At start the same: the alert names the binding and the copy kept aside.
TEST_F(ConfigurationWritersTest, AnUnloadableFileAtStartIsKeptAndNamedInTheAlert) {
  writeAsTheTool(withUntypableRow());
  auto store = makeStore();
  EXPECT_EQ(urls(store->configuration()), QStringList{"legacy"});
  const auto alerts = m_hooks.alerts();
  ASSERT_EQ(alerts.size(), 1u);
  ASSERT_EQ(damagedCopies().size(), 1);
  EXPECT_TRUE(alerts[0].second.contains("Key binding 2 (")) << alerts[0].second.toStdString();
  EXPECT_TRUE(alerts[0].second.contains("kept as " + m_dir.filePath("Orvane/" + damagedCopies().first())))
      << alerts[0].second.toStdString();
}

// What stands at the configuration's path is read only when it is a regular
// file within the cap the tool applies too: a FIFO would hang the start, a
// device or a huge file would fill the memory. The start goes on with the
// fallback and says what was refused.
TEST_F(ConfigurationWritersTest, TheStartReadsOnlyARegularFileWithinTheCap) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    QString reason;
  };
  const Case cases[] = {
      {"FIFO", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
       "It is not a regular file."},
      {"link to /dev/zero",
       [](const QString& path) { ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(path).constData()), 0); },
       "It is not a regular file."},
      {"one byte over the cap",
       [](const QString& path) {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         ASSERT_TRUE(file.resize(common::kMaximumInputFileSize + 1));  // sparse
       },
       "It is larger than 256 MB."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(m_dir.filePath("Orvane")).removeRecursively();
    QDir().mkpath(m_dir.filePath("Orvane"));
    storetest::RecordingHooks hooks;
    c.make(configPath());
    auto store = makeStore();
    EXPECT_EQ(urls(store->configuration()), QStringList{"legacy"});
    const auto alerts = hooks.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].second.contains(c.reason)) << alerts[0].second.toStdString();
    // What was refused is kept aside, never read.
    EXPECT_EQ(damagedCopies().size(), 1);
  }
}

// A file of exactly the cap loads (padding is white space).
TEST_F(ConfigurationWritersTest, AFileOfExactlyTheCapLoads) {
  QByteArray bytes = withURLs({"big"}).encode();
  bytes.append(QByteArray(common::kMaximumInputFileSize - bytes.size(), ' '));
  writeAsTheTool(withURLs({}));
  ASSERT_TRUE(common::writeFileAtomically(configPath(), bytes));
  auto store = makeStore();
  EXPECT_EQ(urls(store->configuration()), QStringList{"big"});
  EXPECT_TRUE(m_hooks.alerts().empty());
}

}  // namespace
