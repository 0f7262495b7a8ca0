// The configuration document, the store and its automatic backups.
#include <gtest/gtest.h>
#include "cli/ConfigChangeLock.h"
#include "cli/KeyBindingPackage.h"
#include "support/AppendOnlyFile.h"
#include "support/FileModes.h"

#include <QDateTime>
#include <functional>
#include <QFileInfo>
#include <unistd.h>

#include "CliTestSupport.h"
#include "cli/CLIError.h"
#include "cli/ConfigStore.h"
#include "cli/KeyBindingModel.h"
#include "common/Clock.h"
#include "common/Hashing.h"
#include "common/JSONTree.h"
#include "common/JSONWriter.h"
#include "cli/Summaries.h"

using namespace cli;
using namespace clitest;

namespace {

// Tests the configuration store inside the test process: reading both document forms, saving, and
// the automatic backups kept in a backups folder beside the file. A change normally runs
// prepareForChange, load and save in that order on one store, and many tests step in between those
// calls or inside the save to alter the files. Time comes from a manual clock, so the backup
// interval is crossed without waiting. The listing test compares the flat reader with the ordinary
// load, which serves as the reference. The last test covers the package format used for exchanging
// key bindings.
class ConfigStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const QString& name = "config.json") const { return dir.filePath(name); }
  // Sorted by name, and the names begin with a time stamp, so first() is the oldest backup and
  // last() the newest. The list is empty while the folder does not exist.
  QStringList backups() const {
    return QDir(dir.filePath("backups")).entryList(QDir::Files, QDir::Name);
  }
  // A document whose content depends on `n`, so that each save changes the file.
  static AppConfiguration document(int n) {
    // document(1) lists "/app/1" and document(2) "/app/2", so two saves differ in bytes and
    // therefore in the hash that the backup rules compare.
    AppConfiguration configuration;
    configuration.disabledApplications = {QStringLiteral("/app/%1").arg(n)};
    return configuration;
  }
  QTemporaryDir dir;
};

TEST_F(ConfigStoreTest, UnknownMembersSurviveAndLegacyRowsBecomeTrees) {
  const QJsonObject extra{{"futureSetting", QJsonObject{{"list", QJsonArray{1, 2.5, QJsonValue()}}}}};
  writeAll(path(), legacyDocument(QJsonArray{row("A", holdLeader(49), {14})}, extra));
  ConfigStore store(path());
  AppConfiguration configuration = store.load();
  // Loading keeps the version found in the file, while saving writes 3, as the check on the
  // written document shows.
  EXPECT_EQ(configuration.schemaVersion, 1);
  ASSERT_EQ(configuration.commandTrees.size(), 1);
  store.save(configuration);
  const QJsonObject written = QJsonDocument::fromJson(readAll(path())).object();
  EXPECT_EQ(written.value("futureSetting").toObject(), extra.value("futureSetting").toObject());
  EXPECT_EQ(written.value("schemaVersion"), QJsonValue(3));
  // A save writes both forms: the trees, and flat rows derived from them.
  EXPECT_EQ(written.value("bindings").toArray().size(), 1);
  EXPECT_EQ(written.value("commandTrees").toArray().size(), 1);
  // Looks at the raw text, since parsing would hide a changed number format: 1 stays a whole
  // number, 2.5 and null are kept, and the indentation is two spaces a level.
  EXPECT_TRUE(readAll(path()).contains("\"list\": [\n      1,\n      2.5,\n      null\n"));

  // "commandTrees" present: the legacy rows are not read; null trees take the legacy path.
  writeAll(path(), QJsonDocument(QJsonObject{{"commandTrees", QJsonArray{}},
                                             {"bindings", QJsonArray{row("A", holdLeader(49), {14})}}})
                       .toJson());
  // An empty array counts as present, so the row beside it is not turned into a tree. Null, tested
  // next, counts as absent and gives one tree.
  EXPECT_TRUE(store.load().commandTrees.isEmpty());
  writeAll(path(), QJsonDocument(QJsonObject{{"commandTrees", QJsonValue()},
                                             {"bindings", QJsonArray{row("A", holdLeader(49), {14})}}})
                       .toJson());
  EXPECT_EQ(store.load().commandTrees.size(), 1);
}

