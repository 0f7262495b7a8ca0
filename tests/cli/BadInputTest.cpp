// Damaged configuration files and invalid option values: a stable error and no
// file changed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "CliTestSupport.h"
#include "common/RegularFile.h"

using namespace clitest;

namespace {

// Runs the real command-line tool against damaged configuration files, unusable paths and bad
// option values, then checks the exit code and the error and, in several tests, that the files are
// as they were. SetUp gives each test its own temporary folder and sets the path of config.json in
// it without creating the file. A test then writes that file itself or saves a first binding by
// running add(). The arguments from add() are the same each time, so a second run on the same file
// is a duplicate unless extra options change the outcome.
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
  // The damage differs in kind: no bytes, JSON cut in half, another format, commandTrees as a
  // string, commandTrees absent, and bytes that are not UTF-8. The last entry passes its length of
  // 4 because the final byte is a NUL, which would otherwise end the C string after three bytes.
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
    // Written once per kind of damage; the five commands then run on the same file, so the byte
    // comparison after them covers all five.
    writeAll(config, bytes);
    // Import and restore name the damaged file twice, as the file to read and as the
    // configuration.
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
        // Only the start of the message is compared, because the reason after the colon may differ
        // with the kind of damage.
        EXPECT_TRUE(error.value("message").toString().startsWith("The configuration file " + config +
                                                                 " could not be read: "))
            << error.value("message").toString().toStdString();
      }
    }
    EXPECT_EQ(readAll(config), bytes);
    // A refused command must not leave a backup of the damaged file either.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("backups")));
  }
}

TEST_F(BadInputTest, UnusableLocationsAreReportedWithoutWriting) {
  // The configuration path is a folder.
  QDir().mkpath(config);
  CliRun run = runCli(add());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errJSON()["error"].toObject().value("code").toString(), "unknown_error");
  // Clears the path again, so that the export at the end of the test meets an absent configuration
  // and not a folder. rmdir removes empty folders only.
  QDir().rmdir(config);

  // The folder of the configuration file cannot exist: a file is in the way.
  writeAll(dir.filePath("blocker"), "x");
  const QString blocked = dir.filePath("blocker/config.json");
  // Without --json the error is plain text, so the test asks only that there is some.
  run = runCli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "z", "--trigger-keys", "e", "--sleep",
                "--config", blocked});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_FALSE(run.err.isEmpty());
  EXPECT_EQ(readAll(dir.filePath("blocker")), "x");
  // The output path lies below a regular file, so it cannot be created.
  run = runCli({"bindings", "export", "--output", dir.filePath("blocker/out.ovbindings"), "--config", config});
  EXPECT_EQ(run.exitCode, 1);
}

// Files the tool reads must be regular files within the size cap: a device
// that never ends, a FIFO that never gets a writer and an oversized file are
// refused at once instead of being read without end.
TEST_F(BadInputTest, ConfigImportAndRestoreReadOnlyRegularFilesWithinTheCap) {
  const QString fifo = dir.filePath("fifo");
  // Mode 0600 lets the owner read the FIFO, so the refusal has to come from its type and not from
  // missing permission.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString huge = dir.filePath("huge.json");  // sparse: nothing is written or read
  {
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the cap is the smallest size that is refused;
    // AConfigurationOfExactlyTheCapIsRead holds the other side of the limit.
    ASSERT_TRUE(file.resize(common::kMaximumInputFileSize + 1));
  }
  const QString notRegular = QStringLiteral("It is not a regular file.");
  // The cap is spelled out here while the size of the file follows the constant, so the two belong
  // together when the cap changes.
  const QString tooLarge = QStringLiteral("It is larger than 256 MB.");
  struct Case {
    QStringList arguments;
    QString message;
  };
  // The first three cases read a file named as an argument, the last three read the configuration
  // itself; the wording differs by "configuration".
  const Case cases[] = {
      {{"bindings", "import", "/dev/zero", "--dry-run", "--config", config},
       "The file /dev/zero could not be read: " + notRegular},
      {{"config", "restore", fifo, "--dry-run", "--config", config},
       "The file " + fifo + " could not be read: " + notRegular},
      {{"bindings", "import", huge, "--config", config}, "The file " + huge + " could not be read: " + tooLarge},
      {{"bindings", "list", "--config", "/dev/zero"},
       "The configuration file /dev/zero could not be read: " + notRegular},
      {{"bindings", "list", "--config", fifo}, "The configuration file " + fifo + " could not be read: " + notRegular},
      {{"bindings", "delete", "X", "--config", huge},
       "The configuration file " + huge + " could not be read: " + tooLarge},
  };
  for (const Case& c : cases) {
    const CliRun run = runCli(c.arguments + QStringList{"--json"});
    EXPECT_EQ(run.exitCode, 1) << c.arguments.join(' ').toStdString();
    const QJsonObject error = run.errJSON().value("error").toObject();
    // A file that cannot be read gives unknown_error for import and restore too, whereas readable
    // but damaged content gives usage.
    EXPECT_EQ(error.value("code").toString(), "unknown_error");
    EXPECT_EQ(error.value("message").toString(), c.message);
  }
  // The import of the oversized file runs without --dry-run, so this also shows that a refused
  // import creates no configuration.
  EXPECT_FALSE(QFile::exists(config));
}

