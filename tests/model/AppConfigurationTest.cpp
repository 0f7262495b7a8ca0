/*
 * Checks how a configuration is read from JSON and written back, including older documents,
 * defaults for absent members, and refusals. setBindings turns flat rows into one command tree per
 * leader key, and bindings() turns the trees back into rows. Written documents carry both forms,
 * but the trees decide when they are present. decode yields either a value or an error, so the
 * value has to be tested before it is used.
 */
#include "model/AppConfiguration.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// This leader and the next share key code 49 and differ only in the flag, yet they are separate
// leaders: the sample's rows give four trees, not three.
const LeaderKey kSpace = LeaderKey::hold(49, true);
const LeaderKey kSpaceNoTap = LeaderKey::hold(49, false);
const LeaderKey kCmdSpace = LeaderKey::tap(HotKey::combo(49, 0x100));
const LeaderKey kOption = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option));

// Members not passed in keep the defaults of FlatKeysAndActionRow; sampleConfiguration changes
// some of them afterwards.
FlatKeysAndActionRow row(LeaderKey leader, std::vector<int> keys, Action::Kind kind) {
  FlatKeysAndActionRow r;
  r.leaderKey = leader;
  r.keys = std::move(keys);
  r.action = Action(std::move(kind));
  return r;
}

common::Decoded<AppConfiguration> decode(const char* json) { return AppConfiguration::decode(QByteArray(json)); }

QJsonObject reencoded(const QByteArray& bytes) {
  const auto decoded = AppConfiguration::decode(bytes);
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed decode is recorded
  // here and an empty object goes back to the caller.
  EXPECT_TRUE(decoded.value.has_value()) << (decoded.error ? decoded.error->what() : "");
  return decoded.value ? decoded.value->toJSON() : QJsonObject{};
}

// A configuration with several leaders, nested groups and every optional field.
AppConfiguration sampleConfiguration() {
  // Key 11 under kSpace carries an action of its own and is also the start of {11, 12} and {11,
  // 13}, so one node holds both an action and children. The kOption row has no keys, which puts
  // its action directly on the leader.
  std::vector<FlatKeysAndActionRow> rows{
      row(kSpace, {11, 12}, Action::Kind::OpenApp{"/usr/share/applications/firefox.desktop", true, "--new", true}),
      row(kCmdSpace, {0}, Action::Kind::RunShellCommand{"echo hi > /tmp/x"}),
      row(kSpace, {11, 13}, Action::Kind::OpenURL{"https://example.com/a?b=c", std::nullopt, "Docs",
                                                  Action::Kind::OpenURLBrimbleBehavior::replaceCurrentTab}),
      row(kOption, {}, Action::Kind::Sleep{}),
      row(kSpaceNoTap, {11, 12, 1}, Action::Kind::MoveResizeWindow{Action::Kind::WindowLayoutKind::centerThird}),
      row(kSpace, {11}, Action::Kind::InsertText{Action::Kind::InsertTextInfo::Mode::typing, "Hi {{cursor}}"}),
  };
  // Rows are changed by position, so a row inserted above must shift these indexes. Each change
  // moves a member off its default, so that losing it in a round trip shows up.
  rows[1].enabled = false;
  rows[2].applicationScope = ApplicationScope::only({"/b.desktop", "/a.desktop"});
  rows[3].applicationScope = ApplicationScope::allBut({"/c.desktop"});
  rows[4].holdContinuationIndexAfterAction = -1;
  rows[5].action.actionDescription = QStringLiteral("Greeting");

  AppConfiguration configuration;
  configuration.setBindings(rows);
  // Both names sit on paths with longer rows below them: {11} leads to {11, 12}, and {11, 12} to
  // {11, 12, 1}. Decoding drops names on leaf paths, so a name placed on one would not survive the
  // round trip.
  configuration.groupMetadata = {
      KeyBindingGroupMetadata{kSpace, {11}, "Browsers"},
      KeyBindingGroupMetadata{kSpaceNoTap, {11, 12}, "Nested"},
  };
  configuration.disabledApplications = {"/usr/bin/game"};
  configuration.suggestedDisabledApplicationPaths = {"/usr/bin/a", "/usr/bin/b"};
  return configuration;
}