TEST_F(ConfigStoreTest, DocumentsWithTreesAndRowsReadTheTrees) {
  // The derived rows are skipped while reading; every other member is read
  // whatever its position, spacing or escapes.
  const QByteArray texts[] = {
      "{\"bindings\": [{\"x\": \"]}\\\\\\\"\"}], \"commandTrees\": [{\"id\": \"t\"}], \"z\": \"a,b\"}",
      "{\"commandTrees\":[{\"id\":\"t\"}],\"bindings\":[[[]]],\"z\":\"a,b\"}",
      "\n{ \"z\" : \"a,b\" ,\n \"commandTrees\" : [ {\"id\": \"t\"} ] , \"bindings\" : 5 }\n",
  };
  ConfigStore store(path());
  // In the first text the skipped rows hold a string with "]}" followed by an escaped backslash
  // and an escaped quote. Skipping by counting brackets alone, or ending the string at that quote,
  // would lose the place and miss the trees after it.
  for (const QByteArray& text : texts) {
    writeAll(path(), text);
    const AppConfiguration configuration = store.load();
    EXPECT_EQ(configuration.commandTrees, (QJsonArray{QJsonObject{{"id", "t"}}})) << text.constData();
    EXPECT_EQ(configuration.unknownTopLevelValues.value("z"), QJsonValue("a,b"));
  }
  // Trees are read apart at their first-level nodes: whatever their shape,
  // the result is that of reading the document whole.
  const QByteArray trees[] = {
      R"({"id": "t", "children": [{"key": 1, "children": [{"key": 2}]}, {"key": 3}], "actions": [{"order": 0}]})",
      R"({"children": [{"x": "]}, [\"{"}, {"y": "}"}], "id": "t"})",
      R"({"children": [{"a": 1}], "children": [{"b": 2}]})",
      R"({"children": [5, "x", null, [1]]})",
      R"({"children": []})",
      R"({"children": 7})",
      R"([1, {"children": [{}]}])",
      R"("tree")",
  };
  // A second, plain tree follows each one under test, so a reader that stops too early or too late
  // in the first also gets the second wrong. Qt's parse of the full text is the reference, which
  // settles cases such as "children" given twice.
  for (const QByteArray& tree : trees) {
    const QByteArray text = "{\"bindings\": [], \"commandTrees\": [" + tree + ", {\"children\": [{\"k\": 1}]}]}";
    writeAll(path(), text);
    EXPECT_EQ(store.load().commandTrees, QJsonDocument::fromJson(text).object().value("commandTrees").toArray())
        << text.constData();
  }
  // A trailing comma, a wrong closing bracket and a misspelt literal, each inside a node: reading
  // trees in pieces must not let through what a parse of the whole would refuse.
  for (const QByteArray& broken : {QByteArray(R"({"commandTrees": [{"children": [{"a": 1},]}]})"),
                                   QByteArray(R"({"commandTrees": [{"children": [{"a": 1}}]})"),
                                   QByteArray(R"({"commandTrees": [{"children": [{"a": tru}]}]})")}) {
    writeAll(path(), broken);
    EXPECT_THROW(store.load(), CLIError) << broken.constData();
  }

  // Legacy rows are still read when the trees are null.
  writeAll(path(), "{\"commandTrees\": null, \"bindings\": []}");
  EXPECT_TRUE(store.load().commandTrees.isEmpty());
  // The rows are skipped because trees are present, but they still have to be well formed: "[1,
  // 2}" makes the load fail.
  writeAll(path(), "{\"commandTrees\": [], \"bindings\": [1, 2}");
  EXPECT_THROW(store.load(), CLIError);
}

