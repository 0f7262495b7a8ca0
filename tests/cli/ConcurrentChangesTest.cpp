// Several tool processes changing one configuration file at the same moment.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CliTestSupport.h"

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

}  // namespace
