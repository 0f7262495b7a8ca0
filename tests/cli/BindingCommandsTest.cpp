// The key-binding commands end to end through the real binary.
#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "common/JSONWriter.h"

using namespace clitest;

namespace {

class BindingCommandsTest : public ConfigFileTest {
 protected:
  // Adds a hold binding and returns the id from the reply. The keys are separated by commas, so
  // "e,f" means E then F. If the add fails, data() records the failure and the id comes back
  // empty, while the test goes on.
  QString addHold(const QString& leader, const QString& keys, const QStringList& action) const {
    return data(QStringList{"bindings", "add", "--leader-kind", "hold", "--leader-key", leader, "--trigger-keys", keys} +
                action)
        .value("keyBinding")
        .toObject()
        .value("id")
        .toString();
  }
  // A folder that does not exist gives an empty list, so this also works before the first backup.
  QStringList backups() const { return QDir(dir.filePath("backups")).entryList(QDir::Files); }
};

TEST_F(BindingCommandsTest, AddWithEachIfExistsPolicy) {
  // Holds no action, so that each run can append its own to the same shortcut.
  const QStringList shortcut{"bindings", "add", "--leader-kind", "hold", "--leader-key", "z", "--trigger-keys", "e"};
  const QString id = addHold("z", "e", {"--open-url", "https://a.example"});
  // A second row, so that the replaced binding can be seen to keep the first place.
  addHold("z", "f", {"--sleep"});
  // Without --if-exists a duplicate is an error.
  const CliRun again = cli(shortcut + QStringList{"--sleep", "--json"});
  EXPECT_EQ(again.errJSON()["error"].toObject().value("code").toString(), "duplicate_key_binding");

  const QByteArray before = readAll(config);
  QJsonObject skipped = data(shortcut + QStringList{"--sleep", "--if-exists", "skip"});
  EXPECT_EQ(skipped.value("status").toString(), "skipped");
  // The reply describes the binding already stored, not the Sleep action that was asked for.
  EXPECT_EQ(skipped.value("keyBinding").toObject().value("action").toString(), "Open URL: https://a.example");
  EXPECT_EQ(skipped.value("mutation").toObject().value("applied"), QJsonValue(false));
  EXPECT_EQ(readAll(config), before);
  // With --dry-run the status stays "skipped"; there is no "would" form, as skipping writes
  // nothing anyway.
  EXPECT_EQ(data(shortcut + QStringList{"--sleep", "--if-exists", "skip", "--dry-run"}).value("status").toString(),
            "skipped");

  QJsonObject replaced = data(shortcut + QStringList{"--sleep", "--if-exists", "replace"});
  EXPECT_EQ(replaced.value("status").toString(), "replaced");
  // Replacing changes the action but keeps the id, so ids noted earlier stay valid.
  EXPECT_EQ(replaced.value("keyBinding").toObject().value("id").toString(), id);
  const QJsonArray rows = data({"bindings", "list"}).value("keyBindings").toArray();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows.at(0).toObject().value("id").toString(), id);  // kept its place
  EXPECT_EQ(rows.at(0).toObject().value("action").toString(), "Sleep");

  // The first three elements end with --leader-kind, so "tap" becomes its value. The text of a dry
  // run still says "Added:", unlike the JSON status would_add.
  const CliRun text = cli(shortcut.mid(0, 3) + QStringList{"tap", "--leader-key", "k", "--leader-modifiers", "ctrl",
                                                             "--trigger-keys", "e", "--notification", "Hi", "--dry-run"});
  EXPECT_EQ(text.out, QByteArray("Added: tap Ctrl+K then E -> Notification: Hi\n"));
}

TEST_F(BindingCommandsTest, DryRunsWriteNothing) {
  addHold("z", "e", {"--sleep"});
  // The first add found no file to back up; the second does.
  addHold("z", "r", {"--sleep"});  // makes the first backup
  const QByteArray before = readAll(config);
  const QStringList backupsBefore = backups();
  const QString id = data({"bindings", "list", "--limit", "1"}).value("keyBindings").toArray().at(0)["id"].toString();
  const QStringList dryRuns[] = {
      {"bindings", "add", "--leader-kind", "hold", "--leader-key", "z", "--trigger-keys", "f", "--sleep", "--dry-run"},
      {"bindings", "update", id, "--open-finder", "--dry-run"},
      {"bindings", "disable", id, "--dry-run"},
      {"bindings", "delete", id, "--dry-run"},
  };
  // Matched to dryRuns by index, so both lists and the loop bound of 4 change together.
  const char* expected[] = {"would_add", "would_update", "would_disable", "would_delete"};
  for (int i = 0; i < 4; ++i) {
    const QJsonObject result = data(dryRuns[i]);
    EXPECT_EQ(result.value("status").toString(), expected[i]);
    EXPECT_EQ(result.value("mutation").toObject().value("dryRun"), QJsonValue(true));
    EXPECT_EQ(result.value("mutation").toObject().value("applied"), QJsonValue(false));
    // The same dry run can be repeated as text because the first one changed nothing.
    const CliRun text = cli(dryRuns[i]);
    EXPECT_FALSE(text.out.contains("Orvane app")) << text.out.constData();
  }
  EXPECT_EQ(readAll(config), before);
  EXPECT_EQ(backups(), backupsBefore);
}

