// How the tool's writes fail, and what they leave: a file that is no
// configuration is set aside by the commands that replace the whole document,
// a read-only file or one of another user is never replaced, every failure
// gives its cause, a killed writer's temporary file goes with the next write,
// and what went wrong beside a change that was made is said.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <sys/stat.h>
#include <unistd.h>

#include "CliTestSupport.h"
#include "common/RegularFile.h"
#include "support/Unprivileged.h"

using namespace clitest;

namespace {

const QStringList kAddJ{"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "j",
                        "--sleep"};
const QStringList kAddK{"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "k",
                        "--sleep"};

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The tool with faults injected into its file-system calls (tests/preload).
QProcessEnvironment withFault(const QString& at, const QString& folder, const QString& log = {}) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LD_PRELOAD", testsupport::builtProgram("libwrite-fault.so"));
  environment.insert("ORVANE_WRITE_FAULT_AT", at);
  environment.insert("ORVANE_WRITE_FAULT_IN", folder + "/");
  if (!log.isEmpty()) environment.insert("ORVANE_WRITE_FAULT_LOG", log);
  return environment;
}

class WriteFailureTest : public ConfigFileTest {
 protected:
  CliRun cliWith(const QStringList& arguments, const QProcessEnvironment& environment) const {
    return runCli(arguments + QStringList{"--config", config}, {}, environment);
  }
};

// Restoring a backup and importing with --replace are how a file the app
// refuses is repaired: a file that is not JSON at all included. The old file
// is kept as it was under "config.json.damaged-<date>" and the result says so;
// a dry run keeps and writes nothing. No automatic backup is made of it.
TEST_F(WriteFailureTest, CommandsThatReplaceEverythingSetAnUnparsableFileAside) {
  ASSERT_EQ(cli(kAddJ).exitCode, 0);
  QTemporaryDir packages;
  const QString backup = packages.filePath("good.ovbackup");
  const QString package = packages.filePath("good.ovbindings");
  ASSERT_EQ(cli({"config", "backup", "--output", backup}).exitCode, 0);
  ASSERT_EQ(cli({"bindings", "export", "--output", package}).exitCode, 0);
  const QByteArray damaged = readAll(config) + "\ntext after the document\n";

  const QList<QStringList> commands{{"config", "restore", backup}, {"bindings", "import", "--replace", package}};
  for (const QStringList& command : commands) {
    for (const bool dryRun : {true, false}) {
      SCOPED_TRACE((command.join(' ') + (dryRun ? " --dry-run" : "")).toStdString());
      QDir(dir.path()).removeRecursively();
      writeAll(config, damaged);
      const CliRun run = cli(command + QStringList{"--json"} + (dryRun ? QStringList{"--dry-run"} : QStringList{}));
      ASSERT_EQ(run.exitCode, 0) << run.err.constData();
      const QString kept = run.outJSON().value("data").toObject().value("keptUnreadableFile").toString();
      EXPECT_TRUE(kept.startsWith(config + ".damaged-")) << kept.toStdString();
      if (dryRun) {
        EXPECT_EQ(readAll(config), damaged);
        EXPECT_EQ(entries(dir.path()), QStringList{"config.json"});
        continue;
      }
      EXPECT_EQ(readAll(kept), damaged);
      EXPECT_EQ(entries(dir.filePath("backups")), QStringList{});
      const QJsonObject listed = data({"bindings", "list"});
      EXPECT_EQ(listed.value("count").toInt(), 1);
    }
  }
  writeAll(config, damaged);
  const CliRun text = cli({"config", "restore", backup});
  EXPECT_EQ(text.exitCode, 0) << text.err.constData();
  EXPECT_TRUE(text.out.contains("could not be read") && text.out.contains("kept as ")) << text.out.constData();
}

// A file the user made read-only, and one of another user that this user
// could write (mode 666), are left as they are, when a backup is due too:
// nothing is written, the backup included.
TEST_F(WriteFailureTest, ReadOnlyAndForeignFilesAreNeverReplaced) {
  const QString shared = testsupport::sharedFolder();
  if (::geteuid() == 0) {
    // A folder of "nobody" holding a file of root's that anyone may write.
    const QString folder = dir.filePath("nobody");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(runCli(kAddJ + QStringList{"--config", folder + "/config.json"}).exitCode, 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder + "/config.json").constData(), 0666), 0);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), testsupport::kNobody, testsupport::kNobody), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    EXPECT_TRUE(testsupport::passesAsNobody(folder));
    return;
  }
  // Read-only, with no backup yet: one is due.
  ASSERT_EQ(cli(kAddJ).exitCode, 0);
  ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0400), 0);
  QDir(dir.filePath("backups")).removeRecursively();
  const QByteArray before = readAll(config);
  const CliRun readOnly = cli(kAddK);
  EXPECT_EQ(readOnly.exitCode, 1);
  EXPECT_TRUE(readOnly.err.contains("Permission denied")) << readOnly.err.constData();
  EXPECT_EQ(readAll(config), before);
  EXPECT_EQ(modeOf(config), 0400u);
  EXPECT_EQ(entries(dir.filePath("backups")), QStringList{});

  if (shared.isEmpty()) return;  // not root: no file of another user can be made
  const QString foreign = shared + "/config.json";
  const QByteArray foreignBefore = readAll(foreign);
  const CliRun other = runCli(kAddK + QStringList{"--config", foreign});
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_TRUE(other.err.contains("belongs to another user")) << other.err.constData();
  EXPECT_EQ(readAll(foreign), foreignBefore);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(foreign).constData(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  EXPECT_EQ(entries(shared + "/backups"), QStringList{});
}