TEST(AppConfiguration, WholeDocumentsRoundTrip) {
  const AppConfiguration configuration = sampleConfiguration();
  const QByteArray bytes = configuration.encode();
  const auto decoded = AppConfiguration::decode(bytes);
  ASSERT_TRUE(decoded.value.has_value()) << decoded.error->what();
  EXPECT_EQ(decoded.value->schemaVersion, 3);
  EXPECT_EQ(decoded.value->bindings(), configuration.bindings());
  EXPECT_EQ(decoded.value->groupMetadata, configuration.groupMetadata);
  EXPECT_EQ(decoded.value->disabledApplications, configuration.disabledApplications);
  EXPECT_EQ(decoded.value->suggestedDisabledApplicationPaths, configuration.suggestedDisabledApplicationPaths);
  ASSERT_EQ(decoded.value->commandTrees.size(), 4u);
  // Tree ids are read from the document, not made anew, which the byte comparison below also
  // depends on.
  EXPECT_EQ(decoded.value->commandTrees[1].id, configuration.commandTrees[1].id);
  // Writing again gives the same bytes.
  EXPECT_EQ(decoded.value->encode(), bytes);

  const QJsonObject json = QJsonDocument::fromJson(bytes).object();
  // QJsonObject returns its keys sorted, so this list is alphabetical whatever order the members
  // were added in.
  EXPECT_EQ(json.keys(), (QStringList{"bindings", "commandTrees", "disabledApplications", "groupMetadata",
                                      "schemaVersion", "suggestedDisabledApplicationPaths"}));
  // The flat copy lists the rows in their stored order.
  const QJsonArray flat = json["bindings"].toArray();
  ASSERT_EQ(flat.size(), 6);
  EXPECT_EQ(flat[0].toObject()["id"].toString(), uuidText(configuration.bindings()[0].id));
  // Index 3 is where the kOption row stood when it was given to setBindings. Walking tree by tree
  // would put the three kSpace rows first and kCmdSpace at index 3, so the row order has to
  // survive the grouping by leader.
  EXPECT_EQ(flat[3].toObject()["leaderKey"].toObject(), kOption.toJSON());
}

