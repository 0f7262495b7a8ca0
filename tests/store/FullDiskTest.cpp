// The app's writers when the disk fills up part-way through a write (here a
// file size limit ends the write, as a full disk does): nothing they replace
// is emptied or cut short, a failed save is reported and its backups stay.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "common/Clock.h"
#include "common/SerialQueue.h"
#include "platform/FileUserDefaults.h"
#include "store/ConfigurationBackups.h"
#include "store/ConfigurationStore.h"
#include "store/ConfigurationStoreTestSupport.h"
#include "support/FullDisk.h"

using storetest::makeConfiguration;
using storetest::urls;

namespace {

// A configuration store of its own folder, on a clock the test moves.
class FullDiskStore : public ::testing::Test {
 protected:
  ConfigurationStore::Options storeOptions() const {
    ConfigurationStore::Options options;
    options.configURL = config;
    options.writeQueue = std::make_shared<common::SerialQueue>("test-full-disk");
    options.clock = clock;
    return options;
  }

  QTemporaryDir dir;
  const QString config = dir.filePath("Orvane/config.json");
  const QString backups = dir.filePath("Orvane/backups");
  const std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>(
      static_cast<double>(QDateTime(QDate(2025, 6, 10), QTime(9, 0)).toSecsSinceEpoch()));
  storetest::RecordingHooks hooks;
  ConfigurationStore store{storeOptions()};
};

// A save that does not fit is reported as "Not Saved", the file stays byte
// for byte and the store goes back to it, and no older backup is thinned
// away for a save that never happened.
TEST_F(FullDiskStore, AFailedSaveKeepsTheFileAndItsBackups) {
  store.save(makeConfiguration("small-"), ConfigurationStore::WriteMode::synchronous);
  const QByteArray saved = storetest::readAll(config);
  // 30 backups of one morning hour: the retention rule would keep 24 of them.
  for (int i = 0; i < 30; ++i) {
    const QDateTime date = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(clock->now()) - 3600 + i);
    storetest::writeBytes(backups + "/" + ConfigurationBackups::dateStamp(date) + "-0123456789.json", "{}");
  }
  const QStringList backupsBefore = QDir(backups).entryList(QDir::Files);

  // Room for the backup of the small file, not for the larger one.
  const AppConfiguration larger = makeConfiguration("larger-", 8);
  {
    const testsupport::ScopedFileSizeLimit full(static_cast<rlim_t>(saved.size()) + 64);
    store.save(larger, ConfigurationStore::WriteMode::synchronous);
  }
  EXPECT_EQ(storetest::readAll(config), saved);
  EXPECT_EQ(urls(store.configuration()), urls(makeConfiguration("small-")));
  EXPECT_TRUE(hooks.titles().contains("Orvane Configuration Not Saved")) << hooks.titles().join(", ").toStdString();
  const QStringList backupsAfter = QDir(backups).entryList(QDir::Files);
  for (const QString& name : backupsBefore) EXPECT_TRUE(backupsAfter.contains(name)) << name.toStdString() << " went";
  QStringList leftOver = QDir(dir.filePath("Orvane")).entryList({"config.json.*"}, QDir::Files | QDir::Hidden);
  leftOver.removeAll("config.json.lock");
  EXPECT_TRUE(leftOver.isEmpty()) << leftOver.join(", ").toStdString();

  // With room again, the save goes through and the folder is thinned.
  store.save(larger, ConfigurationStore::WriteMode::synchronous);
  EXPECT_EQ(urls(ConfigurationStore::readConfigurationFile(config)), urls(larger));
  EXPECT_EQ(QDir(backups).entryList(QDir::Files).size(), ConfigurationBackups::kKeepNewest);
}

// The usual case: the newest backup is older than the interval, so a save
// first copies the file, and on a full disk the copy fails as the save does.
// Only the failed save is told ("The change was saved" would be untrue); with
// room again for the file but none for backups, the backup notice comes, not
// held back by the failure nobody was told of.
TEST_F(FullDiskStore, ASaveThatFailsAfterItsBackupFailedIsToldOnlyAsNotSaved) {
  store.save(makeConfiguration("first-"), ConfigurationStore::WriteMode::synchronous);
  store.save(makeConfiguration("second-"), ConfigurationStore::WriteMode::synchronous);  // backs up first-
  ASSERT_EQ(QDir(backups).entryList(QDir::Files).size(), 1);
  clock->advance(ConfigurationBackups::kMinimumInterval + 60);
  const QByteArray saved = storetest::readAll(config);

  {
    const testsupport::ScopedFileSizeLimit full(16);  // room for neither the backup nor the file
    store.save(makeConfiguration("larger-", 8), ConfigurationStore::WriteMode::asynchronous);
    store.flushPendingWrites();
  }
  EXPECT_EQ(storetest::readAll(config), saved);
  EXPECT_EQ(hooks.titles(), QStringList{"Orvane Configuration Not Saved"});
  QStringList recorded;
  for (const auto& error : hooks.errors()) recorded << error.kind + "/" + error.operation.value_or("");
  EXPECT_TRUE(recorded.contains("configMaintenanceFailed/createAutomaticBackup")) << recorded.join(", ").toStdString();
  EXPECT_EQ(QDir(backups).entryList(QDir::Files).size(), 1);

  ASSERT_TRUE(QDir(backups).removeRecursively());
  storetest::writeBytes(backups, "a file where the folder belongs");
  store.save(makeConfiguration("third-"), ConfigurationStore::WriteMode::asynchronous);
  store.flushPendingWrites();
  EXPECT_EQ(urls(ConfigurationStore::readConfigurationFile(config)), urls(makeConfiguration("third-")));
  EXPECT_EQ(hooks.titles(), (QStringList{"Orvane Configuration Not Saved", "Orvane Backup Not Made"}));
}

// A damaged preferences file is moved aside as it is, which takes no room,
// before the new file replaces it: with no room to copy it, nothing is lost.
TEST(FullDisk, ADamagedPreferencesFileIsKeptAsideWithoutRoomForACopy) {
  QTemporaryDir dir;
  const QString path = dir.filePath("name.tirl.Orvane.json");
  const QByteArray damaged = "{not json, and longer than the new file " + QByteArray(4096, 'x');
  ASSERT_TRUE(common::writeFileAtomically(path, damaged));
  auto defaults = std::make_shared<platform::FileUserDefaults>(dir.path(), "name.tirl.Orvane");
  {
    const testsupport::ScopedFileSizeLimit full(1024);
    defaults->setBool("GlobalEnabled", true);
  }
  const QStringList aside = QDir(dir.path()).entryList({"name.tirl.Orvane.json.damaged-*"});
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(storetest::readAll(dir.filePath(aside.first())), damaged);
  defaults->setNumber("TapLeaderIdleTimeout", 9);
  const platform::FileUserDefaults reread(dir.path(), "name.tirl.Orvane");
  EXPECT_TRUE(reread.boolValue("GlobalEnabled"));
  EXPECT_EQ(reread.numberValue("TapLeaderIdleTimeout"), 9.0);
  EXPECT_EQ(QDir(dir.path()).entryList({"name.tirl.Orvane.json.damaged-*"}), aside);
}

}  // namespace