// Listing reads the trees with the flat reader; whatever it reads must be the
// rows of the whole read, and whatever it leaves must fail with the same words.
TEST_F(ConfigStoreTest, RowsReadForListingAreTheRowsOfTheWholeRead) {
  // Kept as raw text, not as a QJsonObject, so that spacing, escapes, repeated names and number
  // spellings reach the readers exactly as written.
  const QByteArray leader = R"({"hold": {"info": {"keepsTapFunction": true, "keyCode": 49}}})";
  // Builds one action entry as text. The id is pasted in without escaping, which the control
  // character and lone surrogate cases depend on.
  auto entry = [](const char* id, int order, const QByteArray& action = R"({"sleep": {}})") {
    return QByteArray(R"({"id": ")") + id + R"(", "enabled": true, "order": )" + QByteArray::number(order) +
           R"(, "applicationScope": {"allBut": {"paths": []}}, "action": )" + action + "}";
  };
  struct Case {
    const char* name;
    QByteArray trees;  // the value of "commandTrees"
    bool flat;         // read without Qt's parser
  };
  // False marks two kinds of input: documents the flat reader leaves to the ordinary load, and
  // documents both refuse. 9007199254740993 is 2^53 + 1, which a double cannot hold exactly.
  const Case cases[] = {
      {"no trees", "[]", true},
      {"empty arrays", R"([{"id": "t", "leaderKey": )" + leader + R"(, "actions": [], "children": []}])", true},
      {"nested groups, orders out of turn, the tree's own actions",
       R"([{"id": "t", "leaderKey": )" + leader + R"(, "actions": [)" + entry("R", 4) + R"(], "children": [
           {"id": "n1", "key": 14, "actions": [)" + entry("A", 3) + R"(], "children": [
             {"id": "n2", "key": 2, "actions": [)" + entry("B", 0) + "," + entry("C", 2) + R"(], "children": [
               {"id": "n3", "key": 5, "actions": [)" + entry("D", 1) + R"(], "children": []}]}]},
           {"id": "n4", "key": 3.0, "actions": [)" + entry("E", 5) + R"(], "children": []}]}])",
       true},
      {"equal and missing orders", R"([{"leaderKey": )" + leader + R"(, "children": [
           {"key": 9, "actions": [)" + entry("F", 1) + R"(, {"id": "G", "action": {"sleep": {}}}]},
           {"key": 1, "actions": [)" + entry("H", 1) + R"(]}]}])",
       true},
      {"unicode and escapes",
       R"([{"leaderKey": {"tap": {"info": {"hotKey": {"combo": {"info": {"keyCode": 40, "modifiersCode": 256}}}}}},
           "children": [{"key": 0, "actions": [)" +
           entry("\\u00c9t\\u00e9-\xf0\x9f\x98\x80", 0,
                 R"({"notification": {"title": "Gr\u00fc\u00dfe \"q\" \\ \/ \n\t \ud83d\ude00 )"
                 "\xe6\x97\xa5\xe6\x9c\xac\"}, \"actionDescription\": \"\\u00e9\"}") +
           R"(]}], "\u00fcnknown": "x"}])",
       true},
      {"every kind of action", R"([{"leaderKey": )" + leader + R"(, "children": [{"key": 6, "actions": [)" +
           entry("K1", 0, R"({"openURL": {"url": "https://e.org/\u00e9"}, "actionDescription": "d"})") + "," +
           entry("K2", 1, R"({"simulateKeystroke": {"keystroke": {"mainKeyCode": 12, "cmd": true, "shift": true, "option": false}}})") + "," +
           entry("K3", 2, R"({"menuCommand": {"info": {"menuTitle": "File->Save"}}})") + "," +
           entry("K4", 3, R"({"focusBrowserTab": {"info": {"matchValue": "mail"}}})") + "," +
           entry("K5", 4, R"({"openApp": {"path": "/usr/share/applications/x.desktop"}})") + "," +
           entry("K6", 5, R"({"notificationWithClick": {"info": {"title": "T"}}})") + "," +
           entry("K7", 6, R"({"description": "d", "zKind": {}, "Ärger": {}, "mKind": 1})") + "," +
           entry("K8", 7, R"({"openURL": {"url": 5}})") + "," +
           entry("K9", 8, R"({"openFinder": null, "sleep": {}})") + "," +
           entry("K10", 9, R"({"actionDescription": "only"})") + "," + entry("K11", 10, "null") + "," +
           entry("K12", 11, R"({"runShellCommand": {"command": "ls"}, "executeFile": {"path": "/bin/x"}})") +
           "]}]}]",
       true},
      {"odd white space", "\r\n[\t{ \"leaderKey\"\r\n:" + leader + " ,\"children\" :[ {\n\"key\"\t: 7 , \"actions\":[ " +
           entry("W", 0) + " ] } ]\r\n}\t]\n",
       true},
      {"repeated names: the last counts",
       R"([{"leaderKey": )" + leader + R"(, "children": [{"key": 1, "key": 2, "actions": [{"id": "X", "id": "Y", "order": 0, "action": {"sleep": {}}}]}]}])",
       true},
      {"trees that are no objects", R"([5, "t", null, {"children": []}])", false},
      {"what is no node or entry is passed over",
       R"([{"leaderKey": )" + leader + R"(, "actions": [null, 3, )" + entry("Z", 1) + R"(],
           "children": ["x", {"no": "key"}, {"key": "1"}, {"key": 2, "actions": {}, "children": 4}]}])",
       true},
      {"a tree with no leader", "[{\"children\": [{\"key\": 4, \"actions\": [" + entry("N", 0) + "]}]}]", true},
      {"a whole number beyond 2^53", R"([{"children": [{"key": 4, "actions": [{"id": "L", "order": 9007199254740993}]}]}])",
       false},
      {"a raw control character", "[{\"children\": [{\"key\": 4, \"actions\": [" + entry("\t", 0) + "]}]}]", false},
      {"a lone surrogate", R"([{"children": [{"key": 4, "actions": [)" + entry("\\ud800", 0) + "]}]}]", false},
      {"broken JSON in a tree", R"([{"children": [{"key": 1},]}])", false},
      {"a tree that is not closed", R"([{"children": [{"key": 1}])", false},
  };
  ConfigStore store(path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first ending is valid. The other two have a member of the wrong type outside the trees,
    // which load refuses, so the listing must not succeed merely because the trees themselves can
    // be read.
    for (const QByteArray& rest : {QByteArray(R"("schemaVersion": 3)"), QByteArray(R"("schemaVersion": "3")"),
                                   QByteArray(R"("disabledApplications": [1])")}) {
      // The stale row has no place in the result; listing it would mean that the rows were read
      // although trees are present.
      const QByteArray text = "{\"bindings\": [{\"stale\": true}], \"commandTrees\": " + c.trees + ", " + rest + "}";
      writeAll(path(), text);
      // Stays empty when load throws, and the message is then kept for comparison with the one
      // from loadRows.
      std::optional<FlatRows> whole;
      QString wholeError;
      try {
        whole = FlatRows::fromTrees(store.load().commandTrees);
      } catch (const CLIError& error) {
        wholeError = error.errorDescription();
      }
      const std::optional<FlatRows> flat = readRowsFlat(text);
      // The flat reader must answer exactly when the case says so and the document is valid. With
      // a wrong schemaVersion even a case marked true has to give no value.
      EXPECT_EQ(flat.has_value(), c.flat && whole.has_value()) << text.constData();
      // A refused document has no rows to compare. What matters then is that listing it fails too,
      // with the same message a change to it would give.
      if (!whole) {
        try {
          store.loadRows();
          ADD_FAILURE() << "listed what load refuses: " << text.constData();
        } catch (const CLIError& error) {
          EXPECT_EQ(error.errorDescription(), wholeError);
        }
        continue;
      }
      // An entry without an id (or no object) gets a new one on each read.
      auto madeUp = [&text](const std::optional<QString>& id) {
        // Recognizes an id generated while reading: 36 characters, the length of a UUID with its
        // hyphens, and not found in the document's text. Such ids differ from one read to the next
        // and are left out of the comparisons.
        return id && id->size() == 36 && !text.contains(id->toUtf8());
      };
      // Takes the row by value, so dropping the id does not alter the row being compared.
      auto comparable = [&](QJsonObject row) {
        if (madeUp(row.value("id").toString())) row.remove("id");
        return row;
      };
      // Checks the rows that loadRows returns and those of the flat reader. When the flat reader
      // gave no value, the reference stands in and is compared with itself.
      for (const FlatRows& listed : {store.loadRows(), flat.value_or(*whole)}) {
        ASSERT_EQ(listed.size(), whole->size()) << text.constData();
        for (qsizetype i = 0; i < listed.size(); ++i) {
          // Asked for before at(i), which builds the whole row and keeps it.
          if (!madeUp(whole->idAt(i))) {
            EXPECT_EQ(listed.idAt(i), whole->idAt(i));
          }
          // The action comes in one of two forms: when parts.flat is set, as a place in the flat
          // document given by flatAction, otherwise as a JSON value in parts.action. Both must
          // lead to the same action and the same summary text.
          const FlatRows::SummaryParts parts = listed.summaryPartsAt(i);
          const QJsonObject row = whole->at(i);
          if (!madeUp(row.value("id").toString())) {
            EXPECT_EQ(parts.id, row.value("id"));
          }
          EXPECT_EQ(parts.enabled, row.value("enabled"));
          EXPECT_EQ(parts.keys, row.value("keys"));
          if (parts.flat) {
            EXPECT_EQ(common::json::toQt(*parts.flat, parts.flatAction), row.value("action"));
            EXPECT_EQ(actionSummaryOf(*parts.flat, parts.flatAction), actionSummary(row));
          } else {
            EXPECT_EQ(parts.action, row.value("action"));
          }
          EXPECT_EQ(parts.leaderKey, row.value("leaderKey"));
          // The list's summary, written straight as text, is the object's text.
          const QString shortcut = shortcutSummaryOf(parts.keys, parts.leaderKey);
          const QString action = parts.flat ? actionSummaryOf(*parts.flat, parts.flatAction) : actionSummaryOf(parts.action);
          QByteArray direct;
          // The 3 is the nesting depth and must match the one given to appendJSONAt below, because
          // the indentation is part of the bytes compared.
          appendKeyBindingSummaryJSON(direct, parts.id, parts.enabled, shortcut, action, 3);
          QByteArray reference;
          common::appendJSONAt(reference, keyBindingSummaryObject(parts.id, parts.enabled, shortcut, action), 3);
          EXPECT_EQ(direct, reference);
          EXPECT_EQ(comparable(listed.at(i)), comparable(whole->at(i))) << i;
        }
      }
      // A change saved as the tool saves one, its entries kept from this
      // read, writes the shared writer's text of the document it writes.
      AppConfiguration changed = store.load();
      FlatRows rows = FlatRows::fromTrees(changed.commandTrees);
      rows.append(row(uuid("new"), holdLeader(49), {9, 9}));
      // The forest goes into derivedTrees and commandTrees is emptied, so the save has to work
      // from the derived form. buildForest must run before rows is moved from two lines further
      // down.
      changed.derivedTrees = rows.buildForest(true);
      changed.commandTrees = QJsonArray();
      changed.derivedRows = std::make_shared<const FlatRows>(std::move(rows));
      ConfigStore(path("changed.json")).save(changed);
      const QByteArray written = readAll(path("changed.json"));
      // Parsing the saved text and writing it again with the shared writer must give the same
      // bytes, so entries copied over from the read cannot differ even in spacing or member order.
      EXPECT_EQ(written.toStdString(), common::writeJSON(QJsonDocument::fromJson(written).object()).toStdString());
    }
  }
}

