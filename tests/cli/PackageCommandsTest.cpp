// Export, import, backup and restore, and what files they accept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "cli/BackupPackage.h"
#include "cli/CLIError.h"
#include "cli/Payloads.h"
#include "CliTestSupport.h"

using namespace clitest;

namespace {

// document() reads the file again on each call, so it shows what the last command left there; a
// file that is not JSON gives an empty object. writeConfig puts the rows and any extra top-level
// members in place directly, so a test can start from a configuration with members of its own
// choosing.
class PackageCommandsTest : public ConfigFileTest {
 protected:
  QJsonObject document() const { return QJsonDocument::fromJson(readAll(config)).object(); }
  QString file(const QString& name) const { return dir.filePath(name); }
  void writeConfig(const QJsonArray& rows, const QJsonObject& extra = {}) const {
    writeAll(config, legacyDocument(rows, extra));
  }
};

TEST_F(PackageCommandsTest, ExportWritesAPackageAndCreatesFolders) {
  // The test has written no configuration yet, and the export still succeeds with 0 bindings.
  const QJsonObject empty = data({"bindings", "export", "--output", file("x/y/out.ovbindings")});
  EXPECT_EQ(empty.value("count"), QJsonValue(0));
  EXPECT_EQ(empty.value("outputPath").toString(), file("x/y/out.ovbindings"));
  // The ids A and B are not UUIDs. Export passes such rows on, while an import refuses them.
  writeConfig({row("A", holdLeader(49), {14}), row("B", holdLeader(6), {1})});
  const CliRun text = cli({"bindings", "export", "--output", file("out.ovbindings")});
  EXPECT_EQ(QString::fromUtf8(text.out), "Exported 2 key binding(s) to " + file("out.ovbindings") + "\n");
  const QJsonObject package = QJsonDocument::fromJson(readAll(file("out.ovbindings"))).object();
  EXPECT_EQ(package.value("format").toString(), "name.tirl.Orvane.key-bindings");
  EXPECT_EQ(package.value("appVersion").toString(), "orvane-cli");
  EXPECT_EQ(package.value("version"), QJsonValue(1));
  EXPECT_EQ(package.value("keyBindings").toArray().size(), 2);
  // The time varies from run to run, so the check is only that it parses as an ISO date.
  EXPECT_TRUE(QDateTime::fromString(package.value("exportedAt").toString(), Qt::ISODate).isValid());
  EXPECT_EQ(QString::fromUtf8(cli({"bindings", "export"}).err), "Missing value for --output\n");
}

TEST_F(PackageCommandsTest, ImportMergesByIdentityAndKeepsIdsUnique) {
  writeConfig({row(uuid("A"), holdLeader(49), {14}), row(uuid("B"), holdLeader(49), {15})},
              QJsonObject{{"groupMetadata", QJsonArray{QJsonObject{{"name", "g"}, {"leaderKey", holdLeader(49)},
                                                                   {"keys", QJsonArray{14}}}}},
                          {"extra", true}});
  // One row repeats an existing shortcut, one is new but reuses an existing id.
  const QJsonArray imported{row(uuid("X"), holdLeader(49), {14}), row(uuid("A"), holdLeader(49), {16})};
  // Rows are matched by their shortcut, not by id: the first repeats leader 49 with key 14
  // although its id differs, and the second adds key 16. Merging therefore gives 2 + 1 = 3
  // bindings.
  writeAll(file("rows.json"), QJsonDocument(imported).toJson());

  // A dry run changes nothing: its total is the one before, in the data and the text.
  const QJsonObject preview = data({"bindings", "import", file("rows.json"), "--dry-run"});
  // This counts the rows in the file, not those that get added, so it is 2 although one row
  // repeats a stored binding.
  EXPECT_EQ(preview.value("importedCount"), QJsonValue(2));
  EXPECT_EQ(preview.value("previousCount"), QJsonValue(2));
  EXPECT_EQ(preview.value("currentCount"), QJsonValue(2));
  EXPECT_FALSE(preview.contains("status"));
  EXPECT_EQ(QString::fromUtf8(cli({"bindings", "import", file("rows.json"), "--dry-run"}).out),
            "Imported 2 key binding(s). Current total: 2.\n");

  const QJsonObject merged = data({"bindings", "import", file("rows.json")});
  EXPECT_EQ(merged.value("previousCount"), QJsonValue(2));
  EXPECT_EQ(merged.value("currentCount"), QJsonValue(3));
  QSet<QString> ids;
  for (const QJsonValue& r : document().value("bindings").toArray()) ids.insert(r["id"].toString());
  // The set drops repeats, so 3 entries mean that no two bindings share an id. Had the new row
  // kept uuid("A") next to the stored one, there would be only 2.
  EXPECT_EQ(ids.size(), 3);
  EXPECT_TRUE(ids.contains(uuid("A")) && ids.contains(uuid("B")));

  // Repeating only existing bindings adds nothing but still saves.
  const QJsonObject again = data({"bindings", "import", file("rows.json")});
  EXPECT_EQ(again.value("currentCount"), QJsonValue(3));
  EXPECT_EQ(again.value("mutation").toObject().value("applied"), QJsonValue(true));
  EXPECT_EQ(QString::fromUtf8(cli({"bindings", "import", file("rows.json")}).out),
            "Imported 2 key binding(s). Current total: 3.\nOrvane app was not detected running.\n");

  // Replace with an empty package removes every binding and keeps the rest.
  writeAll(file("empty.json"), "[]");
  // An empty list with --replace would leave 0 bindings, so a total of 3 shows that the preview
  // reports the file as it stands.
  const QJsonObject replacePreview = data({"bindings", "import", file("empty.json"), "--replace", "--dry-run"});
  EXPECT_EQ(replacePreview.value("previousCount"), QJsonValue(3));
  EXPECT_EQ(replacePreview.value("currentCount"), QJsonValue(3));
  EXPECT_EQ(document().value("bindings").toArray().size(), 3);
  EXPECT_EQ(data({"bindings", "import", file("empty.json"), "--replace"}).value("currentCount"), QJsonValue(0));
  // The group still names leader 49 and key 14, whose binding is gone: replacing does not prune
  // metadata that refers to removed bindings.
  EXPECT_EQ(document().value("groupMetadata").toArray().size(), 1);
  EXPECT_EQ(document().value("extra"), QJsonValue(true));
  EXPECT_EQ(QString::fromUtf8(cli({"bindings", "import"}).err), "Missing import file path.\n");
}

TEST_F(PackageCommandsTest, ImportRefusesRowsTheAppCannotRead) {
  writeConfig({row(uuid("A"), holdLeader(49), {14})});
  // Kept as raw bytes, so the later comparison also catches a rewrite with equal content but other
  // formatting.
  const QByteArray before = readAll(config);
  QJsonObject noAction = row(uuid("N"), holdLeader(49), {15});
  noAction.remove("action");
  QJsonObject badLegacy = row(uuid("L"), holdLeader(49), {15});
  badLegacy.remove("leaderKey");
  // Two leaders in the old member leave open which one is meant, so the row has no readable
  // leader. With "command" alone such a row is accepted, as the end of this test shows.
  badLegacy.insert("spaceOrCommand", QJsonObject{{"space", QJsonObject{}}, {"command", QJsonObject{}}});
  QJsonObject badLeader = row(uuid("M"), QJsonObject{{"hold", QJsonObject{}}}, {15});
  // Rows the app's loader refuses as a whole configuration: the shared rules name what.
  QJsonObject notAnId = row("N", holdLeader(49), {15});
  // The text has ü and ß, which lie outside ASCII; with the mode "typing" that is refused.
  QJsonObject untypable = row(uuid("T"), holdLeader(49), {15},
                              QJsonObject{{"insertText", QJsonObject{{"mode", "typing"}, {"text", "Grüße"}}}});
  QJsonObject unknownLayout = row(uuid("W"), holdLeader(49), {15},
                                  QJsonObject{{"moveResizeWindow", QJsonObject{{"layout", "nowhere"}}}});
  const QString notKeyCodes = "Key binding 1 of the import file cannot be imported: its trigger keys are not key codes.";
  struct Case {
    QJsonArray rows;
    QString message;
  };
  // Rows are numbered from 1. In the first case a good row comes first, so the message names
  // binding 2, and that one bad row refuses the whole file. 2147483648 is one more than the
  // largest signed 32-bit number, 15.5 is not whole and "J" is not a number.
  const Case cases[] = {
      {{row(uuid("ok"), holdLeader(49), {16}), 5}, "Key binding 2 of the import file cannot be imported: it is not a key binding object."},
      {{noAction}, "Key binding 1 of the import file cannot be imported: it has no readable action."},
      {{badLegacy}, "Key binding 1 of the import file cannot be imported: it has no readable leader key."},
      {{badLeader}, "Key binding 1 of the import file cannot be imported: it has no readable leader key."},
      {{notAnId}, "Key binding 1 of the import file cannot be imported: \"id\": is not a UUID."},
      // Trigger keys as the app stores them: whole numbers of 32 bits.
      {{row(uuid("K"), holdLeader(49), {2147483648.0})}, notKeyCodes},
      {{row(uuid("K"), holdLeader(49), {15.5})}, notKeyCodes},
      {{row(uuid("K"), holdLeader(49), {"J"})}, notKeyCodes},
      {{untypable},
       "Key binding 1 of the import file cannot be imported: \"action.insertText.text\": Insert Text typing mode only "
       "supports ASCII letters, digits, whitespace, and common symbols."},
      {{unknownLayout},
       "Key binding 1 of the import file cannot be imported: \"action.moveResizeWindow.layout\": \"nowhere\" is not "
       "one of leftHalf, rightHalf, topHalf, bottomHalf, maximize, center, leftThird, centerThird, rightThird, "
       "leftTwoThirds, rightTwoThirds."},
  };
  for (const Case& test : cases) {
    writeAll(file("rows.json"), QJsonDocument(test.rows).toJson());
    const CliRun run = cli({"bindings", "import", file("rows.json"), "--json"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errJSON()["error"].toObject().value("code").toString(), "usage");
    EXPECT_EQ(run.errJSON()["error"].toObject().value("message").toString(), test.message);
  }
  // One check after the loop covers all cases, including the good row of the first: nothing of a
  // refused file may be saved.
  EXPECT_EQ(readAll(config), before);

  // Any trigger key of 32 bits imports, as the app loads it from config.json.
  writeAll(file("rows.json"), QJsonDocument(QJsonArray{row(uuid("wide"), holdLeader(49), {70000, -1})}).toJson());
  // 70000 needs more than 16 bits and -1 is negative, yet both fit a signed 32-bit number. The
  // total is the stored row plus this one.
  EXPECT_EQ(data({"bindings", "import", file("rows.json")}).value("currentCount"), QJsonValue(2));
  // Stays null if the imported row is not found by its id, and then the comparison below fails.
  QJsonValue wideKeys;
  for (const QJsonValue& r : document().value("bindings").toArray()) {
    if (r["id"] == QJsonValue(uuid("wide"))) wideKeys = r["keys"];
  }
  EXPECT_EQ(wideKeys, QJsonValue(QJsonArray{70000, -1}));

  // Older rows without "leaderKey" import under the leader the app reads.
  QJsonObject legacy = row(uuid("C"), holdLeader(49), {17});
  legacy.remove("leaderKey");
  legacy.insert("spaceOrCommand", QJsonObject{{"command", QJsonObject{}}});
  writeAll(file("rows.json"), QJsonDocument(QJsonArray{legacy}).toJson());
  data({"bindings", "import", file("rows.json")});
  const QJsonArray trees = document().value("commandTrees").toArray();
  // Bindings are grouped by leader: the first two share the tree of hold 49, and the old "command"
  // member becomes a second tree led by a tap.
  ASSERT_EQ(trees.size(), 2);
  EXPECT_TRUE(trees.at(1)["leaderKey"]["tap"].isObject());
}

// Calls the decoders directly, so that what they accept is tested without running a command or
// touching a configuration file.
TEST(PayloadTest, ImportAndRestoreClassifyFiles) {
  const QJsonObject rowA = row(uuid("A"), holdLeader(49), {14});
  auto package = [&](const QString& format, int version, const QString& date) {
    return QJsonDocument(QJsonObject{{"format", format}, {"version", version}, {"exportedAt", date},
                                     {"appVersion", "x"}, {"keyBindings", QJsonArray{rowA}}})
        .toJson();
  };
  const QString date = "2025-01-31T09:30:00Z";
  // Version 99 is accepted, so a high number alone is no reason to refuse a package; a wrong
  // format or an unreadable date is.
  EXPECT_EQ(cli::decodeImportPayload(package("name.tirl.Orvane.key-bindings", 99, date)).size(), 1);
  // Turns the exception into its text so that refusals can be compared; "accepted" means that
  // nothing was thrown.
  auto importMessage = [](const QByteArray& bytes) {
    try {
      cli::decodeImportPayload(bytes);
    } catch (const cli::CLIError& error) {
      return error.errorDescription();
    }
    return QStringLiteral("accepted");
  };
  EXPECT_EQ(importMessage(package("name.tirl.Orvane.key-bindings", 1, "yesterday")), "Unsupported import file.");
  EXPECT_EQ(importMessage(package("com.other.key-bindings", 1, date)), "Unsupported import file.");
  EXPECT_EQ(importMessage(""), "Unsupported import file.");
  EXPECT_EQ(importMessage("not json"), "Unsupported import file.");
  EXPECT_EQ(cli::decodeImportPayload("[]").size(), 0);
  // Both equal rows come through: decoding does not remove repeats.
  EXPECT_EQ(cli::decodeImportPayload(legacyDocument({rowA, rowA})).size(), 2);

  auto restoreMessage = [](const QByteArray& bytes) {
    try {
      cli::decodeBackupPayload(bytes);
    } catch (const cli::CLIError& error) {
      return error.errorDescription();
    }
    return QStringLiteral("accepted");
  };
  EXPECT_EQ(restoreMessage(package("name.tirl.Orvane.key-bindings", 1, date)),
            "The selected file is a key bindings package, not a full Orvane backup.");
  // Labelled as a key bindings package but holding a configuration and no keyBindings. It fits
  // neither kind, so it gets the general message instead of the one that names a bindings package.
  const QByteArray mislabelled = QJsonDocument(QJsonObject{{"format", "name.tirl.Orvane.key-bindings"}, {"version", 1},
                                                           {"exportedAt", date}, {"appVersion", "x"},
                                                           {"configuration", QJsonObject{{"commandTrees", QJsonArray{}}}}})
                                     .toJson();
  EXPECT_EQ(restoreMessage(mislabelled), "Unsupported backup file.");
  // A bare configuration is accepted as a backup. It has no package fields, so the app version and
  // the export time are filled in while decoding.
  const cli::BackupPackage wrapped = cli::decodeBackupPayload(legacyDocument({rowA}));
  EXPECT_EQ(wrapped.appVersion, "orvane-cli");
  EXPECT_EQ(wrapped.configuration.commandTrees.size(), 1);
  // qAbs allows 60 seconds either way, since the time is taken while decoding and cannot be
  // matched exactly.
  EXPECT_LE(qAbs(wrapped.exportedAt.secsTo(QDateTime::currentDateTimeUtc())), 60);
}

TEST_F(PackageCommandsTest, BackupAndRestoreKeepUnknownMembers) {
  writeConfig({row(uuid("A"), holdLeader(49), {14})},
              QJsonObject{{"futureSetting", QJsonObject{{"x", 1}}}, {"disabledApplications", QJsonArray{"/a"}}});
  const QJsonObject backup = data({"config", "backup", "--output", file("b.ovbackup")});
  // The outer parentheses stop the macro from splitting the braced list at its commas.
  EXPECT_EQ(backup.value("configuration").toObject(),
            (QJsonObject{{"keyBindingCount", 1}, {"disabledApplicationCount", 1}, {"suggestedDisabledApplicationPathCount", 0}}));
  EXPECT_TRUE(backup.value("exportedAt").toString().endsWith("Z"));
  EXPECT_EQ(QString::fromUtf8(cli({"config", "backup", "--output", file("c.ovbackup")}).out),
            "Created backup at " + file("c.ovbackup") + "\n");

  // Emptied so that whatever is found after the restore, futureSetting included, can only have
  // come from the backup file.
  writeAll(config, QJsonDocument(QJsonObject{{"commandTrees", QJsonArray{}}}).toJson());
  const QByteArray before = readAll(config);
  const QJsonObject preview = data({"config", "restore", file("b.ovbackup"), "--dry-run"});
  EXPECT_EQ(preview.value("status").toString(), "would_restore");
  EXPECT_EQ(preview.value("previousConfiguration")["keyBindingCount"], QJsonValue(0));
  EXPECT_EQ(preview.value("restoredConfiguration")["keyBindingCount"], QJsonValue(1));
  EXPECT_EQ(readAll(config), before);
  EXPECT_EQ(QString::fromUtf8(cli({"config", "restore", file("b.ovbackup"), "--dry-run"}).out),
            "Would restore backup from " + file("b.ovbackup") + "\n");

  const QJsonObject restored = data({"config", "restore", file("b.ovbackup")});
  EXPECT_EQ(restored.value("status").toString(), "restored");
  EXPECT_EQ(document().value("futureSetting").toObject(), (QJsonObject{{"x", 1}}));
  EXPECT_EQ(document().value("bindings").toArray().size(), 1);
  EXPECT_EQ(QString::fromUtf8(cli({"config", "restore"}).err), "Missing backup file path.\n");

  // A file that is not JSON is replaced too; the dry run only says it would be kept.
  writeAll(config, "{ broken");
  const CliRun broken = cli({"config", "restore", file("b.ovbackup"), "--dry-run"});
  EXPECT_EQ(broken.exitCode, 0) << broken.err.constData();
  EXPECT_TRUE(broken.out.contains("would be kept as")) << broken.out.constData();
  EXPECT_EQ(readAll(config), "{ broken");
}

}  // namespace

namespace {

bool isFifo(const QString& path) {
  struct stat st {};
  // lstat looks at the path itself, so a symbolic link put in its place would not pass as a FIFO,
  // as it could with stat. A path that does not exist gives false.
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Renaming a new file over the output would replace a pipe or device node:
// those are written into as they are, other special files are refused.
TEST_F(PackageCommandsTest, OutputsIntoPipesAndDevicesKeepThem) {
  writeConfig({row("A", holdLeader(49), {14})});
  const QString fifo = file("out.fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QStringList& command : {QStringList{"bindings", "export"}, QStringList{"config", "backup"}}) {
    SCOPED_TRACE(command.join(' ').toStdString());
    // A reader is already waiting on the FIFO.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    // With O_NONBLOCK the open returns at once although there is no writer yet; a plain open would
    // wait here for good, as the command starts only afterwards.
    ASSERT_GE(reader, 0);
    // The command ends before anything is read, so its whole output has to fit into the pipe's
    // buffer. The open reader keeps the data there until the loop below.
    const CliRun run = cli(command + QStringList{"--output", fifo, "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    QByteArray received;
    char buffer[4096];
    // With the writer gone, read gives 0 once the pipe is empty, which ends the loop; an error
    // gives -1 and ends it too.
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
    ::close(reader);
    EXPECT_TRUE(isFifo(fifo));
    EXPECT_TRUE(QJsonDocument::fromJson(received).object().value("format").toString().startsWith("name.tirl.Orvane."))
        << received.left(200).constData();
  }

  // Standard output: the package, then the result line.
  const CliRun toStdout = cli({"bindings", "export", "--output", "/dev/stdout"});
  EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err.constData();
  EXPECT_TRUE(toStdout.out.startsWith("{"));
  EXPECT_TRUE(toStdout.out.endsWith("Exported 1 key binding(s) to /dev/stdout\n"));
  // Standard output redirected into a file: written through, not replaced.
  const QString redirected = file("redirected.txt");
  const CliRun intoFile = runCli({"bindings", "export", "--output", "/dev/stdout", "--config", config}, QString(),
                                 std::nullopt, redirected);
  EXPECT_EQ(intoFile.exitCode, 0) << intoFile.err.constData();
  const QByteArray written = readAll(redirected);
  EXPECT_TRUE(written.startsWith("{\n")) << written.left(100).constData();
  // The closing brace is followed directly by the result line: the package has no final newline,
  // and the line lands after it. Written at separate file offsets, one would overwrite the start
  // of the other.
  EXPECT_TRUE(written.endsWith("}Exported 1 key binding(s) to /dev/stdout\n")) << written.right(100).constData();

  // A full device: the write fails and the node stays. (Made in the test folder
  // where the system allows it, so the real /dev/full is never at stake.)
  QString full = file("full");
  // Creating a device node takes a privilege, so an ordinary user gets the system's /dev/full
  // instead. Either way the write is expected to fail for lack of space.
  if (::mknod(QFile::encodeName(full).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0) full = "/dev/full";
  const CliRun onFull = cli({"config", "backup", "--output", full, "--json"});
  EXPECT_EQ(onFull.exitCode, 1);
  EXPECT_EQ(onFull.errJSON()["error"].toObject().value("message").toString(),
            "The file " + full + " could not be written: No space left on device");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(full).constData(), &st), 0);
  // A rename over the path would have left a regular file here.
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  // A folder is no output file.
  QDir().mkpath(file("folder"));
  const CliRun onFolder = cli({"bindings", "export", "--output", file("folder"), "--json"});
  EXPECT_EQ(onFolder.exitCode, 1);
  EXPECT_EQ(onFolder.errJSON()["error"].toObject().value("message").toString(),
            "The file " + file("folder") + " could not be written: It is not a regular file, a pipe or a character device.");
  EXPECT_TRUE(QFileInfo(file("folder")).isDir());
}

}  // namespace
