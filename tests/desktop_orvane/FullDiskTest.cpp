// The app's data folder on a file system that fills up while it runs: a save
// from the key-bindings window is reported as a read-only folder's is, and
// config.json and its backups stay byte for byte as they were.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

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
  // config.json (and any file beside it named after it) and the backups.
  std::map<QString, QByteArray> savedFiles() const {
    std::map<QString, QByteArray> files = testsupport::filesUnder(appFolder());
    std::erase_if(files, [](const auto& file) {
      return !file.first.startsWith("config.json") && !file.first.startsWith("backups/");
    });
    return files;
  }
};

TEST_F(FullDisk, ASaveFromTheWindowIsReportedAndChangesNoFile) {
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_TRUE(waitFor([&] { return targets().contains("Farewell"); }));
  ASSERT_TRUE(QFileInfo(appFolder() + "/config.json").isFile())
      << "the app's file system cannot be reached through " << appFolder().toStdString();
  ASSERT_TRUE(fillUp(asTheAppSees("data/.filler"))) << "the app's file system did not fill up";
  // Nothing can be written from here on: what the app holds now must stay.
  const std::map<QString, QByteArray> before = savedFiles();
  ASSERT_FALSE(before.at("config.json").isEmpty());
  ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](const auto& file) { return file.first.startsWith("backups/"); }));
  testdesktop::notificationSummaries();  // the history from here on

  // x disables the selected binding: a save.
  ASSERT_NO_FATAL_FAILURE(clickRow("Farewell"));
  xdotool({"key", "x"});
  EXPECT_TRUE(waitFor([&] { return testdesktop::notificationSummaries().contains("Orvane Configuration Not Saved"); },
                      20s))
      << "no notice of the failed save: " << testdesktop::notificationSummaries().join(", ").toStdString();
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

}  // namespace