// Of the two named paths, [2] is a group with [2, 3] and [2, 4] below it, while [1] ends in an
// action. That difference decides which name is kept.
TEST(AppConfiguration, ReadsLegacyFlatBindings) {
  // Rows in the older form: no leader key (Space), "spaceOrCommand", a legacy menu action.
  const auto decoded = decode(R"({
    "bindings": [
      {"keys": [1], "action": {"openFinder": {}}},
      {"keys": [2, 3], "action": {"menu": {"menuItems": ["File", "", "Save"]}}, "spaceOrCommand": {"command": {}}},
      {"id": "11111111-2222-3333-4444-555555555555", "keys": [2, 4], "enabled": false,
       "action": {"sleep": {}}, "spaceOrCommand": {"command": {}}}
    ],
    "groupMetadata": [
      {"leaderKey": {"press": {"info": {"hotKey": {"singleModifier": {"info": {"singleTapModifier": {"command": {}}}}}}}},
       "keys": [2], "name": " Files "},
      {"leaderKey": {"hold": {"info": {"keepPressFunction": true, "keyCode": 49}}}, "keys": [1], "name": "Leaf"}
    ]
  })");
  ASSERT_TRUE(decoded.value.has_value()) << decoded.error->what();
  const AppConfiguration& configuration = *decoded.value;
  // A document without a version reads as 1, although it is written back as 3.
  EXPECT_EQ(configuration.schemaVersion, 1);
  ASSERT_EQ(configuration.commandTrees.size(), 2u);
  // Three rows give two trees: the row without a leader falls to Space with its tap function kept,
  // and the two command rows share the second tree.
  EXPECT_EQ(configuration.commandTrees[0].leaderKey, kSpace);
  const LeaderKey command = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command));
  EXPECT_EQ(configuration.commandTrees[1].leaderKey, command);
  const auto rows = configuration.bindings();
  ASSERT_EQ(rows.size(), 3u);
  // The empty menu title is dropped before joining, so "File", "", "Save" does not become
  // "File->->Save".
  EXPECT_EQ(rows[1].action.kind.getIf<Action::Kind::MenuCommand>()->info.menuTitle, "File->Save");
  EXPECT_EQ(rows[2].id, QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555")));
  EXPECT_FALSE(rows[2].enabled);
  // The name on the leaf path goes; the inner group keeps its trimmed name.
  EXPECT_EQ(configuration.groupMetadata,
            (std::vector<KeyBindingGroupMetadata>{KeyBindingGroupMetadata{command, {2}, "Files"}}));

  // Written in the current form: trees, schema 3, no older members.
  const QJsonObject written = configuration.toJSON();
  EXPECT_EQ(written["schemaVersion"].toInt(), 3);
  EXPECT_EQ(written["commandTrees"].toArray().size(), 2);
  const QByteArray text = configuration.encode();
  // Searching the raw bytes finds an older member at any depth. The quotes around menu keep longer
  // names that begin with it from matching.
  EXPECT_FALSE(text.contains("spaceOrCommand"));
  EXPECT_FALSE(text.contains("\"menu\""));
  EXPECT_FALSE(text.contains("press"));
  // Reading the converted document and writing it again leaves the rows unchanged, so one pass
  // completes the conversion.
  EXPECT_EQ(reencoded(text)["bindings"], written["bindings"]);
}

TEST(AppConfiguration, MissingMembersTakeTheirDefaults) {
  // A null member still counts as present, so this is an empty configuration, whereas a document
  // with neither bindings nor commandTrees is refused.
  const auto nullBindings = decode(R"({"bindings": null})");
  ASSERT_TRUE(nullBindings.value.has_value());
  EXPECT_EQ(nullBindings.value->schemaVersion, 1);
  EXPECT_TRUE(nullBindings.value->commandTrees.empty());

  const auto emptyTrees = decode(R"({"commandTrees": [], "groupMetadata": null, "disabledApplications": null})");
  ASSERT_TRUE(emptyTrees.value.has_value());
  const QJsonObject written = emptyTrees.value->toJSON();
  // Empty lists are written out, not left away, so a saved document has all six members.
  EXPECT_EQ(written, (QJsonObject{{"schemaVersion", 3},
                                  {"commandTrees", QJsonArray{}},
                                  {"groupMetadata", QJsonArray{}},
                                  {"bindings", QJsonArray{}},
                                  {"disabledApplications", QJsonArray{}},
                                  {"suggestedDisabledApplicationPaths", QJsonArray{}}}));

  const auto seven = decode(R"({"schemaVersion": 7, "commandTrees": []})");
  ASSERT_TRUE(seven.value.has_value());
  // The version read is kept on the value, but writing puts 3 in its place, for older and newer
  // numbers alike.
  EXPECT_EQ(seven.value->schemaVersion, 7);
  EXPECT_EQ(seven.value->toJSON()["schemaVersion"].toInt(), 3);
}

TEST(AppConfiguration, TreesWinOverTheFlatCopy) {
  // The presence of commandTrees decides, not its content: even an empty list hides the flat rows.
  // The 42 cannot be read as a row, so decoding succeeds only if bindings is not looked at.
  const auto decoded = decode(R"({"commandTrees": [], "bindings": [{"keys": [1], "action": {"sleep": {}}}, 42]})");
  ASSERT_TRUE(decoded.value.has_value());
  EXPECT_TRUE(decoded.value->bindings().empty());
}