TEST_F(ConfigStoreTest, BadDocumentsFailWithoutTouchingTheFile) {
  // Covers empty and blank files, cut-off and invalid JSON, a top level that is no object, missing
  // trees and rows, and members of the wrong type.
  const QByteArray cases[] = {
      "",
      "   ",
      "{\"commandTrees\": [",
      "not json at all",
      "[1, 2]",
      "{\"schemaVersion\": 3}",
      "{\"commandTrees\": {}}",
      "{\"commandTrees\": [], \"schemaVersion\": \"3\"}",
      "{\"commandTrees\": [], \"disabledApplications\": [1]}",
      "{\"bindings\": 5}",
  };
  ConfigStore store(path());
  for (const QByteArray& bytes : cases) {
    writeAll(path(), bytes);
    try {
      store.load();
      ADD_FAILURE() << "loaded: " << bytes.constData();
    } catch (const CLIError& error) {
      EXPECT_EQ(error.code(), "unknown_error");
      EXPECT_TRUE(error.errorDescription().contains("could not be read")) << error.errorDescription().toStdString();
    }
    // A failed load leaves the file byte for byte as it was, so a user can still repair it by
    // hand.
    EXPECT_EQ(readAll(path()), bytes);
  }
  // The table above already requires this document to be refused; here the end of the message is
  // checked, which tells the user what the document lacks.
  writeAll(path(), "{\"schemaVersion\": 3}");
  try {
    store.load();
  } catch (const CLIError& error) {
    EXPECT_TRUE(error.errorDescription().endsWith("Expected commandTrees or legacy bindings."));
  }
  // A missing file is the empty document, and nothing is created.
  ConfigStore missing(dir.filePath("sub/config.json"));
  // The empty document carries version 3, unlike a loaded legacy file, which keeps its own number.
  EXPECT_EQ(missing.load().schemaVersion, 3);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("sub")));
}

