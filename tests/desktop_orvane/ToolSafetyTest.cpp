// orvane-cli beside the running app, through the shipped programs: the tool
// never writes a file the app would set aside, both read a member name that
// begins with U+FEFF as a name of its own, and a configuration that is a
// symbolic link stays one, with backups of their own that restore its content
// and a damaged file behind it kept aside.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include "desktop/OrvaneApp.h"
#include "support/BuildPaths.h"

namespace {

using namespace orvanetest;

class ToolSafety : public OrvaneAppTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OrvaneAppTest::SetUp());
    ASSERT_TRUE(target.start(home.path())) << "the target application did not take the focus";
  }

  void startApp() {
    ASSERT_NO_FATAL_FAILURE(OrvaneAppTest::startApp());
    ASSERT_TRUE(target.activate());
  }

  struct ToolRun {
    int exitCode = -1;
    QString error;
  };
  // Runs orvane-cli, which may fail.
  ToolRun tool(const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(testsupport::builtProgram("orvane-cli"), arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
  }

  QString idOf(const QString& shortcut) {
    const QJsonArray rows = QJsonDocument::fromJson(cli({"bindings", "list", "--json"}))
                                .object().value("data").toObject().value("keyBindings").toArray();
    for (const auto& row : rows) {
      if (row.toObject().value("shortcut").toString() == shortcut) return row.toObject().value("id").toString();
    }
    return {};
  }

  // Holds Space and types `keys` into the target; true once the binding's
  // shell command wrote its line to `marker`.
  bool sequenceRuns(const QString& keys, const QString& marker) {
    const int before = lineCount(marker);
    if (!target.activate()) return false;
    holdSpaceAndType(keys);
    return waitFor([&] { return lineCount(marker) == before + 1; });
  }

  QString dataFolder() const { return QFileInfo(configPath()).path(); }

  static QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  TargetApp target;
};

TEST_F(ToolSafety, AChangeToAFileTheAppWouldRefuseIsRefusedAndTheAppKeepsLoadingIt) {
  const QString g = home.filePath("g.txt");
  const QString k = home.filePath("k.txt");
  addShellBinding("g", g);
  addShellBinding("b", home.filePath("b.txt"));
  const QString bad = idOf("hold Space then B");
  ASSERT_FALSE(bad.isEmpty());
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_TRUE(sequenceRuns("g", g));

  // A hand edit leaves a binding the app's loader refuses.
  QFile file(configPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray text = file.readAll();
  file.close();
  text.replace(bad.toUtf8(), "not-a-uuid");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
  file.close();
  // The refused change is the one that makes the automatic backup.
  QDir(dataFolder() + "/backups").removeRecursively();

  const QStringList addK{"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "k",
                         "--run-shell-command", QStringLiteral("echo ran >> '%1'").arg(k)};
  for (const QStringList& change : {addK, QStringList{"bindings", "disable", idOf("hold Space then G")}}) {
    const ToolRun refused = tool(change);
    EXPECT_NE(refused.exitCode, 0) << change.join(' ').toStdString() << " answered success";
    EXPECT_TRUE(refused.error.contains("not-a-uuid") && refused.error.contains("is not a UUID"))
        << refused.error.toStdString();
  }
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), text) << "a refused change was written";
  file.close();
  EXPECT_TRUE(sequenceRuns("g", g)) << "the app lost its bindings";
  // Its backup is a file of its own: an edit of config.json in place (an
  // editor, "> config.json") would otherwise change the backup too.
  const QStringList backups = QDir(dataFolder() + "/backups").entryList(QDir::Files | QDir::Hidden | QDir::System);
  ASSERT_EQ(backups.size(), 1) << backups.join(", ").toStdString();
  const QString backup = dataFolder() + "/backups/" + backups.first();
  EXPECT_EQ(readFile(backup), text);
  struct stat backupFile {}, configFile {};
  ASSERT_EQ(::stat(QFile::encodeName(backup).constData(), &backupFile), 0);
  ASSERT_EQ(::stat(QFile::encodeName(configPath()).constData(), &configFile), 0);
  EXPECT_NE(backupFile.st_ino, configFile.st_ino) << "the backup is a second name of config.json";
  EXPECT_EQ(backupFile.st_nlink, 1u);

  // Deleting the culprit makes the file sound again: the app loads it, with
  // the binding added afterwards, and sets nothing aside.
  cli({"bindings", "delete", "not-a-uuid"});
  cli(addK);
  EXPECT_TRUE(sequenceRuns("k", k)) << "the app did not load the repaired file";
  EXPECT_TRUE(sequenceRuns("g", g));
  EXPECT_TRUE(QDir(dataFolder()).entryList({"config.json.damaged-*"}, QDir::Files).isEmpty())
      << "the app set the file aside";
}