TEST(AppConfiguration, RefusesBadDocuments) {
  // ACTION is a marker that makes the text invalid JSON until withAction puts a real action in its
  // place.
  const QByteArray tree = R"({"id": "11111111-2222-3333-4444-555555555555",
      "leaderKey": {"hold": {"info": {"keepsTapFunction": true, "keyCode": 49}}}, "children": [],
      "actions": [ACTION]})";
  auto withAction = [&](const char* action) {
    // Replacing works on a copy, because replace changes the array in place and tree is needed for
    // the next call.
    QByteArray t = tree;
    t.replace("ACTION", action);
    return QByteArray(R"({"commandTrees": [)") + t + "]}";
  };
  // Each of these three documents leaves one member out of an otherwise full action: first
  // enabled, then order, then the continuation index. The first two are refused, and the third is
  // accepted at the end of the test.
  const QByteArray noEnabled = withAction(
      R"({"id": "11111111-2222-3333-4444-555555555556", "applicationScope": {"allBut": {"paths": []}},
          "action": {"sleep": {}}, "order": 0})");
  const QByteArray noOrder = withAction(
      R"({"id": "11111111-2222-3333-4444-555555555556", "enabled": true,
          "applicationScope": {"allBut": {"paths": []}}, "action": {"sleep": {}}})");
  const QByteArray noHold = withAction(
      R"({"id": "11111111-2222-3333-4444-555555555556", "enabled": true, "order": 0,
          "applicationScope": {"allBut": {"paths": []}}, "action": {"sleep": {}}})");
  // An action must have exactly one kind, so sleep together with switchWindow is refused instead
  // of one being picked. The last row has valid trees, but its group metadata lacks a leader key,
  // and that alone refuses the whole document.
  const std::vector<std::pair<QByteArray, QString>> refused = {
      {"{}", "Expected commandTrees or legacy bindings."},
      {R"({"groupMetadata": [], "disabledApplications": []})", "Expected commandTrees or legacy bindings."},
      {"[]", ""},
      {"not json", "The given data was not valid JSON."},
      {noEnabled, ""},
      {noOrder, ""},
      {R"({"bindings": [{"keys": [1], "action": {"sleep": {}, "switchWindow": {}}}]})",
       "Invalid number of keys found, expected one."},
      {R"({"commandTrees": [], "groupMetadata": [{"keys": [], "name": "x"}]})", ""},
  };
  for (const auto& [json, description] : refused) {
    const auto decoded = AppConfiguration::decode(json);
    EXPECT_FALSE(decoded.value.has_value()) << json.constData();
    // Stops the test here, since the lines below read the error.
    ASSERT_TRUE(decoded.error.has_value());
    // Rows without an expected text check the refusal alone and leave the wording free.
    if (!description.isEmpty()) {
      EXPECT_EQ(decoded.error->debugDescription(), description) << json.constData();
    }
  }
  EXPECT_EQ(AppConfiguration::decode("{}").error->kind(), common::DecodingError::Kind::KeyNotFound);
  // The fixed text does not name the missing key, so the path does: error
  // reports show the path of a missing member followed by its key.
  EXPECT_EQ(AppConfiguration::decode("{}").error->pathString(), "commandTrees");
  // The path ends at the action that lacks order, counting from zero in both lists, and does not
  // include the missing key.
  EXPECT_EQ(AppConfiguration::decode(noOrder).error->pathString(), "commandTrees.Index 0.actions.Index 0");

  // The continuation index is optional and written only when present.
  const auto decoded = AppConfiguration::decode(noHold);
  ASSERT_TRUE(decoded.value.has_value());
  EXPECT_FALSE(decoded.value->commandTrees[0].actions[0].holdContinuationIndexAfterAction.has_value());
  EXPECT_FALSE(decoded.value->encode().contains("holdContinuationIndexAfterAction"));
}

}  // namespace