TEST_F(ConfigStoreTest, BackupsFollowTheHashAndIntervalRules) {
  ConfigStore store(path());
  // The clock moves when the test advances it, so intervals of minutes and hours pass at once and
  // the expected file names can be worked out.
  common::ManualClock clock(1'800'000'000.0);
  store.save(document(0), clock);  // first save: nothing to back up
  EXPECT_TRUE(backups().isEmpty());
  const QByteArray first = readAll(path());

  clock.advance(10);
  store.save(document(1), clock);
  ASSERT_EQ(backups().size(), 1);
  // The name is the local time of the save and the first 10 hex digits of the SHA-256 of the bytes
  // being replaced, not of the new document. The backup therefore names its own content.
  const QString expectedName =
      QLocale::c().toString(QDateTime::fromSecsSinceEpoch(qint64(clock.now())), "yyyyMMddHHmmss") + "-" +
      common::sha256Hex(first).left(10) + ".json";
  EXPECT_EQ(backups().first(), expectedName);
  EXPECT_EQ(readAll(dir.filePath("backups/" + expectedName)), first);

  clock.advance(10);  // younger than 300 seconds: no new backup
  store.save(document(2), clock);
  EXPECT_EQ(backups().size(), 1);

  // The backup was made 10 seconds after the start and the clock now stands at 420, so it is 410
  // seconds old, past the 300 second limit, and a second one is written.
  clock.advance(400);
  store.save(document(3), clock);
  EXPECT_EQ(backups().size(), 2);

  // Same content as the newest backup: skipped even hours later.
  const QString newest = dir.filePath("backups/" + backups().last());
  // Puts the newest backup's bytes back as the current file. After 5 * 3600 = 18000 seconds the
  // interval no longer stands in the way, so an equal hash is the reason that no third backup
  // appears.
  writeAll(path(), readAll(newest));
  clock.advance(5 * 3600);
  store.save(document(4), clock);
  EXPECT_EQ(backups().size(), 2);
}

// The tool writes the user's data as privately as the app does, under the
// usual umask too, and closes files and folders written looser before.
TEST_F(ConfigStoreTest, DataFolderWritesArePrivateUnderTheUsualUmask) {
  // With this mask new files get 0666 without 022, that is 0644, and new folders 0755. Tighter
  // modes found later must come from the store itself.
  const testsupport::ScopedUmask umask(022);
  const QString config = ConfigStore::defaultPath();
  const QString data = QFileInfo(config).absolutePath();
  // Clears the whole default data folder, here and again after the checks, so the test process
  // needs a data folder that holds nothing worth keeping.
  QDir(data).removeRecursively();
  writeAll(config, "{}");
  ASSERT_TRUE(QDir().mkpath(data + "/backups"));
  // Asserts the loose starting modes; without them the checks for 0600 and 0700 below would not
  // show that existing files and folders are tightened.
  ASSERT_EQ(testsupport::modeOf(config), 0644);
  ASSERT_EQ(testsupport::modeOf(data), 0755);

  ConfigStore store(config);
  common::ManualClock clock(1'800'000'000.0);
  {
    // Held in a block of its own because the lock file's mode can be read just while the lock
    // exists, and because a real change also saves under the lock.
    const ConfigChangeLock lock(store);
    EXPECT_EQ(testsupport::modeOf(config + ".lock"), 0600);
    store.save(document(1), clock);
  }
  const QStringList backupNames = QDir(data + "/backups").entryList(QDir::Files);
  ASSERT_EQ(backupNames.size(), 1);
  EXPECT_EQ(testsupport::modeOf(data), 0700);
  EXPECT_EQ(testsupport::modeOf(config), 0600);
  EXPECT_EQ(testsupport::modeOf(data + "/backups"), 0700);
  EXPECT_EQ(testsupport::modeOf(data + "/backups/" + backupNames[0]), 0600);
  QDir(data).removeRecursively();

  // A configuration the user keeps elsewhere is private; the folder they chose keeps its mode.
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  ConfigStore elsewhere(path("mine.json"));
  elsewhere.save(document(2), clock);
  EXPECT_EQ(testsupport::modeOf(path("mine.json")), 0600);
  // The default data folder is brought down to 0700, but a folder chosen by the user keeps the
  // 0755 set above.
  EXPECT_EQ(testsupport::modeOf(dir.path()), 0755);
}

// A change loads the file before it saves: the backup holds the file as it
// is at the save, the loaded bytes while the file is unchanged, and the new
// bytes when it was rewritten in between.
TEST_F(ConfigStoreTest, BackupHoldsTheFileAsItIsWhenTheChangeIsSaved) {
  common::ManualClock clock{double(QDateTime::currentSecsSinceEpoch())};
  ConfigStore(path()).save(document(0), clock);
  const QByteArray loaded = readAll(path());
  ConfigStore store(path());
  // Has to come before load: it lets the load prepare the backup that the following save will use,
  // instead of the save starting from nothing.
  store.prepareForChange();
  store.load();
  store.save(document(1), clock);
  ASSERT_EQ(backups().size(), 1);
  EXPECT_EQ(readAll(dir.filePath("backups/" + backups().first())), loaded);
  EXPECT_NE(readAll(path()), loaded);

  // Removes the first half's backup. It would be about 10 seconds old at the next save, and the
  // 300 second rule would then suppress the backup this half looks for.
  QDir(dir.filePath("backups")).removeRecursively();
  ConfigStore rewritten(path());
  rewritten.prepareForChange();
  rewritten.load();
  QByteArray between = readAll(path());
  between.replace("/app/1", "/app/rewritten-in-between");
  writeAll(path(), between);  // in place: the same file, other bytes
  clock.advance(10);
  rewritten.save(document(2), clock);
  ASSERT_EQ(backups().size(), 1);
  // The hash in the name belongs to the rewritten bytes, so a backup prepared during the load has
  // to be replaced in name and content once the file has changed.
  EXPECT_TRUE(backups().first().endsWith("-" + common::sha256Hex(between).left(10) + ".json"));
  EXPECT_EQ(readAll(dir.filePath("backups/" + backups().first())), between);
}

// config.json and another configuration beside it share backups/. A save of
// the other one while config.json's save holds its backup under a temporary
// name (between making it and replacing the file) leaves that backup alone;
// a backup removed by someone else in that moment is told.
TEST_F(ConfigStoreTest, ASaveOfAnotherFileInTheFolderLeavesABackupInTheMaking) {
  // An hour ago: the backups it makes are old enough for the next change to
  // prepare its backup while it loads (a second name of the file).
  common::ManualClock clock{double(QDateTime::currentSecsSinceEpoch() - 3600)};
  ConfigStore(path()).save(document(0), clock);
  ConfigStore(path("other.json")).save(document(10), clock);
  // One complete change as the tool makes it. The callback runs inside save, after the backup is
  // made and before the file is replaced. The result is empty when the backup went well and
  // otherwise holds the reason.
  const auto change = [&](const QString& file, int n, const std::function<void()>& beforeReplacing = {}) {
    ConfigStore store(file);
    store.prepareForChange();
    store.load();
    store.save(document(n), clock, beforeReplacing);
    return store.backupFailure();
  };
  const QByteArray old = readAll(path());
  // Finds the backup by its content hash, so neither the time stamp nor the backups of other.json
  // in the same folder matter.
  const QString oldBackup = "-" + common::sha256Hex(old).left(10) + ".json";
  // The inner change of other.json runs completely while the outer save is paused with its backup
  // still under a temporary name. Both must report no backup failure.
  const auto failure = change(path(), 1, [&] { EXPECT_FALSE(change(path("other.json"), 11)); });
  EXPECT_FALSE(failure) << failure->toStdString();
  ASSERT_EQ(backups().filter(oldBackup).size(), 1) << backups().join(", ").toStdString();
  EXPECT_EQ(readAll(dir.filePath("backups/" + backups().filter(oldBackup).first())), old);
  EXPECT_TRUE(backups().filter(".tmp-").isEmpty());

  // 600 seconds is past the 300 second interval, so the next change makes a backup again and there
  // is a temporary file for the callback to remove.
  clock.advance(600);
  const auto lost = change(path(), 2, [&] {
    const QDir folder(dir.filePath("backups"));
    for (const QString& name : folder.entryList({"*.tmp-*"}, QDir::Files)) QFile::remove(folder.filePath(name));
  });
  // The save itself goes through, as no exception leaves the change; the lost backup is reported
  // through backupFailure.
  ASSERT_TRUE(lost) << "a backup removed as it was made, not told";
  EXPECT_TRUE(lost->contains("removed by another program")) << lost->toStdString();
}

// A config.json with other names (a hard link in a dotfiles folder) is
// backed up as a copy: editing the other name in place leaves the backup.
TEST_F(ConfigStoreTest, AFileWithOtherNamesIsBackedUpAsACopy) {
  common::ManualClock clock{double(QDateTime::currentSecsSinceEpoch())};
  ConfigStore(path()).save(document(0), clock);
  const QByteArray loaded = readAll(path());
  const QString dotfiles = path("dotfiles-orvane.json");
  // Gives the same file a second name, so both names share one content. A backup made as one more
  // name of it would change along with the edit below.
  ASSERT_EQ(::link(QFile::encodeName(path()).constData(), QFile::encodeName(dotfiles).constData()), 0);
  ConfigStore store(path());
  store.prepareForChange();
  store.load();
  store.save(document(1), clock);
  ASSERT_EQ(backups().size(), 1);
  const QString backup = dir.filePath("backups/" + backups().first());
  EXPECT_EQ(readAll(backup), loaded);
  QByteArray edited = loaded;
  edited.replace("/app/0", "/app/edited-in-the-dotfiles-folder");
  writeAll(dotfiles, edited);  // in place
  // Read again after the edit through the other name: equal bytes show that the backup has content
  // of its own.
  EXPECT_EQ(readAll(backup), loaded) << "the backup is another name of the dotfiles copy";
}

// A change is refused whole, before its automatic backup, when the file it
// would write is larger than the app and the tool read (a smaller limit
// stands in for the real one), or when config.json is append-only.
TEST_F(ConfigStoreTest, AChangeThatCouldNotBeReadBackOrReplaceTheFileWritesNothing) {
  common::ManualClock clock(1'800'000'000.0);
  ConfigStore(path()).save(document(0), clock);
  const QByteArray first = readAll(path());
  AppConfiguration larger = document(1);
  for (int i = 0; i < 20; ++i) larger.disabledApplications.append(QStringLiteral("/usr/bin/application-%1").arg(i));
  // Saved once under another name to learn its exact size in bytes, as the writer decides on
  // spacing and derived members. The file is removed again so that the folder listing below finds
  // config.json alone.
  ConfigStore(path("measure.json")).save(larger, clock);
  const qint64 size = readAll(path("measure.json")).size();
  QFile::remove(path("measure.json"));
  clock.advance(400);  // a backup is due
  // Includes hidden and system entries, so a leftover temporary or lock file would show up too.
  const auto folderEntries = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); };
  // The order matters. One byte below the size must be refused and change nothing, which is
  // compared with the first document. The exact size is then accepted, replaces the file and makes
  // the single backup that the append-only part counts on.
  for (const qint64 limit : {size - 1, size}) {
    ConfigStore store(path());
    store.setMaximumFileSize(limit);
    store.prepareForChange();
    store.load();
    if (limit == size) {
      store.save(larger, clock);
      EXPECT_EQ(readAll(path()).size(), size) << "a file of exactly the limit was refused";
      EXPECT_EQ(backups().size(), 1);
      continue;
    }
    try {
      store.save(larger, clock);
      ADD_FAILURE() << "a file larger than the limit was saved";
    } catch (const CLIError& error) {
      EXPECT_TRUE(error.errorDescription().contains(QStringLiteral("larger than %1 bytes").arg(limit)) &&
                  error.errorDescription().contains("Nothing was written"))
          << error.errorDescription().toStdString();
    }
    // The refusal comes before the backup and before a temporary file is created, so the document,
    // the backups and the folder are as they were.
    EXPECT_EQ(readAll(path()), first);
    EXPECT_TRUE(backups().isEmpty()) << backups().join(' ').toStdString();
    EXPECT_EQ(folderEntries(), QStringList{"config.json"});
  }

  testsupport::AppendOnlyFile appendOnly(path());
  // Marking a file append-only needs a capability that ordinary users lack. The size checks above
  // have run by then, so a skip leaves out just the rest.
  if (!appendOnly.set()) GTEST_SKIP() << "this user may not mark a file append-only (CAP_LINUX_IMMUTABLE)";
  const QByteArray second = readAll(path());
  // The last backup is now older than 300 seconds and another would be due, so a count that stays
  // at 1 shows that the refusal came first.
  clock.advance(400);
  ConfigStore store(path());
  store.prepareForChange();
  store.load();
  try {
    store.save(document(2), clock);
    ADD_FAILURE() << "an append-only file was replaced";
  } catch (const CLIError& error) {
    EXPECT_TRUE(error.errorDescription().contains("append-only")) << error.errorDescription().toStdString();
  }
  EXPECT_EQ(readAll(path()), second);
  EXPECT_EQ(backups().size(), 1) << "a backup was written for a change that could not replace the file";
}

TEST_F(ConfigStoreTest, RetentionKeepsRecentHourlyAndDailyBackupsAndIgnoresOtherFiles) {
  const QString folder = dir.filePath("backups");
  QDir().mkpath(folder);
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
  // Pads the number with zeros to ten characters, the length of the hash part in a real name: 7
  // becomes "-0000000007.json".
  auto name = [](const QDateTime& date, int i) {
    return QLocale::c().toString(date, "yyyyMMddHHmmss") + QStringLiteral("-%1.json").arg(i, 10, 10, QLatin1Char('0'));
  };
  // One backup per hour over the last 10 days, and one 100 days ago.
  QStringList all;
  // One backup an hour for 240 hours, which is 10 days, each a minute before the full hour counted
  // back from now. This crosses the one week border and leaves several older days with many
  // backups apiece.
  for (int h = 0; h < 240; ++h) {
    all.append(name(now.addSecs(-3600 * h - 60), h));
    writeAll(folder + "/" + all.last(), "{}");
  }
  const QString ancient = name(now.addDays(-100), 999);
  writeAll(folder + "/" + ancient, "{}");
  // Near misses for the name pattern: a second hyphen, another extension, no time stamp, and a
  // plain note. The clean-up must leave files it does not recognize.
  const QStringList strangers{"20240101000000-abc-def.json", "20240101000000-abc.txt", "notadate-abc.json",
                              "notes.txt"};
  for (const QString& stranger : strangers) writeAll(folder + "/" + stranger, "x");

  auto items = ConfigStore::readAutomaticBackupItems(folder);
  // 240 hourly backups and the one from 100 days ago; the four other files are not counted.
  EXPECT_EQ(items.size(), 241);
  ConfigStore::cleanUpAutomaticBackups(items, now);
  const QStringList left = QDir(folder).entryList(QDir::Files);
  for (const QString& stranger : strangers) EXPECT_TRUE(left.contains(stranger)) << stranger.toStdString();
  // It is the newest backup of its day and still goes, so keeping one a day ends somewhere before
  // 100 days.
  EXPECT_FALSE(left.contains(ancient));
  for (int h = 0; h < 240; ++h) {
    const QDateTime date = now.addSecs(-3600 * h - 60);
    // 604800 seconds are 7 days. At h = 167 a backup is 601260 seconds old and stays; at h = 168
    // it is 604860 seconds old and comes under the daily rule.
    const bool withinWeek = date >= now.addSecs(-604800);
    // Older than a week: only the newest of its day stays.
    const bool newestOfDay =
        QLocale::c().toString(date, "yyyyMMdd") != QLocale::c().toString(date.addSecs(3600), "yyyyMMdd");
    // The next newer backup is one hour later, so if that hour falls on another local day this one
    // is the newest of its day. The last condition is already covered by the week and names the
    // first 24 hours separately.
    EXPECT_EQ(left.contains(all.at(h)), withinWeek || newestOfDay || h < 24) << h;
  }
}

TEST_F(ConfigStoreTest, ThirtyHourlyBackupsAllRemain) {
  const QString folder = dir.filePath("backups");
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
  // Thirty hourly backups reach past the first 24 hours but lie within the week, so none may go.
  // The suffix such as "h7" is no hash, which shows that the reader does not insist on one.
  for (int h = 0; h < 30; ++h) {
    writeAll(folder + "/" + QLocale::c().toString(now.addSecs(-3600 * h), "yyyyMMddHHmmss") + "-h" +
                 QString::number(h) + ".json",
             "{}");
  }
  ConfigStore::cleanUpAutomaticBackups(ConfigStore::readAutomaticBackupItems(folder), now);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 30);
}