// A write that fails on disk (the file system's write-back reported at
// fsync, naming the new file, the rename) gives its reason and leaves the
// old file and no temporary file.
TEST_F(WriteFailureTest, FailuresAtFsyncNamingAndRenameGiveTheReason) {
  ASSERT_EQ(cli(kAddJ).exitCode, 0);
  const QByteArray before = readAll(config);
  for (const QString& at : {"fsync", "link", "rename"}) {
    SCOPED_TRACE(at.toStdString());
    const CliRun run = cliWith(kAddK + QStringList{"--json"}, withFault(at, dir.path()));
    EXPECT_EQ(run.exitCode, 1);
    const QString message = run.errJSON().value("error").toObject().value("message").toString();
    EXPECT_TRUE(message.contains("could not be written: Input/output error")) << run.err.constData();
    EXPECT_EQ(readAll(config), before);
    EXPECT_EQ(entries(dir.path()).filter("config.json"), QStringList{"config.json"});
  }
}

// A writer killed just before its rename leaves a complete temporary file;
// the next write removes it (and only files of that pattern). After the
// rename the folder is put on disk too.
TEST_F(WriteFailureTest, AKilledWritersTemporaryFileGoesWithTheNextWriteAndTheFolderIsSynced) {
  ASSERT_EQ(cli(kAddJ).exitCode, 0);
  const CliRun killed = cliWith(kAddK, withFault("kill-at-rename", dir.path()));
  EXPECT_EQ(killed.exitCode, -1);
  const QStringList left = entries(dir.path()).filter(QRegularExpression("^config\\.json\\..+"));
  ASSERT_EQ(left.size(), 2) << left.join(' ').toStdString();  // the lock file and the temporary file
  writeAll(dir.filePath("config.json.backup"), "the user's own");
  writeAll(dir.filePath("config.json.tmp-mine"), "the user's own");

  const QString log = dir.filePath("calls.log");
  const CliRun next = cliWith(kAddK, withFault("", dir.path(), log));
  EXPECT_EQ(next.exitCode, 0) << next.err.constData();
  EXPECT_EQ(entries(dir.path()).filter(QRegularExpression("^config\\.json.")),
            (QStringList{"config.json.backup", "config.json.tmp-mine"}));
  // The folder's own fsync follows the rename over config.json.
  const QList<QByteArray> calls = readAll(log).split('\n');
  qsizetype renamed = -1;
  for (qsizetype i = 0; i < calls.size(); ++i) {
    if (calls[i].startsWith("rename ") && calls[i].endsWith(" " + QFile::encodeName(config))) renamed = i;
  }
  ASSERT_GE(renamed, 0) << readAll(log).constData();
  EXPECT_TRUE(calls.mid(renamed).contains("fsync " + QFile::encodeName(QFileInfo(dir.path()).canonicalFilePath())))
      << readAll(log).constData();

  // The same for an automatic backup killed at its rename (a file that is not
  // private is copied, not linked).
  const QString backups = dir.filePath("backups");
  QDir(backups).removeRecursively();
  ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0644), 0);
  EXPECT_EQ(cliWith(kAddJ + QStringList{"--if-exists", "replace"}, withFault("kill-at-rename", backups)).exitCode, -1);
  ASSERT_EQ(entries(backups).filter(".json.tmp-").size(), 1) << entries(backups).join(' ').toStdString();
  EXPECT_EQ(cli(kAddJ + QStringList{"--if-exists", "replace"}).exitCode, 0);
  EXPECT_EQ(entries(backups).filter(".json.tmp-"), QStringList{});
  EXPECT_EQ(entries(backups).size(), 1);
}

