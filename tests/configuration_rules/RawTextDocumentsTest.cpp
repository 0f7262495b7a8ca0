// Configuration files as a person could type them, which no JSON writer
// makes: member names repeated or written with escapes, broken syntax or
// bytes that are not UTF-8 in the parts a fast reader passes over, nesting
// past the readers' limit inside one tree node, null members in the older
// form, and names that begin with U+FEFF (a character of the name, as JSON
// has it, which QString::fromUtf8 would drop). For each, the app's loader
// gives the verdict (where the table states how many bindings JSON's reading
// of the text holds, the app and the tool must both list that many); the
// built orvane-cli must then refuse to change a file the app refuses (dry
// runs too) and leave it as it was, and its change to a file the app loads
// must load again with every binding the app had.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>

#include "common/AtomicFile.h"
#include "model/AppConfiguration.h"
#include "store/ConfigurationStore.h"
#include "support/ToolRun.h"

namespace {

QByteArray uuid(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')).toUtf8(); }

const QByteArray kLeader = R"({"hold": {"info": {"keepsTapFunction": true, "keyCode": 49}}})";
const QByteArray kScope = R"({"allBut": {"paths": []}})";

QByteArray entry(int id) {
  return R"({"id": ")" + uuid(id) + R"(", "enabled": true, "applicationScope": )" + kScope +
         R"(, "action": {"sleep": {}}, "order": )" + QByteArray::number(id) + "}";
}

// A first-level node on `key` holding binding `id`; its own id "nope" when
// `sound` is false (the app refuses that).
QByteArray node(int id, int key, bool sound = true, const QByteArray& extra = {}) {
  return R"({"id": ")" + (sound ? uuid(100 + id) : QByteArray("nope")) + R"(", "key": )" + QByteArray::number(key) +
         R"(, "actions": [)" + entry(id) + R"(], "children": [])" + extra + "}";
}

// A tree whose members after the leader are `children` as typed ("\"children\": [...]").
QByteArray tree(const QByteArray& children) {
  return R"({"id": ")" + uuid(900) + R"(", "leaderKey": )" + kLeader + R"(, "actions": [], )" + children + "}";
}
QByteArray children(const QByteArray& nodes) { return "\"children\": [" + nodes + "]"; }

// A document with the trees member(s) as typed, and the flat copy after them.
QByteArray document(const QByteArray& trees, const QByteArray& flat = R"("bindings": [])") {
  return "{\"schemaVersion\": 3, " + trees + ", " + flat + "}\n";
}
QByteArray trees(const QByteArray& tree) { return "\"commandTrees\": [" + tree + "]"; }

QByteArray nested(int depth, const QByteArray& inner = "1") {
  return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

// The older form: flat rows only.
QByteArray legacyRow(int id, int key, const QByteArray& members) {
  return R"({"id": ")" + uuid(id) + R"(", "keys": [)" + QByteArray::number(key) + R"(], "action": {"sleep": {}}, )" +
         members + "}";
}

struct Case {
  const char* what;
  QByteArray text;
  bool appLoads;
  int bindings = -1;  // how many bindings JSON's reading of the text holds (-1: not stated)
};

// U+FEFF as UTF-8, and a name that begins with it, raw or escaped.
const QByteArray kBOM = "\xEF\xBB\xBF";
QByteArray bomName(const char* name) { return "\"" + kBOM + name + "\""; }
QByteArray escapedBomName(const char* name) { return QByteArray("\"\\ufeff") + name + "\"";}

std::vector<Case> cases() {
  const QByteArray j = node(1, 38);
  const QByteArray k = node(2, 40);
  const QByteArray bad = node(3, 37, false);
  const QByteArray goodTree = tree(children(j));
  const QByteArray badTree = tree(children(bad));
  const QByteArray row = legacyRow(5, 38, R"("enabled": true)");
  return {
      {"the plain document", document(trees(goodTree)), true},
      // Names the tool splits at, repeated or escaped: the last counts, decoded.
      {"children, then children escaped", document(trees(tree(children(j) + R"(, "childre\u006e": [)" + k + "]"))), true},
      {"children escaped, then children", document(trees(tree(R"("childre\u006e": [)" + k + "], " + children(j)))), true},
      {"children twice", document(trees(tree(children(j) + ", " + children(k)))), true},
      {"faulty children, then sound ones escaped",
       document(trees(tree(children(bad) + R"(, "\u0063hildren": [)" + k + "]"))), true},
      {"sound children, then faulty ones escaped",
       document(trees(tree(children(k) + R"(, "\u0063hildren": [)" + bad + "]"))), false},
      {"children, then children that are no list", document(trees(tree(children(j) + R"(, "children": 5)"))), false},
      {"only escaped children", document(trees(tree(R"("c\u0068ildren": [)" + j + "]"))), true},
      {"faulty trees, then sound ones escaped",
       document(trees(badTree) + R"(, "commandTree\u0073": [)" + goodTree + "]"), true},
      {"sound trees, then faulty ones escaped",
       document(trees(goodTree) + R"(, "commandTree\u0073": [)" + badTree + "]"), false},
      {"faulty trees, then sound ones", document(trees(badTree) + ", " + trees(goodTree)), true},
      {"only escaped trees", document(R"("commandTree\u0073": [)" + goodTree + "]"), true},
      {"trees, then trees of null beside flat rows",
       document(trees(badTree) + R"(, "commandTrees": null)", "\"bindings\": [" + row + "]"), true},
      {"a flat copy twice, the first no list", document(trees(goodTree), R"("bindings": 7, "bindin\u0067s": [])"), true},
      // Broken syntax and stray bytes in what the tool does not parse.
      {"a trailing comma in the flat copy", document(trees(goodTree), "\"bindings\": [" + row + ",]"), false},
      {"a Latin-1 byte in the flat copy", document(trees(goodTree), "\"bindings\": [\"caf\xe9\"]"), false},
      {"a missing colon in the flat copy", document(trees(goodTree), R"("bindings": [{"a" 1}])"), false},
      {"a trailing comma in an escaped flat copy", document(trees(goodTree), R"("bindin\u0067s": [1,])"), false},
      {"a Latin-1 byte in a first list of trees",
       document("\"commandTrees\": [\"\xe9\"], " + trees(goodTree)), false},
      {"text after the document", document(trees(goodTree)) + "x", false},
      // Nesting: the document, its trees list, a tree, its children and a
      // node hold a member's arrays. Qt's reader takes 1,024 levels.
      {"1,024 levels inside a node", document(trees(tree(children(node(1, 38, true, ", \"deep\": " + nested(1019)))))), true},
      {"1,025 levels inside a node", document(trees(tree(children(node(1, 38, true, ", \"deep\": " + nested(1020)))))), false},
      {"1,026 levels inside a node", document(trees(tree(children(node(1, 38, true, ", \"deep\": " + nested(1021)))))), false},
      {"1,025 levels in the flat copy", document(trees(goodTree), "\"bindings\": " + nested(1024)), false},
      // A name that begins with U+FEFF is another name: the plain one counts.
      {"children, then children after an escaped U+FEFF",
       document(trees(tree(R"("children": [], )" + escapedBomName("children") + ": [" + j + ", " + k + "]"))), true, 0},
      {"children, then children after a raw U+FEFF",
       document(trees(tree(R"("children": [], )" + bomName("children") + ": [" + j + ", " + k + "]"))), true, 0},
      {"children after a raw U+FEFF, then children",
       document(trees(tree(bomName("children") + ": [" + k + "], " + children(j)))), true, 1},
      {"only children after a raw U+FEFF", document(trees(tree(bomName("children") + ": [" + j + "]"))), false},
      {"trees, then trees after a raw U+FEFF",
       document(R"("commandTrees": [], )" + bomName("commandTrees") + ": [" + goodTree + "]"), true, 0},
      {"trees, then trees after an escaped U+FEFF",
       document(R"("commandTrees": [], )" + escapedBomName("commandTrees") + ": [" + goodTree + "]"), true, 0},
      {"trees after a raw U+FEFF in a text only Qt's parser reads",
       document(R"("commandTrees": [], )" + bomName("commandTrees") + ": [" + goodTree + "]", R"("bindings": [], "x": "\ud800")"), true, 0},
      {"a byte order mark before the document", kBOM + document(trees(goodTree)), true, 1},
      // The older form: a null member reads as an absent one.
      {"older rows with null members",
       "{\"schemaVersion\": 2, \"bindings\": [" + legacyRow(1, 38, R"("enabled": null)") + ", " +
           legacyRow(2, 40, R"("applicationScope": null)") + ", " +
           R"({"id": null, "keys": [37], "action": {"sleep": {}}}, )" +
           legacyRow(4, 45, R"("holdContinuationIndexAfterAction": null, "leaderKey": null)") + "]}",
       true},
  };
}

// The bindings the app loads from `path` (each without its id, which the app
// makes afresh for a row without one), or nothing when it refuses the file.
std::optional<std::vector<QByteArray>> appBindings(const QString& path) {
  try {
    std::vector<QByteArray> out;
    for (const auto& row : ConfigurationStore::readConfigurationFile(path).bindings()) {
      QJsonObject object = row.toJSON();
      object.remove("id");
      out.push_back(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    std::sort(out.begin(), out.end());
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

using testsupport::ToolRun;
using testsupport::runTool;

TEST(RawTextDocuments, TheToolChangesExactlyTheFilesTheAppLoadsAndKeepsEveryBinding) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString config = dir.filePath("config.json");
  const QStringList add{"bindings", "add", "--leader-kind", "hold", "--leader-key", "space",
                        "--sleep", "--trigger-keys", "h", "--config", config};
  for (const Case& c : cases()) {
    ASSERT_TRUE(common::writeFileAtomically(config, c.text));
    const auto before = appBindings(config);
    EXPECT_EQ(before.has_value(), c.appLoads) << c.what;
    if (before && c.bindings >= 0) {
      EXPECT_EQ(before->size(), size_t(c.bindings)) << c.what << ": the app's reading";
      const ToolRun list = runTool({"bindings", "list", "--json", "--config", config});
      EXPECT_EQ(list.exitCode, 0) << c.what << ": " << list.err.constData();
      EXPECT_EQ(QJsonDocument::fromJson(list.out).object().value("data").toObject().value("keyBindings").toArray().size(),
                c.bindings)
          << c.what << ": the tool's reading";
    }
    if (!before) {
      for (const QStringList& arguments : {add + QStringList{"--dry-run"}, add}) {
        const ToolRun run = runTool(arguments);
        EXPECT_NE(run.exitCode, 0) << c.what << ": " << arguments.join(' ').toStdString();
      }
      EXPECT_TRUE(common::readFile(config) == c.text) << c.what << ": the file was changed";
      continue;
    }
    const ToolRun run = runTool(add);
    EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err.constData();
    const auto after = appBindings(config);
    if (!after) {
      ADD_FAILURE() << c.what << ": the app refuses the file the tool wrote";
      continue;
    }
    EXPECT_EQ(after->size(), before->size() + 1) << c.what;
    EXPECT_TRUE(std::includes(after->begin(), after->end(), before->begin(), before->end()))
        << c.what << ": a binding the app had is gone";
  }
}

}  // namespace