TEST_F(ConfigStoreTest, PackagesNeedAllFiveMembers) {
  KeyBindingPackage package;
  package.exportedAt = QDateTime::fromSecsSinceEpoch(1'738'315'800, Qt::UTC);
  const QJsonObject json = package.toJSON();
  // The time is written in UTC with a trailing Z and without fractions of a second.
  EXPECT_EQ(json.value("exportedAt").toString(), "2025-01-31T09:30:00Z");
  EXPECT_EQ(json.value("appVersion").toString(), "orvane-cli");
  ASSERT_TRUE(KeyBindingPackage::fromJSON(json));
  // Takes one member at a time out of a package that was just accepted, so each refusal is due to
  // that member alone.
  for (const char* member : {"format", "version", "exportedAt", "appVersion", "keyBindings"}) {
    QJsonObject partial = json;
    partial.remove(member);
    EXPECT_FALSE(KeyBindingPackage::fromJSON(partial)) << member;
  }
  QJsonObject badDate = json;
  badDate.insert("exportedAt", "yesterday");
  EXPECT_FALSE(KeyBindingPackage::fromJSON(badDate));
  // A date without a time is refused as well; exportedAt needs the full time stamp.
  badDate.insert("exportedAt", "2025-01-31");
  EXPECT_FALSE(KeyBindingPackage::fromJSON(badDate));
}

}  // namespace
