// What the tool writes must be a file the app and the tool itself read again:
// key sequences within the shared limit, a tree whose size grows with its
// depth (not its square), no write into a file the app would set aside, and
// backups that hold the content behind a symbolic link.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <functional>
#include <sys/stat.h>

#include "CliTestSupport.h"
#include "cli/CLIError.h"
#include "cli/ConfigStore.h"
#include "cli/KeyBindingModel.h"
#include "common/ConfigurationRules.h"

using namespace cli;
using namespace clitest;
namespace rules = common::configurationRules;

namespace {

QString triggerKeys(int count) {
  QStringList keys;
  for (int i = 0; i < count; ++i) keys.append(i % 2 ? "j" : "k");
  return keys.join(',');
}

QJsonArray keyCodes(int count) {
  QJsonArray keys;
  for (int i = 0; i < count; ++i) keys.append(i % 2 ? 38 : 40);
  return keys;
}

// A backup document (a plain configuration) whose one tree is `depth` nodes deep.
QByteArray configurationWithChain(int depth) {
  QJsonObject node{{"id", uuid("n")}, {"key", 40}, {"actions", QJsonArray{}}, {"children", QJsonArray{}}};
  for (int i = 1; i < depth; ++i) {
    node = QJsonObject{{"id", uuid("n")}, {"key", 40}, {"actions", QJsonArray{}}, {"children", QJsonArray{node}}};
  }
  const QJsonObject tree{{"id", uuid("t")}, {"leaderKey", holdLeader(49)}, {"actions", QJsonArray{}},
                         {"children", QJsonArray{node}}};
  return QJsonDocument(QJsonObject{{"schemaVersion", 3}, {"commandTrees", QJsonArray{tree}}}).toJson();
}

class WriteSafetyTest : public ConfigFileTest {
 protected:
  QString addHold(const QString& keys) const {
    return data({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", keys, "--sleep"})
        .value("keyBinding")
        .toObject()
        .value("id")
        .toString();
  }
  // The run failed with `code`, its message holding `text`, and the file is as it was.
  void expectRefused(const QStringList& arguments, const QString& code, const QString& text) const {
    const QByteArray before = readAll(config);
    const CliRun run = cli(arguments + QStringList{"--json"});
    EXPECT_NE(run.exitCode, 0) << arguments.join(' ').toStdString();
    const QJsonObject error = run.errJSON().value("error").toObject();
    EXPECT_EQ(error.value("code").toString(), code) << arguments.join(' ').toStdString() << run.err.constData();
    EXPECT_TRUE(error.value("message").toString().contains(text))
        << arguments.join(' ').toStdString() << ": " << error.value("message").toString().toStdString();
    EXPECT_EQ(readAll(config), before) << arguments.join(' ').toStdString();
  }
};

TEST_F(WriteSafetyTest, SequencesLongerThanTheSharedLimitAreRefusedEverywhere) {
  const QString longest = addHold(triggerKeys(rules::kMaxSequenceLength));
  ASSERT_FALSE(longest.isEmpty());
  const QString tooLong = triggerKeys(rules::kMaxSequenceLength + 1);
  const QString limitText = rules::kSequenceTooLong.chopped(1);  // without its full stop

  expectRefused({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", tooLong,
                 "--sleep"},
                "invalid_shortcut", rules::kSequenceTooLong);
  expectRefused({"bindings", "update", longest, "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys",
                 tooLong},
                "invalid_shortcut", rules::kSequenceTooLong);

  const QString package = dir.filePath("package.json");
  writeAll(package, QJsonDocument(QJsonArray{row(uuid("p"), holdLeader(49), keyCodes(rules::kMaxSequenceLength + 1))})
                        .toJson());
  expectRefused({"bindings", "import", package}, "usage", limitText);

  const QString backup = dir.filePath("deep.json");
  writeAll(backup, configurationWithChain(rules::kMaxSequenceLength + 1));
  expectRefused({"config", "restore", backup}, "usage", limitText);
  writeAll(backup, configurationWithChain(rules::kMaxSequenceLength));
  EXPECT_EQ(cli({"config", "restore", backup}).exitCode, 0);
}

TEST_F(WriteSafetyTest, TheLongestSequenceIsWrittenCompactlyAndReadsBack) {
  addHold(triggerKeys(rules::kMaxSequenceLength));
  // Each line's indentation stops growing: 100 keys nest 200 levels, which
  // indented all the way take about 135 KB.
  const QByteArray written = readAll(config);
  EXPECT_LT(written.size(), 80 * 1024);
  QJsonParseError error;
  QJsonDocument::fromJson(written, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError);
  const QJsonArray rows = data({"bindings", "list"}).value("keyBindings").toArray();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.at(0).toObject().value("shortcut").toString().count(" then "), rules::kMaxSequenceLength);
}

TEST(WriteSafety, TheTreeWriterGrowsLinearlyAndNeverRecurses) {
  // Far past the limit, as a file written by an older version could hold.
  auto encodedSize = [](int keys) {
    FlatRows rows(Rows{row(uuid("a"), holdLeader(49), keyCodes(keys))});
    return rows.buildForest()->encode(1).size();
  };
  const qsizetype shorter = encodedSize(30000);
  const qsizetype longer = encodedSize(60000);
  EXPECT_LT(double(longer) / double(shorter), 2.05);
  EXPECT_LT(longer, 60000 * 1000);

  // Where the indentation stops, the tool's tree writer and the shared writer agree.
  FlatRows deep(Rows{row(uuid("a"), holdLeader(49), keyCodes(rules::kMaxSequenceLength)),
                     row(uuid("b"), holdLeader(49), keyCodes(3))});
  const auto forest = deep.buildForest();
  // {"t": trees} puts the trees at depth 1, after the 9 bytes "{\n  \"t\": ".
  EXPECT_EQ(forest->encode(1), encodeJSON(QJsonObject{{"t", forest->toJSON()}}).mid(9).chopped(2));
  EXPECT_EQ(longestKeySequence(forest->toJSON()), rules::kMaxSequenceLength);
  EXPECT_EQ(flattenCommandTrees(forest->toJSON()), deep.toRows());
}

TEST(WriteSafety, ADocumentThatWouldNotReadBackIsNotWritten) {
  QTemporaryDir dir;
  const QString path = dir.filePath("config.json");
  writeAll(path, "{\"commandTrees\": []}");
  // Nested past what JSON readers accept.
  QJsonArray deep;
  for (int i = 0; i < 1100; ++i) deep = QJsonArray{QJsonValue(deep)};
  AppConfiguration configuration;
  configuration.unknownTopLevelValues.insert("deep", deep);
  EXPECT_THROW(ConfigStore(path).save(configuration), CLIError);
  EXPECT_EQ(readAll(path), QByteArray("{\"commandTrees\": []}"));
}

// A problem deep in the trees names the path to the member at fault, through
// members and elements alike, so that the binding it lies in can be named.
TEST(WriteSafety, ProblemsNameThePathToTheMemberAtFault) {
  const QString id = uuid("e");
  auto document = [&](const QJsonObject& leader, const QJsonValue& key, const QJsonObject& scope,
                      const QJsonObject& action) {
    const QJsonObject good{{"id", uuid("g")}, {"enabled", true}, {"order", 0},
                           {"applicationScope", QJsonObject{{"allBut", QJsonObject{{"paths", QJsonArray{}}}}}},
                           {"action", QJsonObject{{"sleep", QJsonObject{}}}}};
    const QJsonObject entry{{"id", id}, {"enabled", true}, {"order", 1}, {"applicationScope", scope}, {"action", action}};
    const QJsonObject node{{"id", uuid("n")}, {"key", key}, {"actions", QJsonArray{good, entry}}, {"children", QJsonArray{}}};
    const QJsonObject first{{"id", uuid("f")}, {"key", 2}, {"actions", QJsonArray{}}, {"children", QJsonArray{}}};
    const QJsonObject tree{{"id", uuid("t")}, {"leaderKey", leader}, {"actions", QJsonArray{}}, {"children", QJsonArray{first, node}}};
    return QJsonObject{{"schemaVersion", 3}, {"commandTrees", QJsonArray{tree}}};
  };
  const QJsonObject scope{{"allBut", QJsonObject{{"paths", QJsonArray{"/a"}}}}};
  const QJsonObject sleep{{"sleep", QJsonObject{}}};
  const QJsonObject noKeyCode{{"hold", QJsonObject{{"info", QJsonObject{{"keepsTapFunction", true}}}}}};
  struct Case {
    QJsonObject document;
    QString path;
    QString message;
  };
  const Case cases[] = {
      {document(holdLeader(49), 3, QJsonObject{{"allBut", QJsonObject{{"paths", QJsonArray{"/a", 5}}}}}, sleep),
       "commandTrees.0.children.1.actions.1.applicationScope.allBut.paths.1", "is not a text"},
      {document(holdLeader(49), 3, scope, QJsonObject{{"openURL", QJsonObject{}}}),
       "commandTrees.0.children.1.actions.1.action.openURL.url", "is missing"},
      {document(holdLeader(49), "x", scope, sleep), "commandTrees.0.children.1.key", "is not a number"},
      {document(noKeyCode, 3, scope, sleep), "commandTrees.0.leaderKey.hold.info.keyCode", "is missing"},
  };
  for (const Case& c : cases) {
    const auto problem = rules::checkDocument(c.document);
    ASSERT_TRUE(problem) << c.path.toStdString();
    EXPECT_EQ(problem->path, c.path);
    EXPECT_EQ(problem->message, c.message);
    EXPECT_FALSE(isLoadableDocument(c.document)) << c.path.toStdString();
    const QString named = unloadableDocumentProblem(c.document).value_or(QString());
    if (c.path.contains(".actions.")) {
      EXPECT_TRUE(named.contains("(id " + id + ")")) << named.toStdString();
    }
    EXPECT_TRUE(named.contains(c.path.section(".actions.1.", -1) + "\": " + c.message)) << named.toStdString();
  }
}

TEST_F(WriteSafetyTest, ChangesToAFileTheAppWouldRefuseAreRefusedNamingTheBinding) {
  const QString good = addHold("g");
  const QString bad = addHold("b");
  // Hand-edited: the second binding's id is no UUID (in the trees and the rows).
  QByteArray text = readAll(config);
  text.replace(bad.toUtf8(), "not-a-uuid");
  writeAll(config, text);

  const QString package = dir.filePath("package.json");
  writeAll(package, QJsonDocument(QJsonArray{row(uuid("p"), holdLeader(49), {14})}).toJson());
  const QStringList changes[] = {
      {"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "n", "--sleep"},
      {"bindings", "update", good, "--description", "x"},
      {"bindings", "disable", good},
      {"bindings", "enable", good},
      {"bindings", "delete", good},
      {"bindings", "import", package},
  };
  for (const QStringList& change : changes) {
    expectRefused(change, "invalid_config", "not-a-uuid");
    expectRefused(change, "invalid_config", "hold Space then B -> Sleep");
    expectRefused(change, "invalid_config", "is not a UUID");
  }
  // Reading still works, and deleting the culprit gives a file the app loads.
  EXPECT_EQ(data({"bindings", "list"}).value("count").toInt(), 2);
  EXPECT_EQ(data({"bindings", "delete", "not-a-uuid"}).value("status").toString(), "deleted");
  EXPECT_FALSE(rules::checkDocument(QJsonDocument::fromJson(readAll(config)).object()));
  EXPECT_EQ(data({"bindings", "disable", good}).value("status").toString(), "disabled");
}

// A change refused after its automatic backup was made (the file holds a
// binding the app would refuse): the backup is a file of its own, not a second
// name of config.json, so emptying config.json in place leaves it whole.
TEST_F(WriteSafetyTest, ABackupMadeBeforeARefusedChangeIsAFileOfItsOwn) {
  addHold("g");
  const QString bad = addHold("b");
  QDir(dir.filePath("backups")).removeRecursively();  // a backup is due
  QByteArray text = readAll(config);
  text.replace(bad.toUtf8(), "not-a-uuid");
  writeAll(config, text);
  expectRefused({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "n", "--sleep"},
                "invalid_config", "not-a-uuid");

  const QStringList backups = QDir(dir.filePath("backups")).entryList(QDir::Files | QDir::Hidden | QDir::System);
  ASSERT_EQ(backups.size(), 1) << backups.join(", ").toStdString();
  const QString backup = dir.filePath("backups/" + backups.first());
  const auto links = [](const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_nlink : 0;
  };
  EXPECT_EQ(links(backup), 1u);
  EXPECT_EQ(links(config), 1u);
  EXPECT_EQ(readAll(backup), text);
  writeAll(config, "");
  EXPECT_EQ(readAll(backup), text) << "emptying config.json emptied its backup";
}

// A hand-made id of 40,000 characters is repeated as its start only.
TEST_F(WriteSafetyTest, AnOverlongIdOfTheBindingAtFaultIsRepeatedAsItsStartOnly) {
  addHold("g");
  const QString bad = addHold("b");
  QByteArray text = readAll(config);
  text.replace(bad.toUtf8(), QByteArray(40000, 'q'));
  writeAll(config, text);

  const QStringList add{"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "n",
                        "--sleep"};
  expectRefused(add, "invalid_config", "(id " + QString(40, QLatin1Char('q')));
  expectRefused(add, "invalid_config", QStringLiteral("q\u2026)"));
  EXPECT_LT(cli(add + QStringList{"--json"}).err.size(), 1000);
}

// The tool writes trees rebuilt from the rows: fresh node ids, orders
// numbered again, a leader for every tree. A file the app refuses must not
// come out of a change mended (nor with bindings dropped): the change is
// refused, naming the binding and the reason, and the file is left as it was.
TEST_F(WriteSafetyTest, FilesTheAppRefusesAreNotRewrittenByAChange) {
  const auto edited = [](QJsonObject document, const std::function<void(QJsonObject& tree)>& edit) {
    QJsonArray trees = document.value("commandTrees").toArray();
    QJsonObject tree = trees.at(0).toObject();
    edit(tree);
    trees.replace(0, tree);
    document.insert("commandTrees", trees);
    return document;
  };
  // The node of "bad" (the tree's second child) with `member` set to `value`.
  const auto badNode = [&](const QString& member, const QJsonValue& value) {
    return edited(configurationDocument(), [&](QJsonObject& tree) {
      QJsonArray children = tree.value("children").toArray();
      QJsonObject node = children.at(1).toObject();
      node.insert(member, value);
      children.replace(1, node);
      tree.insert("children", children);
    });
  };
  QJsonObject badEntry = treeEntry(uuid("bad"), 1);
  badEntry.insert("order", "first");
  // "bad" alone in a second tree, which has no leader.
  QJsonObject leaderless = edited(configurationDocument(), [](QJsonObject& tree) {
    QJsonArray children = tree.value("children").toArray();
    children.removeAt(1);
    tree.insert("children", children);
  });
  QJsonArray trees = leaderless.value("commandTrees").toArray();
  trees.append(QJsonObject{{"id", uuid("second")},
                           {"actions", QJsonArray{}},
                           {"children", QJsonArray{treeNode(uuid("b"), 11, QJsonArray{treeEntry(uuid("bad"), 1)})}}});
  leaderless.insert("commandTrees", trees);

  struct Case {
    const char* what;
    QJsonObject document;
    QString reason;
  };
  const Case cases[] = {
      {"a sequence of 101 keys", configurationDocument(rules::kMaxSequenceLength + 1), rules::kSequenceTooLong.chopped(1)},
      {"a tree node id \"nope\"", badNode("id", "nope"), "\"commandTrees.0.children.1.id\": is not a UUID"},
      {"a tree without leaderKey", leaderless, "\"commandTrees.1.leaderKey\": is missing"},
      {"an order \"first\"", badNode("actions", QJsonArray{badEntry}), "\"order\": is not a number"},
  };
  const QString package = dir.filePath("package.json");
  writeAll(package, QJsonDocument(QJsonArray{row(uuid("p"), holdLeader(49), {14})}).toJson());
  const QStringList add{"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "h", "--sleep"};
  const QStringList changes[] = {
      add,
      add + QStringList{"--dry-run"},
      {"bindings", "update", uuid("good"), "--description", "x"},
      {"bindings", "disable", uuid("good")},
      {"bindings", "delete", uuid("good")},
      {"bindings", "import", package},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeAll(config, QJsonDocument(c.document).toJson());
    for (const QStringList& change : changes) {
      expectRefused(change, "invalid_config", c.reason);
      expectRefused(change, "invalid_config", "(id " + uuid("bad") + ")");
    }
    // Reading still works.
    EXPECT_EQ(data({"bindings", "list"}).value("count").toInt(), 2);
    // Deleting the binding at fault leaves a file the app loads.
    EXPECT_EQ(data({"bindings", "delete", uuid("bad")}).value("status").toString(), "deleted");
    EXPECT_FALSE(rules::checkDocument(QJsonDocument::fromJson(readAll(config)).object()));
    EXPECT_EQ(data(add).value("status").toString(), "added");
  }
}

TEST_F(WriteSafetyTest, ThroughASymbolicLinkTheTargetIsWrittenAndBackupsHoldItsContent) {
  const QString target = dir.filePath("dotfiles/orvane.json");
  addHold("g");
  ASSERT_TRUE(QDir().mkpath(dir.filePath("dotfiles")));
  ASSERT_TRUE(QFile::rename(config, target));
  ASSERT_TRUE(QFile::link("dotfiles/orvane.json", config));
  const QByteArray before = readAll(target);
  // No backup of the first save: the next save makes one.
  QDir(dir.filePath("backups")).removeRecursively();

  addHold("k");
  EXPECT_TRUE(QFileInfo(config).isSymLink()) << "the link was replaced by a file";
  EXPECT_NE(readAll(target), before);
  const QStringList backups = QDir(dir.filePath("backups")).entryList(QDir::Files | QDir::System);
  ASSERT_EQ(backups.size(), 1);
  const QString backup = dir.filePath("backups/" + backups.first());
  EXPECT_FALSE(QFileInfo(backup).isSymLink());
  EXPECT_EQ(readAll(backup), before);

  EXPECT_EQ(data({"config", "restore", backup}).value("status").toString(), "restored");
  EXPECT_TRUE(QFileInfo(config).isSymLink());
  EXPECT_EQ(data({"bindings", "list"}).value("count").toInt(), 1);

  // The file behind the link no configuration: a restore keeps its text
  // beside config.json as a file of its own and writes through the link.
  writeAll(target, "not JSON");
  const QJsonObject restored = data({"config", "restore", backup});
  const QString kept = restored.value("keptUnreadableFile").toString();
  EXPECT_TRUE(QFileInfo(config).isSymLink()) << "the link was replaced by a file";
  EXPECT_FALSE(QFileInfo(kept).isSymLink());
  EXPECT_EQ(readAll(kept), "not JSON");
  EXPECT_TRUE(QJsonDocument::fromJson(readAll(target)).isObject()) << readAll(target).left(200).constData();
  EXPECT_EQ(data({"bindings", "list"}).value("count").toInt(), 1);
}


// A dotfiles repository: the data folder a link into it, config.json a
// relative link that climbs out of it. Every change lands in the file `cat`
// finds through the same path, the lock and backups with it, and no file
// that the links' text seems to name is touched; an export through such a
// link writes the file the system opens there.
TEST(WriteSafety, LinksInALinkedDataFolderAreFollowedAsTheSystemFollowsThem) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString home = QFileInfo(dir.path()).canonicalFilePath() + "/home";
  ASSERT_TRUE(QDir().mkpath(home + "/.local/share") && QDir().mkpath(home + "/dotfiles/orvane"));
  ASSERT_TRUE(QFile::link(home + "/dotfiles/orvane", home + "/.local/share/Orvane"));
  ASSERT_TRUE(QFile::link("../orv.json", home + "/dotfiles/orvane/config.json"));
  ASSERT_TRUE(QFile::link("../export.json", home + "/dotfiles/orvane/export.json"));
  writeAll(home + "/.local/share/export.json", "another program's file");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home);
  env.remove("XDG_DATA_HOME");
  const auto add = [&](const QString& key, const QStringList& more) {
    const CliRun run = runCli(QStringList{"bindings", "add", "--leader-kind", "hold", "--leader-key", "space",
                                          "--trigger-keys", key, "--run-shell-command", "echo " + key} + more,
                              home, env);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.out.startsWith("Added")) << run.out.constData();
  };
  add("a", {"--config", home + "/dotfiles/orv.json"});
  add("b", {});
  add("c", {"--config", "~/.local/share/Orvane/../orv.json"});
  const CliRun list = runCli({"bindings", "list", "--json"}, home, env);
  EXPECT_EQ(list.outJSON().value("data").toObject().value("count").toInt(), 3) << list.out.constData();
  EXPECT_EQ(QJsonDocument::fromJson(readAll(home + "/dotfiles/orv.json")).object().value("bindings").toArray().size(), 3);
  EXPECT_FALSE(QFileInfo::exists(home + "/.local/share/orv.json")) << "a stray file";
  EXPECT_TRUE(QFileInfo(home + "/dotfiles/orvane/config.json").isSymLink());
  EXPECT_TRUE(QDir(home + "/.local/share").entryList({"*.lock", "*.tmp-*"}, QDir::AllEntries | QDir::System).isEmpty());

