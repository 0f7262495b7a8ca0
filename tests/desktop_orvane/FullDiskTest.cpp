// The app's data folder on a file system that fills up while it runs: a save
// from the key-bindings window is reported as a read-only folder's is, and
// config.json and its backups stay byte for byte as they were.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include <QRegularExpression>

#include "desktop/KeyBindingsWindow.h"
#include "support/FullDisk.h"

namespace {

using namespace orvanetest;

// Writes `path` until its file system has no room left; true when it is full.
bool fillUp(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const QByteArray block(64 * 1024, '\0');
  while (::write(fd, block.constData(), static_cast<size_t>(block.size())) > 0) {
  }
  const bool full = errno == ENOSPC;
  ::close(fd);
  return full;
}

class FullDisk : public KeyBindingsWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KeyBindingsWindowTest::SetUp());
    QTemporaryDir scratch;
    if (const QString missing = testsupport::smallFileSystemUnavailable(scratch.path()); !missing.isEmpty()) {
      FAIL() << missing.toStdString();
    }
    addShellBinding("g", home.filePath("greeting.txt"), "Greeting");
    addShellBinding("h", home.filePath("farewell.txt"), "Farewell");  // backs up the file with Greeting alone
    // The data folder becomes a small file system that only the app sees.
    launcher = QStringList{"sh"} + testsupport::onSmallFileSystem(home.filePath("data"), {});
    ASSERT_NO_FATAL_FAILURE(startApp());
  }

  // A path of the home as the app sees it, its data folder on its own file
  // system, reached through its process.
  QString asTheAppSees(const QString& relative) const {
    return QStringLiteral("/proc/%1/root%2").arg(app.processId()).arg(home.filePath(relative));
  }
  QString appFolder() const { return asTheAppSees("data/Orvane"); }
  // Dates every automatic backup `seconds` earlier, by its name as the app
  // reads it; false when there was none to date.
  bool ageBackups(int seconds) const {
    QDir folder(appFolder() + "/backups");
    static const QRegularExpression name("^([0-9]{14})(-.+\\.json)$");
    int aged = 0;
    for (const QString& file : folder.entryList(QDir::Files)) {
      const auto match = name.match(file);
      if (!match.hasMatch()) continue;
      const QDateTime date = QDateTime::fromString(match.captured(1), "yyyyMMddHHmmss").addSecs(-seconds);
      if (!folder.rename(file, date.toString("yyyyMMddHHmmss") + match.captured(2))) return false;
      ++aged;
    }
    return aged > 0;
  }
  // config.json (and any file beside it named after it) and the backups.
  std::map<QString, QByteArray> savedFiles() const {
    std::map<QString, QByteArray> files = testsupport::filesUnder(appFolder());
    std::erase_if(files, [](const auto& file) {
      return !file.first.startsWith("config.json") && !file.first.startsWith("backups/");
    });
    return files;
  }
};

// The backups are an hour old, as they usually are: the save tries a new one
// first, which fails as the save does, and only the failed save is told.
TEST_F(FullDisk, ASaveFromTheWindowIsReportedAndChangesNoFile) {
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_TRUE(waitFor([&] { return targets().contains("Farewell"); }));
  ASSERT_TRUE(QFileInfo(appFolder() + "/config.json").isFile())
      << "the app's file system cannot be reached through " << appFolder().toStdString();
  ASSERT_TRUE(ageBackups(3600)) << "the backups could not be made older";
  ASSERT_TRUE(fillUp(asTheAppSees("data/.filler"))) << "the app's file system did not fill up";
  // Nothing can be written from here on: what the app holds now must stay.
  const std::map<QString, QByteArray> before = savedFiles();
  ASSERT_FALSE(before.at("config.json").isEmpty());
  ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](const auto& file) { return file.first.startsWith("backups/"); }));
  testdesktop::notificationSummaries();  // the history from here on

  // x disables the selected binding: a save.
  ASSERT_NO_FATAL_FAILURE(clickRow("Farewell"));
  xdotool({"key", "x"});
  QStringList told;
  EXPECT_TRUE(waitFor([&] {
    told = testdesktop::notificationSummaries();
    return told.contains("Orvane Configuration Not Saved");
  }, 20s)) << "no notice of the failed save: " << told.join(", ").toStdString();
  EXPECT_FALSE(told.contains("Orvane Backup Not Made")) << "a notice says the change was saved: "
                                                        << told.join(", ").toStdString();
  const std::map<QString, QByteArray> after = savedFiles();
  EXPECT_EQ(after.at("config.json"), before.at("config.json")) << "config.json changed on the full disk";
  QStringList differences;
  for (const auto& [name, bytes] : after) {
    if (!before.count(name) || before.at(name) != bytes) differences << name;
  }
  for (const auto& [name, bytes] : before) {
    if (!after.count(name)) differences << name + " (gone)";
  }
  EXPECT_TRUE(differences.isEmpty()) << differences.join(", ").toStdString();
}

// The app on a developer's key-bindings file, on the full disk: a
// description typed in vain is told as not saved, and the field, still being
// typed in, goes back to what the file holds, as it does for config.json.
TEST_F(FullDisk, AFailedSaveToADebugFileShowsWhatTheFileHolds) {
  ASSERT_TRUE(endApp(SIGTERM));
  const QString file = home.filePath("data/debug-keys.json");
  {
    QFile config(configPath()), debug(file);
    ASSERT_TRUE(config.open(QIODevice::ReadOnly) && debug.open(QIODevice::WriteOnly));
    debug.write(config.readAll());
  }
  ASSERT_NO_FATAL_FAILURE(startApp({"--debug-key-bindings-config", file}));
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("Farewell"));
  std::optional<testatspi::Node> field;
  ASSERT_TRUE(waitFor([&] { return (field = find("text", "Description")).has_value() && field->text() == "Farewell"; }))
      << "no Description field showing Farewell";
  ASSERT_TRUE(QFileInfo(asTheAppSees("data/debug-keys.json")).isFile())
      << "the app's file system cannot be reached through " << appFolder().toStdString();
  ASSERT_TRUE(fillUp(asTheAppSees("data/.filler"))) << "the app's file system did not fill up";
  typeDescriptionThatIsNotSaved(field, "Farewell");
}

}  // namespace
