// The tool on a data folder whose file system is full: every change is
// refused with the reason, and config.json, its backups and an earlier
// export stay byte for byte as they were.
#include <gtest/gtest.h>

#include <QDateTime>

#include "CliTestSupport.h"
#include "support/FullDisk.h"

using namespace clitest;

namespace {

TEST(FullDisk, ChangesAndExportsAreRefusedWithTheReasonAndNothingIsEmptied) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QString data = home.filePath("data");
  const QString folder = data + "/Orvane";
  ASSERT_TRUE(QDir().mkpath(folder));
  if (const QString missing = testsupport::smallFileSystemUnavailable(data); !missing.isEmpty()) {
    FAIL() << missing.toStdString();
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home.path());
  environment.insert("XDG_DATA_HOME", data);
  auto add = [&](const QString& key) {
    return QStringList{"bindings", "add", "--leader-kind", "hold", "--leader-key", "space",
                       "--trigger-keys", key, "--run-shell-command", "true"};
  };
  ASSERT_EQ(runCli(add("j"), {}, environment).exitCode, 0);
  ASSERT_EQ(runCli(add("k"), {}, environment).exitCode, 0);  // backs up the file with j alone
  // The backup made an hour older, so that the next change backs up the file
  // again first (the tool's quickest way, a second name for the file, takes
  // no room on a full disk).
  const QStringList backups = QDir(folder + "/backups").entryList(QDir::Files);
  ASSERT_EQ(backups.size(), 1);
  const QString stamp = backups.first().section('-', 0, 0);
  const QString older = QDateTime::fromString(stamp, "yyyyMMddHHmmss").addSecs(-3600).toString("yyyyMMddHHmmss");
  ASSERT_TRUE(QFile::rename(folder + "/backups/" + backups.first(),
                            folder + "/backups/" + older + backups.first().mid(stamp.size())));
  // Earlier exports, which an export over them must not empty.
  writeAll(data + "/Exported.ovbackup", "an earlier backup");
  writeAll(data + "/Exported.ovbindings", "an earlier package");
  const std::map<QString, QByteArray> before = testsupport::filesUnder(data);

  // Each command's status and standard error land outside the full file system.
  QTemporaryDir out;
  const QString script = QStringLiteral(
      "cli=\"$1\" out=\"$2\"; shift 2\n"
      "\"$cli\" config backup --output \"$XDG_DATA_HOME/Exported.ovbackup\" 2>\"$out/backup.err\"; "
      "echo $? >\"$out/backup.status\"\n"
      "\"$cli\" bindings export --output \"$XDG_DATA_HOME/Exported.ovbindings\" 2>\"$out/export.err\"; "
      "echo $? >\"$out/export.status\"\n"
      "\"$cli\" \"$@\" 2>\"$out/add.err\"; echo $? >\"$out/add.status\"\n");
  ASSERT_TRUE(QDir().mkpath(out.filePath("data")));
  QProcess run;
  run.setProcessEnvironment(environment);
  run.setProcessChannelMode(QProcess::ForwardedChannels);
  run.start("sh", testsupport::onSmallFileSystem(data,
                                                 QStringList{"sh", "-c", script, "sh", kCli, out.path()} + add("l") +
                                                     QStringList{"--json"},
                                                 {"--fill", "--copy-out", out.filePath("data")}));
  ASSERT_TRUE(run.waitForFinished(300000));
  ASSERT_EQ(run.exitCode(), 0) << "the small file system could not be made";

  for (const QString& command : {"backup", "export", "add"}) {
    EXPECT_NE(readAll(out.filePath(command + ".status")).trimmed(), "0") << command.toStdString() << " reported success";
    EXPECT_TRUE(readAll(out.filePath(command + ".err")).contains("No space left on device"))
        << command.toStdString() << ": " << readAll(out.filePath(command + ".err")).constData();
  }
  EXPECT_TRUE(readAll(out.filePath("add.err")).contains("config.json")) << readAll(out.filePath("add.err")).constData();
  // A lack of room has a code of its own, worth retrying.
  const QJsonObject error = QJsonDocument::fromJson(readAll(out.filePath("add.err"))).object().value("error").toObject();
  EXPECT_EQ(error.value("code").toString(), "disk_full");
  EXPECT_EQ(error.value("retryable"), QJsonValue(true));

