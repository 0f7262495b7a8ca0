// Damaged configuration files and invalid option values: a stable error and no
// file changed.
#include <gtest/gtest.h>

#include "CliTestSupport.h"

using namespace clitest;

namespace {

class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    config = dir.filePath("config.json");
  }
  QStringList add(const QStringList& extra = {}) const {
    return QStringList{"bindings", "add", "--leader-kind", "hold", "--leader-key", "z", "--trigger-keys", "e",
                       "--sleep", "--json", "--config", config} +
           extra;
  }
  QTemporaryDir dir;
  QString config;
};

TEST_F(BadInputTest, DamagedConfigurationFailsEveryCommandAndStaysAsItWas) {
  const QByteArray valid =
      QJsonDocument(QJsonObject{{"commandTrees", QJsonArray{}}, {"schemaVersion", 3}}).toJson();
  const QByteArray damaged[] = {
      "",
      valid.left(valid.size() / 2),
      "<?xml version=\"1.0\"?><plist/>",
      "{\"commandTrees\": \"nope\"}",
      "{\"schemaVersion\": 3}",
      QByteArray("\xff\xfe{\x00", 4),
  };
  for (const QByteArray& bytes : damaged) {
    SCOPED_TRACE(bytes.toStdString());
    writeAll(config, bytes);
    for (const QStringList& arguments :
         {add(), QStringList{"bindings", "delete", "X", "--json", "--config", config},
          QStringList{"bindings", "list", "--json", "--config", config},
          QStringList{"bindings", "import", config, "--json", "--config", config},
          QStringList{"config", "restore", config, "--dry-run", "--json", "--config", config}}) {
      const CliRun run = runCli(arguments);
      EXPECT_EQ(run.exitCode, 1) << arguments.join(' ').toStdString();
      const QJsonObject error = run.errJSON().value("error").toObject();
      if (arguments.contains("import") || arguments.contains("restore")) {
        EXPECT_EQ(error.value("code").toString(), "usage");  // the file to read is refused first
      } else {
        EXPECT_EQ(error.value("code").toString(), "unknown_error");
        EXPECT_TRUE(error.value("message").toString().startsWith("The configuration file " + config +
                                                                 " could not be read: "))
            << error.value("message").toString().toStdString();
      }
    }
    EXPECT_EQ(readAll(config), bytes);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("backups")));
  }
}

TEST_F(BadInputTest, UnusableLocationsAreReportedWithoutWriting) {
  // The configuration path is a folder.
  QDir().mkpath(config);
  CliRun run = runCli(add());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errJSON()["error"].toObject().value("code").toString(), "unknown_error");
  QDir().rmdir(config);

  // The folder of the configuration file cannot exist: a file is in the way.
  writeAll(dir.filePath("blocker"), "x");
  const QString blocked = dir.filePath("blocker/config.json");
  run = runCli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "z", "--trigger-keys", "e", "--sleep",
                "--config", blocked});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_FALSE(run.err.isEmpty());
  EXPECT_EQ(readAll(dir.filePath("blocker")), "x");
  run = runCli({"bindings", "export", "--output", dir.filePath("blocker/out.ovbindings"), "--config", config});
  EXPECT_EQ(run.exitCode, 1);
}

TEST_F(BadInputTest, InvalidOptionValuesChangeNothing) {
  ASSERT_EQ(runCli(add()).exitCode, 0);
  const QByteArray before = readAll(config);
  struct Case {
    QStringList arguments;
    QString message;
  };
  const Case cases[] = {
      {add({"--if-exists", "bogus", "--dry-run"}), "Invalid value for --if-exists: bogus"},
      {add({"--if-exists", "bogus"}), "Invalid value for --if-exists: bogus"},
      {add(), "A key binding with the same shortcut and scope already exists."},
      {add({"--hold-continuation", "level:2"}), "Invalid value for --hold-continuation: level:2"},
      {{"bindings", "add", "--leader-kind", "tap", "--leader-key", "k", "--trigger-keys", "e", "--sleep", "--json",
        "--config", config},
       "Missing value for --leader-modifiers"},
      {{"bindings", "add", "--leader-kind", "hold", "--leader-key", "z", "--trigger-keys", "e", "--window-layout",
        "lefthalf", "--json", "--config", config},
       "Invalid value for --window-layout: lefthalf"},
      {{"bindings", "update", "NOPE", "--sleep", "--json", "--config", config}, "Key binding not found: NOPE"},
      {{"bindings", "list", "--limit", "x", "--fields", "bogus", "--json", "--config", config},
       "Invalid value for --limit: x"},
  };
  for (const Case& test : cases) {
    const CliRun run = runCli(test.arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errJSON()["error"].toObject().value("message").toString(), test.message)
        << test.arguments.join(' ').toStdString();
  }
  EXPECT_EQ(readAll(config), before);
}

}  // namespace