// The cap is the app's too: a configuration of exactly that size is read
// (the app loads it as well), one byte more is refused above.
TEST_F(BadInputTest, AConfigurationOfExactlyTheCapIsRead) {
  ASSERT_EQ(runCli(add()).exitCode, 0);
  QByteArray bytes = readAll(config);
  // JSON allows whitespace after the document, so the spaces change the size and not the meaning:
  // a file of 500 bytes gets the cap minus 500 spaces.
  bytes.append(QByteArray(common::kMaximumInputFileSize - bytes.size(), ' '));
  writeAll(config, bytes);
  const CliRun run = runCli({"bindings", "list", "--config", config, "--json"});
  EXPECT_EQ(run.exitCode, 0) << run.err.constData();
  // The count proves that the content was parsed; an absent configuration would also exit with 0,
  // but with a count of 0.
  EXPECT_EQ(run.outJSON().value("data").toObject().value("count").toInt(), 1) << run.out.left(300).constData();
}

TEST_F(BadInputTest, InvalidOptionValuesChangeNothing) {
  // This binding makes the plain add() among the cases a duplicate.
  ASSERT_EQ(runCli(add()).exitCode, 0);
  const QByteArray before = readAll(config);
  struct Case {
    QStringList arguments;
    QString message;
  };
  // Some cases fix which error wins. A bad --if-exists is reported although the shortcut is a
  // duplicate as well, with or without --dry-run, and a bad --limit is reported before the bad
  // --fields that follows it.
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

// A value of 40,000 characters is refused with a message of a line: the
// option, command or id it was given as is named, and the value is repeated
// as its start only.
TEST_F(BadInputTest, OverlongInputIsRepeatedAsItsStartOnly) {
  ASSERT_EQ(runCli(add()).exitCode, 0);
  // Well under the 128 KB that Linux allows for a single argument, so the process still starts and
  // the tool itself has to refuse the value.
  const QString huge(40000, QLatin1Char('q'));
  struct Case {
    QStringList arguments;
    QString named;  // the message up to the repeated value
  };
  const Case cases[] = {
      {{"bindings", "add", "--leader-kind", "hold", "--leader-key", "z", "--trigger-keys", huge, "--sleep"},
       "Invalid value for --trigger-keys: "},
      {{"bindings", "add", "--leader-kind", "hold", "--leader-key", huge, "--trigger-keys", "e", "--sleep"},
       "Invalid value for --leader-key: "},
      {{"bindings", "add", "--leader-kind", "tap", "--leader-modifiers", huge, "--leader-key", "k", "--trigger-keys",
        "e", "--sleep"},
       "Invalid value for --leader-modifiers: "},
      {{"bindings", "list", "--limit", huge}, "Invalid value for --limit: "},
      {{"bindings", "update", huge, "--sleep"}, "Key binding not found: "},
      {{"bindings", "list", "--" + huge}, "Unsupported option: --"},
      {{huge}, "Unsupported command: "},
      {{"bindings", "import", "/" + huge}, "Invalid value for path: /"},
      {{"bindings", "export", "--output", "/" + huge}, "Invalid value for --output: /"},
      {{"bindings", "list", "--config", "~" + huge}, "Invalid value for --config: ~"},
  };
  // A lower bound: at least 40 characters of the value must be repeated after the named part,
  // which already holds a leading slash, tilde or dashes. The upper bound is the limit of 200
  // bytes on the whole output.
  const QString repeated = QString(40, QLatin1Char('q'));
  for (const Case& test : cases) {
    SCOPED_TRACE(test.named.toStdString());
    // The case that tests --config keeps its own value; the others get the temporary file.
    const QStringList configured = test.arguments.contains("--config") ? QStringList() : QStringList{"--config", config};
    const CliRun run = runCli(test.arguments + configured);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_LT(run.err.size(), 200) << run.err.left(300).constData();
    const QString message = QString::fromUtf8(run.err);
    EXPECT_TRUE(message.startsWith(test.named + repeated)) << message.left(300).toStdString();
    // The ellipsis and the newline come last, so nothing follows the shortened value.
    EXPECT_TRUE(message.endsWith(QStringLiteral("\u2026\n"))) << message.right(100).toStdString();
  }
}

}  // namespace