// A hand edit leaves a tree with its "children" and, after them, a member
// named "\ufeffchildren" holding fewer bindings: that is another name, which
// neither program reads as the tree's children, so the app keeps the
// bindings of "children" and the tool's change keeps every one of them.
TEST_F(ToolSafety, ANameThatBeginsWithAByteOrderMarkIsANameOfItsOwn) {
  const QString g = home.filePath("g.txt");
  const QString k = home.filePath("k.txt");
  const QString m = home.filePath("m.txt");
  addShellBinding("g", g);
  QJsonObject document = QJsonDocument::fromJson(readFile(configPath())).object();
  const QJsonArray onlyG = document.value("commandTrees").toArray().at(0).toObject().value("children").toArray();
  addShellBinding("k", k);
  document = QJsonDocument::fromJson(readFile(configPath())).object();
  const QJsonObject tree = document.value("commandTrees").toArray().at(0).toObject();
  ASSERT_EQ(tree.value("children").toArray().size(), 2);
  QByteArray treeText = QJsonDocument(tree).toJson(QJsonDocument::Compact);
  treeText.chop(1);  // its closing brace
  treeText += ",\"\xEF\xBB\xBF" "children\":" + QJsonDocument(onlyG).toJson(QJsonDocument::Compact) + "}";
  document.insert("commandTrees", QJsonArray{"the trees"});
  QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Compact);
  text.replace("[\"the trees\"]", "[" + treeText + "]");
  writeFile(configPath(), text);

  ASSERT_NO_FATAL_FAILURE(startApp());
  EXPECT_TRUE(sequenceRuns("k", k)) << "the app read the member after the byte order mark as the children";
  addShellBinding("m", m);
  EXPECT_TRUE(sequenceRuns("m", m)) << "the app did not load the tool's change";
  EXPECT_TRUE(sequenceRuns("k", k)) << "the tool's change dropped a binding the app was using";
  EXPECT_TRUE(sequenceRuns("g", g));
}