// A change ended after config.json was replaced and before the backup of the
// old file was named: the old configuration is never lost. Killed, the next
// change names the backup; ended by SIGTERM (an MCP client's shutdown,
// Ctrl+C), the change names it before it ends. No backup is a second name of
// config.json.
TEST_F(WriteFailureTest, AChangeEndedAsTheFileIsReplacedKeepsTheBackupOfTheOldFile) {
  const QString backups = dir.filePath("backups");
  const auto addOn = [](const QString& key) {
    return QStringList{"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", key,
                       "--sleep"};
  };
  // The files of the backup folder with the bytes of config.json as it was.
  const auto backupsHolding = [&](const QByteArray& bytes) {
    QStringList found;
    for (const QString& name : entries(backups)) {
      if (readAll(backups + "/" + name) == bytes) found << name;
    }
    return found;
  };
  const struct {
    const char* fault;
    bool namedAtOnce;
  } cases[] = {{"kill-after-rename", false}, {"term-after-rename", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    QFile::remove(config);
    QDir(backups).removeRecursively();
    ASSERT_EQ(cli(addOn("j")).exitCode, 0);
    ASSERT_EQ(cli(addOn("k")).exitCode, 0);  // backs up the file with j alone
    // That backup an hour old: the next change makes one.
    for (const QString& name : entries(backups)) {
      const QString older = QDateTime::fromString(name.left(14), "yyyyMMddHHmmss").addSecs(-3600).toString("yyyyMMddHHmmss");
      ASSERT_TRUE(QDir(backups).rename(name, older + name.mid(14)));
    }
    const QByteArray before = readAll(config);
    ASSERT_TRUE(backupsHolding(before).isEmpty());

    EXPECT_EQ(cliWith(addOn("l"), withFault(c.fault, dir.path())).exitCode, -1);
    ASSERT_NE(readAll(config), before) << "the file was not replaced before the end";
    const QStringList named = backupsHolding(before).filter(QRegularExpression("^[0-9]{14}-[0-9a-f]{10}\\.json$"));
    if (c.namedAtOnce) EXPECT_EQ(named.size(), 1) << entries(backups).join(' ').toStdString();

    ASSERT_EQ(cli(addOn("m")).exitCode, 0);
    const QStringList kept = backupsHolding(before);
    ASSERT_EQ(kept.size(), 1) << "the configuration before the ended change is lost: "
                              << entries(backups).join(' ').toStdString();
    EXPECT_TRUE(QRegularExpression("^[0-9]{14}-[0-9a-f]{10}\\.json$").match(kept.first()).hasMatch())
        << kept.first().toStdString();
    EXPECT_EQ(entries(backups).filter(".tmp-"), QStringList{});
    for (const QString& name : entries(backups)) {
      EXPECT_NE(common::fileIdentity(backups + "/" + name), common::fileIdentity(config)) << name.toStdString();
    }
  }
}

// A change saved whose report cannot be printed says that it was saved: a
// retry would otherwise find the binding there already.
TEST_F(WriteFailureTest, AChangeWhoseReportCannotBePrintedSaysItWasSaved) {
  const CliRun run = runCli(kAddJ + QStringList{"--config", config}, {}, std::nullopt, "/dev/full");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains("The change was saved to " + QFile::encodeName(config))) << run.err.constData();
  EXPECT_TRUE(run.err.contains("No space left on device")) << run.err.constData();
  EXPECT_EQ(data({"bindings", "list"}).value("count").toInt(), 1);
}

// Failures that leave the change made, or stop it before anything, are told
// with their cause: an automatic backup that could not be made (the change
// stays), a data folder where the lock cannot be made.
TEST_F(WriteFailureTest, AFailedBackupAndAFailedLockAreToldWithTheirCause) {
  if (::geteuid() == 0) {
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    EXPECT_TRUE(testsupport::passesAsNobody());
    return;
  }
  ASSERT_EQ(cli(kAddJ).exitCode, 0);
  const QString backups = dir.filePath("backups");
  QDir(backups).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(backups));
  ASSERT_EQ(::chmod(QFile::encodeName(backups).constData(), 0500), 0);

  const CliRun text = cli(kAddK);
  EXPECT_EQ(text.exitCode, 0) << text.err.constData();
  EXPECT_TRUE(text.err.contains("no automatic backup was made") && text.err.contains("Permission denied"))
      << text.err.constData();
  const QJsonObject json = data({"bindings", "update", data({"bindings", "list"})
                                                           .value("keyBindings").toArray().at(0).toObject()
                                                           .value("id").toString(),
                                 "--description", "changed"});
  EXPECT_TRUE(json.value("warnings").toArray().at(0).toString().contains("no automatic backup was made"))
      << QJsonDocument(json).toJson().constData();
  EXPECT_EQ(data({"bindings", "list"}).value("count").toInt(), 2);

  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0500), 0);
  const CliRun locked = cli(kAddJ);
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
  EXPECT_EQ(locked.exitCode, 1);
  EXPECT_TRUE(locked.err.contains("could not be locked for changing: Permission denied")) << locked.err.constData();
}

}  // namespace