TEST_F(BindingCommandsTest, ListFiltersAndFields) {
  // No file exists yet: listing then succeeds with zero counts.
  CliRun empty = cli({"bindings", "list", "--json"});
  EXPECT_EQ(empty.outJSON().value("data").toObject(),
            (QJsonObject{{"count", 0}, {"totalCount", 0}, {"keyBindings", QJsonArray{}}}));
  addHold("z", "s", {"--open-url", "https://SAFARI.example"});
  addHold("z", "t", {"--sleep"});
  addHold("space", "u", {"--open-finder"});
  // The query ignores case and looks in the action text: "safari" finds SAFARI in the URL.
  EXPECT_EQ(data({"bindings", "list", "--query", "safari"}).value("count"), QJsonValue(1));
  // It looks in the shortcut text too. Two bindings read "hold Z", the third "hold Space".
  EXPECT_EQ(data({"bindings", "list", "--query", "HOLD Z"}).value("count"), QJsonValue(2));
  // An empty query filters nothing, and on the next line a limit of 0 is valid and gives no rows.
  EXPECT_EQ(data({"bindings", "list", "--query="}).value("count"), QJsonValue(3));
  EXPECT_EQ(data({"bindings", "list", "--limit", "0"}).value("count"), QJsonValue(0));
  const QJsonObject two = data({"bindings", "list", "--limit=+2"});
  // count is the number of rows returned and totalCount the number stored, here 2 of 3; a leading
  // plus sign is accepted.
  EXPECT_EQ(two.value("count"), QJsonValue(2));
  EXPECT_EQ(two.value("totalCount"), QJsonValue(3));
  EXPECT_EQ(data({"bindings", "list", "--query", "hold", "--limit", "1"}).value("count"), QJsonValue(1));
  // The equals sign ties the value to the option, so -1 and the empty text reach the number check
  // and fail there.
  for (const char* bad : {"--limit=-1", "--limit=", "--limit=two"}) {
    EXPECT_EQ(cli({"bindings", "list", bad}).exitCode, 1) << bad;
  }
  // As a separate argument, -1 is taken for another option, and --limit is left without a value.
  EXPECT_EQ(QString::fromUtf8(cli({"bindings", "list", "--limit", "-1"}).err), "Missing value for --limit\n");

  // Returns the member names of the first row. QJsonObject sorts its keys, so the expected lists
  // are alphabetical whatever order was asked for.
  auto keysOf = [&](const QString& fields) {
    return data({"bindings", "list", "--fields", fields}).value("keyBindings").toArray().at(0).toObject().keys();
  };
  EXPECT_EQ(keysOf("id,,action"), (QStringList{"action", "id"}));
  // Empty names are dropped; when none remain, the four default fields are returned.
  EXPECT_EQ(keysOf(","), (QStringList{"action", "enabled", "id", "shortcut"}));
  EXPECT_EQ(keysOf("raw"), QStringList{"raw"});
  // Both colour and bogus are unknown, and the error names bogus although colour comes first.
  EXPECT_EQ(QString::fromUtf8(cli({"bindings", "list", "--fields", "id,colour,bogus"}).err),
            "Invalid value for --fields: bogus\n");

  const CliRun text = cli({"bindings", "list", "--fields", "raw"});
  const QList<QByteArray> lines = text.out.split('\n');
  // Three rows and the empty piece after the last newline.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines.at(0).startsWith("1. hold Z then S -> Open URL: https://SAFARI.example ["));
  EXPECT_TRUE(lines.at(2).startsWith("3. hold Space then U -> Open File Manager ["));

  // Whole summaries are written as text, selected ones built as objects: the
  // bytes are the same.
  for (const QStringList& asked : {QStringList{}, {"--query", "hold z"}, {"--limit", "2"}, {"--query", "none"}}) {
    const QStringList list = QStringList{"bindings", "list", "--json"} + asked;
    EXPECT_EQ(cli(list).out, cli(list + QStringList{"--fields", "id,enabled,shortcut,action"}).out) << asked.join(' ').toStdString();
  }
}

// An AppleScript binding is saved (the file stays portable) but the output
// says it will not run here; other actions carry no such note.
TEST_F(BindingCommandsTest, AddingAnAppleScriptSaysItWillNotRunHere) {
  // Ends with --trigger-keys, so the first element appended is its value.
  const QStringList add{"bindings", "add", "--leader-kind", "hold", "--leader-key", "z", "--trigger-keys"};
  const CliRun text = cli(add + QStringList{"a", "--run-apple-script", "/s.scpt"});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_TRUE(text.out.contains("will not run on this system")) << text.out.constData();
  const QJsonObject added = data(add + QStringList{"b", "--run-apple-script", "/t.scpt"});
  EXPECT_TRUE(added.value("note").toString().contains("AppleScript cannot run on Linux"));
  EXPECT_EQ(data({"bindings", "list"}).value("count"), QJsonValue(2));
  EXPECT_FALSE(cli(add + QStringList{"c", "--sleep"}).out.contains("will not run"));
  EXPECT_FALSE(data(add + QStringList{"d", "--sleep"}).contains("note"));
}

