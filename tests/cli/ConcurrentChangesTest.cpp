// Several tool processes changing one configuration file at the same moment.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CliTestSupport.h"
#include "cli/CLIError.h"
#include "cli/ConfigChangeLock.h"
#include "cli/ConfigStore.h"

using namespace clitest;

namespace {

TEST(ConcurrentChangesTest, EveryChangeLandsAndTheFileStaysReadable) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString config = dir.filePath("config.json");
  const QStringList keys{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  std::vector<std::unique_ptr<QProcess>> processes;
  for (const QString& key : keys) {
    auto process = std::make_unique<QProcess>();
    process->start(kCli, {"bindings", "add", "--leader-kind", "hold", "--leader-key", "z", "--trigger-keys", key,
                          "--sleep", "--config", config});
    processes.push_back(std::move(process));
  }
  for (auto& process : processes) {
    ASSERT_TRUE(process->waitForFinished(60000));
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().constData();
  }
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(readAll(config), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError);
  EXPECT_EQ(document.object().value("bindings").toArray().size(), keys.size());
  EXPECT_FALSE(QFileInfo::exists(config + ".lock"));
  // No temporary files are left beside the configuration.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"config.json"});
}

// config.json a link into a dotfiles folder not there yet: a change through
// it locks beside the link. Another change, naming the file itself, makes
// the folder and writes the file while the first is under way: the first
// replaces nothing (it read no such file), and the change reported as added
// stays in the file.
TEST(ConcurrentChangesTest, AChangeThroughALinkIntoAFolderNotThereLosesNoOtherChange) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString link = dir.filePath("config.json");
  const QString real = dir.filePath("dot/orv.json");
  ASSERT_TRUE(QFile::link(real, link));
  cli::ConfigStore first(link);
  cli::ConfigChangeLock lock(first);
  const cli::AppConfiguration read = first.load();
  ASSERT_TRUE(QDir().mkpath(dir.filePath("dot")));
  CliRun added;
  try {
    first.save(read, [&] {
      added = runCli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "b",
                      "--sleep", "--config", real});
    });
    ADD_FAILURE() << "the first change replaced the file another change wrote";
  } catch (const cli::CLIError& refused) {
    EXPECT_TRUE(refused.errorDescription().contains("try again")) << refused.errorDescription().toStdString();
  }
  ASSERT_EQ(added.exitCode, 0) << added.err.constData();
  EXPECT_TRUE(added.out.startsWith("Added")) << added.out.constData();
  EXPECT_EQ(QJsonDocument::fromJson(readAll(real)).object().value("bindings").toArray().size(), 1)
      << readAll(real).constData();
}

}  // namespace