TEST_F(ToolSafety, ASymbolicLinkStaysALinkAndItsBackupRestoresTheContent) {
  const QString g = home.filePath("g.txt");
  const QString k = home.filePath("k.txt");
  const QString m = home.filePath("m.txt");
  addShellBinding("g", g);
  // The configuration kept elsewhere (a dotfiles folder), named by a link.
  const QString kept = home.filePath("dotfiles/orvane.json");
  ASSERT_TRUE(QDir().mkpath(home.filePath("dotfiles")));
  ASSERT_TRUE(QFile::rename(configPath(), kept));
  ASSERT_TRUE(QFile::link(kept, configPath()));

  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_TRUE(sequenceRuns("g", g));
  // The tool's change is the one that makes the backup.
  QDir(dataFolder() + "/backups").removeRecursively();
  QFile keptFile(kept);
  ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
  const QByteArray before = keptFile.readAll();
  keptFile.close();
  addShellBinding("k", k);
  ASSERT_TRUE(sequenceRuns("k", k)) << "the app did not read the change through the link";
  EXPECT_TRUE(QFileInfo(configPath()).isSymLink()) << "the link was replaced by a file";

  const QStringList backups = QDir(dataFolder() + "/backups").entryList({"*.json"}, QDir::Files | QDir::System);
  ASSERT_EQ(backups.size(), 1) << backups.join(", ").toStdString();
  const QString backup = dataFolder() + "/backups/" + backups.first();
  EXPECT_FALSE(QFileInfo(backup).isSymLink()) << "the backup is a link to the live file";
  QFile backupFile(backup);
  ASSERT_TRUE(backupFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(backupFile.readAll(), before) << "the backup does not hold the file as it was";
  backupFile.close();

  // Restored, the file behind the link is the one before "k" was added.
  cli({"config", "restore", backup});
  EXPECT_TRUE(QFileInfo(configPath()).isSymLink());
  addShellBinding("m", m);
  ASSERT_TRUE(sequenceRuns("m", m)) << "the app did not read the restored file";
  holdSpaceAndType("k");
  ASSERT_TRUE(sequenceRuns("m", m));
  EXPECT_EQ(lineCount(k), 1) << "the binding added after the backup survived the restore";
  EXPECT_TRUE(sequenceRuns("g", g));
}

// config.json a link to a dotfiles file that a slip left as no JSON: the app
// starts on the newest backup and writes it into the dotfiles file, keeping
// the damaged text beside config.json in a file of its own. The link stays,
// and the tool's next change goes through it too.
TEST_F(ToolSafety, ADamagedFileBehindALinkIsKeptAsideAndTheLinkStays) {
  const QString g = home.filePath("g.txt");
  const QString m = home.filePath("m.txt");
  addShellBinding("g", g);
  addShellBinding("k", home.filePath("k.txt"));  // backs up the file with "g" alone
  const QString kept = home.filePath("dotfiles/orvane.json");
  ASSERT_TRUE(QDir().mkpath(home.filePath("dotfiles")));
  ASSERT_TRUE(QFile::rename(configPath(), kept));
  ASSERT_TRUE(QFile::link(kept, configPath()));
  ASSERT_NO_FATAL_FAILURE(writeFile(kept, "not JSON"));

  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_TRUE(waitFor([&] { return QJsonDocument::fromJson(readFile(kept)).isObject(); }))
      << "the dotfiles file was not written: " << readFile(kept).left(200).constData();
  EXPECT_TRUE(QFileInfo(configPath()).isSymLink()) << "the link was replaced by a file";
  const QStringList damaged =
      QDir(dataFolder()).entryList({"config.json.damaged-*"}, QDir::Files | QDir::Hidden | QDir::System);
  ASSERT_EQ(damaged.size(), 1) << damaged.join(", ").toStdString();
  EXPECT_FALSE(QFileInfo(dataFolder() + "/" + damaged.first()).isSymLink()) << "the link was set aside";
  EXPECT_EQ(readFile(dataFolder() + "/" + damaged.first()), "not JSON");
  EXPECT_TRUE(sequenceRuns("g", g)) << "the app did not start on the backup";

  addShellBinding("m", m);
  EXPECT_TRUE(sequenceRuns("m", m)) << "the app did not read the tool's change through the link";
  EXPECT_TRUE(QFileInfo(configPath()).isSymLink());
}

// Through the MCP server beside the running app: a path given as another JSON
// type is refused instead of sending the deletion to the app's own file, and a
// dry-run import reports the total as it stands; the app keeps every binding.
TEST_F(ToolSafety, AMistypedMCPPathAndADryRunImportLeaveTheAppsBindings) {
  const QString g = home.filePath("g.txt");
  addShellBinding("g", g);
  const QString id = idOf("hold Space then G");
  ASSERT_FALSE(id.isEmpty());
  const QString other = home.filePath("other.json");
  ASSERT_TRUE(QFile::copy(configPath(), other));
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_TRUE(sequenceRuns("g", g));

  QProcess server;
  server.setProcessEnvironment(env);
  server.start(testsupport::builtProgram("orvane-cli"), {"mcp"});
  ASSERT_TRUE(server.waitForStarted(30000));
  const QJsonObject call{
      {"jsonrpc", "2.0"},
      {"id", 1},
      {"method", "tools/call"},
      {"params", QJsonObject{{"name", "delete_key_binding"},
                             {"arguments", QJsonObject{{"id", id}, {"configPath", QJsonArray{other}}}}}}};
  server.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + "\n");
  server.closeWriteChannel();
  ASSERT_TRUE(server.waitForFinished(30000));
  const QJsonObject result = QJsonDocument::fromJson(server.readAllStandardOutput()).object().value("result").toObject();
  EXPECT_EQ(result.value("isError"), QJsonValue(true));
  EXPECT_EQ(result.value("structuredContent").toObject().value("error").toObject().value("code").toString(),
            "invalid_value");
  EXPECT_FALSE(idOf("hold Space then G").isEmpty()) << "the binding was deleted from the app's file";
  EXPECT_TRUE(sequenceRuns("g", g)) << "the app lost the binding";

  const QString package = home.filePath("g.ovbindings");
  cli({"bindings", "export", "--output", package});
  cli({"bindings", "delete", id});
  EXPECT_EQ(QString::fromUtf8(cli({"bindings", "import", package, "--dry-run"})),
            "Imported 1 key binding(s). Current total: 0.\n");
  EXPECT_EQ(QString::fromUtf8(cli({"bindings", "import", package})).section('\n', 0, 0),
            "Imported 1 key binding(s). Current total: 1.");
  EXPECT_TRUE(sequenceRuns("g", g)) << "the app did not read the import";
}

}  // namespace