TEST_F(BindingCommandsTest, UpdateEnableDisableDelete) {
  const QString id = addHold("z", "e", {"--open-app", "/opt/Mail.desktop", "--description", "mail"});
  addHold("z", "x", {"--sleep"});
  // Ids are compared with case: the same id in lower case is not found.
  EXPECT_EQ(QString::fromUtf8(cli({"bindings", "update", id.toLower()}).err), "Key binding not found: " + id.toLower() + "\n");

  const QByteArray before = readAll(config);
  // An update without any change is accepted and still reports "updated".
  QJsonObject unchanged = data({"bindings", "update", id});
  EXPECT_EQ(unchanged.value("status").toString(), "updated");
  EXPECT_EQ(QJsonDocument::fromJson(readAll(config)).object().value("bindings"),
            QJsonDocument::fromJson(before).object().value("bindings"));

  // The action is not given, so it must survive the new shortcut. Super alone as a tap leader
  // needs no --leader-modifiers, while the key k does.
  CliRun text = cli({"bindings", "update", id, "--leader-kind", "tap", "--leader-key", "super", "--trigger-keys", "m"});
  EXPECT_TRUE(text.out.startsWith(QByteArray("Updated: tap Super then M -> Open App: Mail\n")))
      << text.out.constData();
  // The text summary leaves the description out, so the raw row is read to see that the update
  // kept it.
  QJsonObject raw = data({"bindings", "list", "--fields", "raw"}).value("keyBindings").toArray().at(0)["raw"].toObject();
  EXPECT_EQ(raw.value("action").toObject().value("actionDescription").toString(), "mail");

  text = cli({"bindings", "disable", id});
  EXPECT_TRUE(text.out.startsWith(QByteArray("Disabled: tap Super then M\n")));
  EXPECT_EQ(data({"bindings", "list"}).value("keyBindings").toArray().at(0)["enabled"], QJsonValue(false));
  const QJsonObject again = data({"bindings", "enable", id});
  EXPECT_EQ(again.value("status").toString(), "enabled");
  // Enabling a binding that is already enabled counts as applied, not as skipped.
  EXPECT_EQ(data({"bindings", "enable", id}).value("mutation").toObject().value("applied"), QJsonValue(true));

  // The file is written in the shared writer's canonical form.
  EXPECT_EQ(readAll(config), common::writeJSON(QJsonDocument::fromJson(readAll(config)).object()));

  text = cli({"bindings", "delete", id});
  EXPECT_TRUE(text.out.startsWith(QByteArray("Deleted: tap Super then M -> Open App: Mail\n")));
  EXPECT_EQ(data({"bindings", "list"}).value("count"), QJsonValue(1));
}

TEST_F(BindingCommandsTest, ConflictsInBothModes) {
  EXPECT_EQ(cli({"bindings", "conflicts"}).out, "No conflicts.\n");
  addHold("z", "e", {"--sleep"});
  // Add accepts this although E is a prefix of E then F; it refuses the same shortcut, not a
  // conflict of this kind.
  addHold("z", "e,f", {"--open-finder"});
  const QJsonObject existing = data({"bindings", "conflicts"});
  EXPECT_EQ(existing.value("mode").toString(), "existing");
  EXPECT_EQ(existing.value("count"), QJsonValue(1));
  EXPECT_EQ(existing.value("blockingCount"), QJsonValue(1));
  EXPECT_EQ(existing.value("conflicts").toArray().at(0).toObject().keys(),
            (QStringList{"blocking", "first", "kind", "second"}));
  EXPECT_EQ(cli({"bindings", "conflicts"}).out, "prefix blocking: hold Z then E conflicts with hold Z then E then F\n");

  // Giving a shortcut switches from comparing stored bindings to testing a candidate. Hold Z then
  // E meets both stored bindings, once as the same shortcut and once as a prefix, so the count is
  // 2; the conflict between the stored two is not added.
  const QJsonObject candidate =
      data({"bindings", "conflicts", "--leader-kind", "hold", "--leader-key", "z", "--trigger-keys", "e"});
  EXPECT_EQ(candidate.value("mode").toString(), "candidate");
  EXPECT_EQ(candidate.value("count"), QJsonValue(2));
  // The candidate is not stored, so the word "candidate" stands in place of an id.
  EXPECT_EQ(candidate.value("conflicts").toArray().at(0)["first"]["id"].toString(), "candidate");
  // --trigger-keys alone is enough to ask for candidate mode, which then requires the leader as
  // well.
  EXPECT_EQ(QString::fromUtf8(cli({"bindings", "conflicts", "--trigger-keys", "e"}).err),
            "Missing value for --leader-kind\n");
}

}  // namespace