  // Every file is as it was; a backup the change made first holds the file as it still is.
  const std::map<QString, QByteArray> after = testsupport::filesUnder(out.filePath("data"));
  for (const auto& [name, bytes] : before) {
    const auto found = after.find(name);
    ASSERT_NE(found, after.end()) << name.toStdString() << " is gone";
    EXPECT_EQ(found->second, bytes) << name.toStdString() << " changed";
  }
  for (const auto& [name, bytes] : after) {
    if (before.count(name)) continue;
    EXPECT_TRUE(name.startsWith("Orvane/backups/") && bytes == before.at("Orvane/config.json"))
        << "new file " << name.toStdString() << ": " << bytes.left(200).constData();
  }
}

// config.json as a link between a full disk and one with room. Its target on
// the full disk: the failure names the target, not the link. The link on the
// full disk (its backups there too) and its target elsewhere: the change is
// made, and the backup it could not make is told.
TEST(FullDisk, ThroughALinkTheFileNotWrittenIsNamedAndAMissedBackupIsTold) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QString full = home.filePath("full");
  const QString roomy = home.filePath("roomy");
  ASSERT_TRUE(QDir().mkpath(full + "/Orvane") && QDir().mkpath(roomy));
  if (const QString missing = testsupport::smallFileSystemUnavailable(full); !missing.isEmpty()) {
    FAIL() << missing.toStdString();
  }
  const QStringList add{"bindings", "add", "--leader-kind", "hold", "--leader-key", "space",
                        "--trigger-keys", "k", "--run-shell-command", "true", "--json"};
  const QStringList addJ{"bindings", "add", "--leader-kind", "hold", "--leader-key", "space",
                         "--trigger-keys", "j", "--run-shell-command", "true", "--config"};
  // A link with room to a target on the full disk, and the other way round.
  ASSERT_EQ(runCli(addJ + QStringList{full + "/target.json"}).exitCode, 0);
  ASSERT_TRUE(QFile::link(full + "/target.json", roomy + "/config.json"));
  ASSERT_EQ(runCli(addJ + QStringList{roomy + "/real.json"}).exitCode, 0);
  ASSERT_TRUE(QFile::link(roomy + "/real.json", full + "/Orvane/config.json"));

  QTemporaryDir out;
  const QString script = QStringLiteral(
      "cli=\"$1\" out=\"$2\" full=\"$3\" roomy=\"$4\"; shift 4\n"
      "\"$cli\" \"$@\" --config \"$roomy/config.json\" >\"$out/target.out\" 2>\"$out/target.err\"\n"
      "\"$cli\" \"$@\" --config \"$full/Orvane/config.json\" >\"$out/link.out\" 2>\"$out/link.err\"; "
      "echo $? >\"$out/link.status\"\n");
  QProcess run;
  run.setProcessChannelMode(QProcess::ForwardedChannels);
  run.start("sh", testsupport::onSmallFileSystem(
                      full, QStringList{"sh", "-c", script, "sh", kCli, out.path(), full, roomy} + add, {"--fill"}));
  ASSERT_TRUE(run.waitForFinished(300000));
  ASSERT_EQ(run.exitCode(), 0) << "the small file system could not be made";

  const QJsonObject error =
      QJsonDocument::fromJson(readAll(out.filePath("target.err"))).object().value("error").toObject();
  EXPECT_EQ(error.value("code").toString(), "disk_full");
  EXPECT_TRUE(error.value("message").toString().contains(full + "/target.json"))
      << error.value("message").toString().toStdString();

  EXPECT_EQ(readAll(out.filePath("link.status")).trimmed(), "0") << readAll(out.filePath("link.err")).constData();
  const QJsonObject added = QJsonDocument::fromJson(readAll(out.filePath("link.out"))).object().value("data").toObject();
  EXPECT_TRUE(added.value("warnings").toArray().at(0).toString().contains("no automatic backup was made"))
      << readAll(out.filePath("link.out")).constData();
  EXPECT_TRUE(readAll(out.filePath("link.err")).contains("no automatic backup was made"));
  const CliRun listed = runCli({"bindings", "list", "--json", "--config", roomy + "/real.json"});
  EXPECT_EQ(listed.outJSON().value("data").toObject().value("count").toInt(), 2) << listed.out.constData();
}

}  // namespace
