// Rows and command trees, identities, hold continuation, and building rows.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <thread>
#include <vector>

#include "CliTestSupport.h"
#include "cli/AppConfiguration.h"
#include "cli/CLIError.h"
#include "cli/DocumentCheck.h"
#include "cli/KeyBindingModel.h"
#include "common/JSONWriter.h"

using namespace cli;
using namespace clitest;

namespace {

// Takes key bindings through their two forms, flat rows and trees grouped by leader and trigger
// keys, and checks that nothing is lost or reordered on the way. Rows become trees through
// makeCommandTrees or FlatRows::buildForest, and flattenCommandTrees turns them back. The streamed
// writers must give the bytes encodeJSON gives for the same document built whole, and they run
// before the row objects are built, since that changes what they write from. The remaining tests
// cover loading checks, identity, hold continuation, building rows from options and new
// identifiers. The tests share helpers but no changing state.
QJsonObject tapCommandLeader() { return singleModifierLeaderKey(ModifierToken::command); }

TEST(KeyBindingModelTest, RowsToTreesAndBackKeepOrderAndFillDefaults) {
  // This row lacks an id, enabled, scope and action and has a member the model does not know, so
  // the way back shows each default and the loss of the extra one.
  QJsonObject sparse{{"keys", QJsonArray{14}}, {"leaderKey", holdLeader(49)}, {"extra", 1}};
  const Rows rows{row("A", holdLeader(49), {3, 5}), row("B", tapCommandLeader(), {1}), row("C", holdLeader(49), {3}),
                  row("D", holdLeader(49), {}), row("E", holdLeader(49), {3, 5}), sparse,
                  row("F", holdLeader(49), QJsonArray{3, "x", 5.7})};
  const QJsonArray trees = makeCommandTrees(rows);
  // Six of the seven rows share the hold leader and make one tree; B alone makes the other.
  ASSERT_EQ(trees.size(), 2);
  const QJsonObject space = trees.at(0).toObject();
  EXPECT_EQ(space.value("actions").toArray().size(), 1);  // D: no trigger keys
  const QJsonArray children = space.value("children").toArray();
  ASSERT_EQ(children.size(), 2);  // 3 and 14
  const QJsonObject three = children.at(0).toObject();
  EXPECT_EQ(three.value("key"), QJsonValue(3));
  EXPECT_EQ(three.value("actions").toArray().size(), 1);  // C
  const QJsonObject five = three.value("children").toArray().at(0).toObject();
  EXPECT_EQ(five.value("actions").toArray().size(), 3);  // A, E and F in row order
  EXPECT_EQ(five.value("actions").toArray().at(1).toObject().value("id").toString(), "E");
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                  .match(space.value("id").toString())
                  .hasMatch());

  const Rows back = flattenCommandTrees(trees);
  ASSERT_EQ(back.size(), rows.size());
  QStringList ids;
  for (const QJsonValue& r : back) ids.append(r.toObject().value("id").toString());
  // B lies in a tree of its own yet comes back second, so rows are put in their original order
  // across trees, not read off tree by tree. The sixth id is left out here because it is
  // generated.
  EXPECT_EQ(ids.mid(0, 5), (QStringList{"A", "B", "C", "D", "E"}));
  for (int i : {0, 1, 2, 3, 4}) EXPECT_EQ(back.at(i).toObject(), rows.at(i).toObject()) << i;
  const QJsonObject filled = back.at(5).toObject();
  EXPECT_FALSE(filled.contains("extra"));
  EXPECT_EQ(filled.value("enabled"), QJsonValue(true));
  EXPECT_EQ(filled.value("applicationScope").toObject(), defaultApplicationScope());
  EXPECT_EQ(filled.value("action").toObject(), QJsonObject());
  // A generated UUID text: 32 hex digits and 4 hyphens.
  EXPECT_EQ(filled.value("id").toString().size(), 36);
  // F was given 3, "x" and 5.7. The text is dropped and 5.7 is cut to 5, which is why F sits at
  // the same node as A and E.
  EXPECT_EQ(back.at(6).toObject().value("keys").toArray(), (QJsonArray{3, 5}));
}