  const CliRun exported = runCli({"bindings", "export", "--output", "~/.local/share/Orvane/export.json"}, home, env);
  EXPECT_EQ(exported.exitCode, 0) << exported.err.constData();
  EXPECT_EQ(readAll(home + "/.local/share/export.json"), "another program's file");
  EXPECT_TRUE(QJsonDocument::fromJson(readAll(home + "/dotfiles/export.json")).isObject());
}
}  // namespace

namespace {

// A link made before the file it names (dotfiles not cloned yet, or a file
// left for Orvane to make) is a missing file: commands read the empty
// configuration, and the first change makes the file the link names and
// keeps the link. Where that file cannot be made, the change says so and
// names it, and the link stays; a link that cannot be followed at all (a
// loop) is still reported as unreadable.
TEST_F(WriteSafetyTest, ALinkToAFileNotThereYetIsAMissingFile) {
  const QString target = dir.filePath("dotfiles/orvane.json");
  ASSERT_TRUE(QFile::link("dotfiles/orvane.json", config));

  EXPECT_EQ(data({"bindings", "list"}).value("count").toInt(), 0);
  const CliRun notMade = cli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys",
                              "g", "--sleep"});
  EXPECT_EQ(notMade.exitCode, 1);
  EXPECT_TRUE(notMade.err.contains(QFile::encodeName(target)) && notMade.err.contains("does not exist"))
      << notMade.err.constData();
  EXPECT_TRUE(QFileInfo(config).isSymLink()) << "the link was replaced";
  EXPECT_TRUE(QDir(dir.path()).entryList({"config.json.damaged-*"}, QDir::AllEntries | QDir::System).isEmpty());

  ASSERT_TRUE(QDir().mkpath(dir.filePath("dotfiles")));
  EXPECT_EQ(data({"bindings", "list"}).value("count").toInt(), 0);
  addHold("g");
  EXPECT_TRUE(QFileInfo(config).isSymLink()) << "the link was replaced";
  EXPECT_TRUE(QJsonDocument::fromJson(readAll(target)).isObject()) << readAll(target).constData();
  EXPECT_EQ(data({"bindings", "list"}).value("count").toInt(), 1);

  ASSERT_TRUE(QFile::remove(config));
  ASSERT_TRUE(QFile::link("config.json", config));
  const CliRun loop = cli({"bindings", "list"});
  EXPECT_EQ(loop.exitCode, 1);
  EXPECT_TRUE(loop.err.contains("could not be read")) << loop.err.constData();
}

}  // namespace