TEST(KeyBindingModelTest, TreesWrittenFromTheirPartsMatchTheWriter) {
  QJsonObject held = row("H", holdLeader(49), {3, 5});
  held.insert("holdContinuationIndexAfterAction", -1);
  // This row has no leader at all and an empty key list, so its leader has to be supplied and its
  // action sits at the root of a tree.
  QJsonObject legacy{{"id", "L"}, {"keys", QJsonArray{}}, {"action", QJsonObject{{"sleep", QJsonObject{}}}}};
  QJsonObject unicode = row("U", tapCommandLeader(), {1},
                            QJsonObject{{"notification", QJsonObject{{"title", QString::fromUtf8("caf\u00e9 \"x\"\n/")}}}});
  const Rows rows{held, row("A", holdLeader(49), {3}), legacy, unicode, row("B", holdLeader(49), {3, 5, 7})};
  FlatRows flat(rows);
  const auto forest = flat.buildForest();
  const QJsonObject document{{"a", 1}, {"z", QJsonArray{}}};
  // Written before any row object is built: rows come straight from the entries.
  const FlatRows* flatRows = &flat;
  // The lazy members are handed over with commandTrees first, but QJsonObject keeps its names
  // sorted. To match the writer, the result must place bindings and then commandTrees between "a"
  // and "z". Each callback gets the depth it is to indent for.
  const QByteArray streamed = encodeJSONObjectInParallel(
      document, {LazyMember{"commandTrees", [&](int depth) { return forest->encodePieces(depth); }},
                 LazyMember{"bindings", [&](int depth) {
                              // Each call writes one row, given by its index, into the buffer it
                              // receives, so no row's text may depend on another having been
                              // written before it.
                              return encodeArrayPiecesInParallel(
                                  flatRows->size(),
                                  std::function<void(QByteArray&, qsizetype, int)>(
                                      [&](QByteArray& out, qsizetype i, int at) { flatRows->appendRowJSON(out, i, at); }),
                                  depth);
                            }}});
  QJsonObject full = document;
  full.insert("commandTrees", forest->toJSON());
  // toRows() builds the row objects, so the reference has to be put together after the streaming;
  // done earlier, the streamed text would no longer come from the entries.
  full.insert("bindings", flat.toRows());
  EXPECT_EQ(streamed, encodeJSON(full));
  // Once the row objects exist they are written as they are, with the same bytes.
  QByteArray again;
  flat.appendRowJSON(again, 0, 2);
  QByteArray expected;
  common::appendJSONAt(expected, flat.at(0), 2);
  EXPECT_EQ(again, expected);
  // The rows are what flattening the written trees gives back.
  EXPECT_EQ(flattenCommandTrees(forest->toJSON()), flat.toRows());
  // An empty forest is written as a bare pair of brackets, without a line break, at whatever
  // depth.
  EXPECT_EQ(CommandForest().encode(1), "[]");
}

// Built for writing, the forest writes each binding's shared members once, for
// its tree entry and its row alike: the document is still the writer's bytes,
// for rows made here and for entries read from a file and kept as they are.
TEST(KeyBindingModelTest, TreesAndRowsWrittenFromSharedTextsMatchTheWriter) {
  // Wraps a small object in the given number of one-member objects: nested(40) is 41 objects deep,
  // counting the innermost.
  auto nested = [](int levels) {
    QJsonValue value = QJsonObject{{"title", "deep"}};
    for (int i = 0; i < levels; ++i) value = QJsonObject{{"n", value}};
    return value.toObject();
  };
  QJsonObject held = row(uuid("H"), holdLeader(49), {3, 5});
  held.insert("holdContinuationIndexAfterAction", -1);
  const QJsonObject unicode = row(uuid("U"), tapCommandLeader(), {1},
                                  QJsonObject{{"notification", QJsonObject{{"title", QString::fromUtf8("caf\u00e9 \"x\"\n/")}}},
                                              {"actionDescription", QString::fromUtf8("\u65e5\u672c")}});
  // Entries as a file holds them: kept when they have the members a rebuild
  // writes (whatever their order's form), rebuilt when they have others.
  const QByteArray entries = R"([{"leaderKey": {"hold": {"info": {"keepsTapFunction": true, "keyCode": 49}}},
      "actions": [{"id": "R", "enabled": false, "order": 0.5, "applicationScope": {"only": {"paths": ["/a"]}},
                   "action": {"sleep": {}}}],
      "children": [{"key": 7, "actions": [
        {"id": "K", "enabled": true, "order": 1, "applicationScope": {"allBut": {"paths": []}},
         "action": {"openURL": {"url": "https://e.org/\u00e9"}}, "holdContinuationIndexAfterAction": -2},
        {"id": "X", "enabled": true, "order": 2, "applicationScope": {}, "action": {"sleep": {}}, "extra": 1},
        {"id": "M", "order": 3, "action": {"sleep": {}}}]}]}])";
  struct Case {
    const char* name;
    // A function rather than a finished value, so that each case starts from fresh rows whose
    // objects have not been built yet.
    std::function<FlatRows()> rows;
  };
  // In the entries read from a file, K is complete, X carries a foreign member and M lacks enabled
  // and applicationScope, so one input mixes entries of different completeness.
  const Case cases[] = {
      {"rows made here", [&] { return FlatRows(Rows{held, row(uuid("A"), holdLeader(49), {3}), unicode}); }},
      {"entries read from a file", [&] { return FlatRows::fromTrees(QJsonDocument::fromJson(entries).array()); }},
      {"entries read, then a row added",
       [&] {
         FlatRows rows = FlatRows::fromTrees(QJsonDocument::fromJson(entries).array());
         // The added row shares the leader and its first key, 7, with entries from the file, so a
         // row made here and entries read meet under one node.
         rows.append(row(uuid("N"), holdLeader(49), {7, 8}));
         return rows;
       }},
      {"an action nested past the deepest indentation",
       [&] { return FlatRows(Rows{row(uuid("D"), holdLeader(49), {2}, QJsonObject{{"notification", nested(40)}})}); }},
      {"a leader nested past the deepest indentation", [&] { return FlatRows(Rows{row(uuid("L"), nested(40), {2})}); }},
      {"a sequence whose entries lie past the deepest indentation",
       [&] {
         QJsonArray keys;
         // Each key adds a children array and a node object, two levels of indentation, so 40 keys
         // put the last entry more than 80 levels down. The row H beside it stays shallow.
         for (int k = 0; k < 40; ++k) keys.append(k % 5);
         return FlatRows(Rows{row(uuid("S"), holdLeader(49), keys), held});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlatRows flat = c.rows();
    const auto forest = flat.buildForest(true);
    const QJsonObject document{{"a", 1}};
    const QByteArray streamed = encodeJSONObjectInParallel(
        document, {LazyMember{"commandTrees", [&](int depth) { return forest->encodePieces(depth); }},
                   LazyMember{"bindings", [&](int depth) {
                                return encodeArrayPiecesInParallel(
                                    flat.size(),
                                    std::function<void(QByteArray&, qsizetype, int)>(
                                        [&](QByteArray& out, qsizetype i, int at) { flat.appendRowJSON(out, i, at); }),
                                    depth);
                              }}});
    QJsonObject full = document;
    full.insert("commandTrees", forest->toJSON());
    full.insert("bindings", flat.toRows());
    // As std::string, a mismatch is printed by gtest as text and not as a list of byte values.
    EXPECT_EQ(streamed.toStdString(), encodeJSON(full).toStdString());
  }
}

// The check of the trees a change writes walks the built trees; it gives the
// verdict of the shared rules on the whole document. A null member of a row
// is read as an absent one.
TEST(KeyBindingModelTest, BuiltTreesAreCheckedAsTheWholeDocumentIs) {
  QJsonObject nulls = row(uuid("N"), holdLeader(49), {14});
  // Null must count as absent for each of these. A null id or leader is therefore replaced when
  // the trees are built, as a missing one is, and the row still loads.
  for (const char* member : {"id", "enabled", "applicationScope", "holdContinuationIndexAfterAction", "leaderKey"}) {
    nulls.insert(member, QJsonValue());
  }
  QJsonObject textEnabled = row(uuid("E"), holdLeader(49), {14});
  textEnabled.insert("enabled", "yes");
  QJsonArray tooMany;
  // The bound is inclusive: 0 to 100 makes 101 keys.
  for (int i = 0; i <= 100; ++i) tooMany.append(4);
  struct Case {
    const char* what;
    QJsonObject row;
    bool loads;
  };
  const Case cases[] = {
      {"a sound row", row(uuid("A"), holdLeader(49), {14, 15}), true},
      {"null members", nulls, true},
      {"enabled as text", textEnabled, false},
      {"an id that is no UUID", row("A", holdLeader(49), {14}), false},
      {"a key past 32 bits", row(uuid("K"), holdLeader(49), {14, 4294967296.0}), false},
      {"101 keys", row(uuid("M"), holdLeader(49), tooMany), false},
      {"a leader without its key", row(uuid("L"), QJsonObject{{"hold", QJsonObject{{"info", QJsonObject{}}}}}, {14}), false},
  };
  for (const Case& c : cases) {
    // Each case stands beside a sound row, so one bad row is enough to make the whole forest
    // unloadable. The rows object is a temporary that ends with this statement; isLoadable and
    // toJSON have to work from what the forest itself holds.
    const auto forest = FlatRows(Rows{row(uuid("S"), holdLeader(49), {16}), c.row}).buildForest(true);
    EXPECT_EQ(forest->isLoadable(), c.loads) << c.what;
    // The configuration is a default one, so the trees alone decide the verdict. If a rule is
    // added to only one of the two checks, the two expectations part here.
    EXPECT_EQ(isLoadableDocument(loaderDocument(AppConfiguration{}, forest->toJSON())), c.loads) << c.what;
  }
}

TEST(KeyBindingModelTest, EqualOrdersSortBySummaryAndMissingOrdersGoLast) {
  auto entry = [](const char* id, QJsonValue order) {
    QJsonObject e{{"id", id}, {"action", QJsonObject{{"sleep", QJsonObject{}}}}};
    // A null argument leaves the member out altogether, which is how "none" comes to have no
    // order.
    if (!order.isNull()) e.insert("order", order);
    return e;
  };
  auto node = [](int key, const QJsonArray& actions) {
    return QJsonObject{{"id", "n"}, {"key", key}, {"actions", actions}, {"children", QJsonArray{}}};
  };
  // The node for key 14 comes before the one for key 0, so file order would give e before a. Both
  // have order 1, and the tie goes to the summary text. "lost" has the lowest order of all but
  // sits under a key that is not a number, so it is dropped with its node.
  const QJsonArray trees{QJsonObject{
      {"id", "t"},
      {"leaderKey", holdLeader(49)},
      {"actions", QJsonArray{}},
      {"children", QJsonArray{node(14, {entry("none", QJsonValue()), entry("e", 1)}), node(0, {entry("a", 1)}),
                              QJsonObject{{"key", "bad"}, {"actions", QJsonArray{entry("lost", 0)}}}}}}};
  const Rows rows = flattenCommandTrees(trees);
  QStringList ids;
  for (const QJsonValue& r : rows) ids.append(r.toObject().value("id").toString());
  EXPECT_EQ(ids, (QStringList{"a", "e", "none"}));  // "hold Space then A" before "... then E"
}

TEST(KeyBindingModelTest, IdentityIgnoresIdEnabledAndAction) {
  QJsonObject a = row("A", holdLeader(49), {14});
  // Differs from a in id, action, description and enabled, and in nothing that decides when the
  // binding fires.
  QJsonObject b = row("B", holdLeader(49), {14}, QJsonObject{{"openFinder", QJsonObject{}}, {"actionDescription", "x"}});
  b.insert("enabled", false);
  EXPECT_EQ(identity(a), identity(b));
  QJsonObject reordered = a;
  reordered.insert("applicationScope", QJsonObject{{"only", QJsonObject{{"paths", QJsonArray{"/a", "/b"}}}}});
  QJsonObject other = a;
  other.insert("applicationScope", QJsonObject{{"only", QJsonObject{{"paths", QJsonArray{"/b", "/a"}}}}});
  // The same two paths in another order are another identity: the list is compared as it stands,
  // not as a set.
  EXPECT_NE(identity(reordered), identity(other));
  QJsonObject noScope = a;
  noScope.remove("applicationScope");
  // A missing scope is not treated as equal to the scope the helper puts in a row, so defaults
  // have to be filled in before identities are compared.
  EXPECT_NE(identity(noScope), identity(a));
  // A value that is not an object is treated as an empty one, so the result holds the enabled
  // member and nothing else.
  EXPECT_EQ(keyBindingWithEnabled(QJsonValue(5), false).toObject(), (QJsonObject{{"enabled", false}}));
}

TEST(KeyBindingModelTest, HoldContinuationTable) {
  struct Case {
    const char* option;
    int keyCount;
    std::optional<int> stored;  // nullopt: left out
    bool fails;
  };
  // With n keys, level L is stored counted from the end, as L - n - 1: level 1 of 3 keys gives -3
  // and level 2 of 3 gives -2. "stay" is level n, so -1, and "parent" is level n - 1, so -2. Level
  // 0 is the root and is stored by leaving the member out, which is also where "parent" of one key
  // and "stay" of none end up. A level above n fails.
  const Case cases[] = {
      {"root", 1, {}, false},    {"level:0", 3, {}, false},  {"stay", 1, -1, false},    {"stay", 3, -1, false},
      {"parent", 1, {}, false},  {"parent", 2, -2, false},   {"level:1", 1, -1, false}, {"level:1", 3, -3, false},
      {"level:2", 1, {}, true},  {"level:2", 3, -2, false},  {"level:3", 2, {}, true},  {"stay", 0, {}, false},
      {"parent", 0, {}, false},  {"level:1", 0, {}, true},   {"Level:1", 1, {}, true},  {" stay", 1, {}, true},
  };
  for (const Case& test : cases) {
    QJsonArray keys;
    for (int i = 0; i < test.keyCount; ++i) keys.append(i);
    QJsonObject r = row("A", holdLeader(49), keys);
    // A stale value is planted first, so the cases that store nothing prove that the member is
    // removed and not merely left unwritten.
    r.insert("holdContinuationIndexAfterAction", -9);
    try {
      applyHoldContinuation(QString::fromUtf8(test.option), r);
      EXPECT_FALSE(test.fails) << test.option << " " << test.keyCount;
      if (test.stored) {
        EXPECT_EQ(r.value("holdContinuationIndexAfterAction"), QJsonValue(*test.stored)) << test.option;
      } else {
        EXPECT_FALSE(r.contains("holdContinuationIndexAfterAction")) << test.option << " " << test.keyCount;
      }
    } catch (const CLIError& error) {
      EXPECT_TRUE(test.fails) << test.option << " " << test.keyCount;
      // A text that cannot be parsed and a level beyond the keys give the same message, with the
      // option repeated exactly as typed, leading space included.
      EXPECT_EQ(error.errorDescription(), QStringLiteral("Invalid value for --hold-continuation: ") + test.option);
    }
  }
  // Tap leaders take no option at all and lose any stored value without one.
  QJsonObject tap = row("T", tapCommandLeader(), {1});
  tap.insert("holdContinuationIndexAfterAction", -1);
  // Even "root", which would store nothing, is refused for a tap leader; it is the option itself
  // that is not allowed.
  EXPECT_THROW(applyHoldContinuation(QStringLiteral("root"), tap), CLIError);
  applyHoldContinuation(std::nullopt, tap);
  EXPECT_FALSE(tap.contains("holdContinuationIndexAfterAction"));
  QJsonObject hold = row("H", holdLeader(49), {1, 2});
  hold.insert("holdContinuationIndexAfterAction", -1);
  // For a hold leader no option means no change, so the stored -1 stays.
  applyHoldContinuation(std::nullopt, hold);
  EXPECT_EQ(hold.value("holdContinuationIndexAfterAction"), QJsonValue(-1));
}

TEST(KeyBindingModelTest, LegacyRowsAreGroupedUnderTheLeaderTheAppReads) {
  QJsonObject spaceRow{{"id", "S"}, {"keys", QJsonArray{14}}, {"action", QJsonObject{{"sleep", QJsonObject{}}}}};
  QJsonObject commandRow = spaceRow;
  commandRow.insert("id", "C");
  commandRow.insert("spaceOrCommand", QJsonObject{{"command", QJsonObject{}}});
  // A null leaderKey counts as missing, so the older spaceOrCommand member decides. N therefore
  // joins S under hold with key 49, the leader used when neither member is there, and three rows
  // make only two trees.
  QJsonObject nullLeader = spaceRow;
  nullLeader.insert("id", "N");
  nullLeader.insert("leaderKey", QJsonValue());
  nullLeader.insert("spaceOrCommand", QJsonObject{{"space", QJsonObject{}}});
  const QJsonArray trees = makeCommandTrees(Rows{spaceRow, commandRow, nullLeader});
  ASSERT_EQ(trees.size(), 2);
  EXPECT_EQ(trees.at(0).toObject().value("leaderKey").toObject(), holdLeaderKey(49));
  EXPECT_EQ(trees.at(1).toObject().value("leaderKey").toObject(), tapCommandLeader());
  for (const QJsonValue& tree : trees) EXPECT_TRUE(isReadableLeaderKey(tree.toObject().value("leaderKey")));
  // A tree without a leader flattens to rows with a null leader; rebuilding
  // them gives the app's default leader instead of a null one.
  const QJsonArray leaderless{QJsonObject{{"id", "t"}, {"actions", QJsonArray{QJsonObject{{"id", "X"}, {"order", 0}}}}}};
  const QJsonArray rebuilt = makeCommandTrees(flattenCommandTrees(leaderless));
  EXPECT_EQ(rebuilt.at(0).toObject().value("leaderKey").toObject(), holdLeaderKey(49));
}

TEST(KeyBindingModelTest, BuildingAndUpdatingRows) {
  Options add({"--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "f,a", "--notification", "Folder A"},
              {}, {"--leader-kind", "--leader-key", "--trigger-keys", "--notification"});
  const auto shortcut = Shortcut::parse(add, true);
  // Two keys with "stay" store -1, counted from the end of the sequence.
  QJsonObject made = makeKeyBinding(*shortcut, *actionFromOptions(add), QStringLiteral("note"), QStringLiteral("stay"));
  EXPECT_EQ(made.value("holdContinuationIndexAfterAction"), QJsonValue(-1));
  EXPECT_EQ(made.value("action").toObject().value("actionDescription").toString(), "note");
  EXPECT_FALSE(made.value("action").toObject().contains("description"));
  // A null QString stores no description. An empty text given as an option to an update, further
  // down, is stored as an empty one.
  EXPECT_FALSE(makeKeyBinding(*shortcut, QJsonObject{}, QString(), std::nullopt).value("action").toObject().contains(
      "actionDescription"));

  // The id and the action are placeholders, and identity() ignores both. The keys keep the order
  // typed: f is 3 and a is 0.
  const QJsonObject candidate = makeConflictCandidate(*shortcut);
  EXPECT_EQ(candidate.value("id").toString(), "candidate");
  EXPECT_EQ(candidate.value("keys").toArray(), (QJsonArray{3, 0}));
  EXPECT_EQ(candidate.value("action").toObject(),
            (QJsonObject{{"notification", QJsonObject{{"title", "Candidate"}}}}));

  const QSet<QString> values{"--description", "--leader-kind", "--leader-key", "--leader-modifiers", "--trigger-keys",
                             "--open-finder", "--hold-continuation"};
  auto update = [&](const QStringList& arguments) {
    // Each update starts from the same made row and returns a new one, so the checks below do not
    // build on each other.
    return keyBindingUpdating(made, Options(arguments, {"--open-finder"}, values));
  };
  // A description alone is changed inside the existing action, so the notification stays.
  QJsonObject described = update({"--description", ""});
  EXPECT_EQ(described.value("action").toObject().value("actionDescription").toString(), "");
  EXPECT_TRUE(described.value("action").toObject().contains("notification"));
  QJsonObject replaced = update({"--open-finder"});
  // A new action replaces the old one whole, and the old description "note" goes with it. The id
  // stays, so the binding is still the same one.
  EXPECT_EQ(replaced.value("action").toObject(), (QJsonObject{{"openFinder", QJsonObject{}}}));
  EXPECT_EQ(replaced.value("id"), made.value("id"));
  QJsonObject toTap = update({"--leader-kind", "tap", "--leader-key", "command", "--trigger-keys", "s"});
  // The -1 stored for the hold leader would mean nothing under a tap leader, so changing the kind
  // removes it.
  EXPECT_FALSE(toTap.contains("holdContinuationIndexAfterAction"));
  EXPECT_EQ(update({}), made);
  try {
    // The shortcut is replaced as a whole: new trigger keys are not combined with the old leader,
    // and the first missing part is named.
    update({"--trigger-keys", "e"});
    ADD_FAILURE();
  } catch (const CLIError& error) {
    EXPECT_EQ(error.errorDescription(), "Missing value for --leader-kind");
  }
}

}  // namespace

namespace {

// Identifiers drawn from a batch of random bytes must still be well-formed
// version-4 UUIDs, and distinct across threads and batches.
TEST(KeyBindingModelTest, NewIdentifiersAreDistinctVersion4UUIDs) {
  // The third group starts with the version digit 4. The fourth starts with 8, 9, A or B, the four
  // hex digits whose top two bits are 10, which mark the UUID variant.
  static const QRegularExpression form(
      QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
  // Sized before any thread starts and not resized afterwards, so the reference each thread holds
  // to its own list stays valid and no lock is needed.
  std::vector<QStringList> perThread(4);
  std::vector<std::thread> threads;
  for (QStringList& ids : perThread) {
    threads.emplace_back([&ids] {
      for (int i = 0; i < 1000; ++i) ids.append(cli::newUUIDString());
    });
  }
  // All threads must have ended before the lists are read below; joining also makes their writes
  // visible here.
  for (std::thread& t : threads) t.join();
  QSet<QString> seen;
  for (const QStringList& ids : perThread) {
    for (const QString& id : ids) {
      EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
      seen.insert(id);
    }
  }
  // Four threads of 1000 each. A repeated identifier would be stored once and leave the set
  // smaller.
  EXPECT_EQ(seen.size(), 4000);
}

}  // namespace
