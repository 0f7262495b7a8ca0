// The app's loader and the command-line tool give every configuration file
// one verdict. The app decodes into its typed model and sets a file it
// refuses aside; the tool keeps the document untyped and, before a change,
// checks what it read with the shared rules. Each document below is read by
// both: the app through its store's decoding, the tool through its reading
// and the check its writing commands apply. Where the app refuses, a change
// by the tool is refused and the file stays as it was (the tool rebuilds the
// trees it writes, which would otherwise mend or drop what the app refuses);
// where the app loads, the tool's change loads too.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>

#include "cli/CLIError.h"
#include "cli/ConfigStore.h"
#include "cli/DocumentCheck.h"
#include "cli/JSONValue.h"
#include "cli/KeyBindingModel.h"
#include "cli/Operations.h"
#include "common/AtomicFile.h"
#include "common/ConfigurationRules.h"
#include "model/AppConfiguration.h"
#include "store/ConfigurationStore.h"

namespace rules = common::configurationRules;

namespace {

QString uuid(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

QJsonObject parse(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

QJsonObject holdSpace() { return parse(R"({"hold":{"info":{"keepsTapFunction":true,"keyCode":49}}})"); }
QJsonObject tapCombo() { return parse(R"({"tap":{"info":{"hotKey":{"combo":{"info":{"keyCode":49,"modifiersCode":4096}}}}}})"); }
QJsonObject allBut() { return parse(R"({"allBut":{"paths":[]}})"); }

QJsonObject entry(int id, int order, const QJsonObject& action) {
  return QJsonObject{{"id", uuid(id)}, {"enabled", true}, {"applicationScope", allBut()}, {"action", action}, {"order", order}};
}

QJsonObject node(int id, int key, const QJsonArray& actions, const QJsonArray& children = {}) {
  return QJsonObject{{"id", uuid(id)}, {"key", key}, {"actions", actions}, {"children", children}};
}

// A binding whose sequence is `length` keys (J and K by turns) at the end of
// a chain of nodes with UUIDs of their own.
QJsonObject chain(int length, int bindingId) {
  QJsonObject last = node(500 + length, length % 2 ? 38 : 40, QJsonArray{entry(bindingId, 10, parse(R"({"sleep":{}})"))});
  for (int depth = length - 1; depth >= 1; --depth) {
    last = node(500 + depth, depth % 2 ? 38 : 40, QJsonArray{}, QJsonArray{last});
  }
  return last;
}

// Four bindings under two leaders: one on the leader alone, J, J K (with a
// hold continuation) and a tapped combination's A; a group name; disabled
// applications.
QJsonObject document() {
  QJsonObject holdContinuing = entry(3, 2, parse(R"({"runShellCommand":{"command":"echo hi"}})"));
  holdContinuing.insert("holdContinuationIndexAfterAction", -1);
  const QJsonObject hold{
      {"id", uuid(100)},
      {"leaderKey", holdSpace()},
      {"actions", QJsonArray{entry(1, 0, parse(R"({"sleep":{}})"))}},
      {"children", QJsonArray{node(101, 38, QJsonArray{entry(2, 1, parse(R"({"insertText":{"mode":"typing","text":"hi"}})"))},
                                   QJsonArray{node(102, 40, QJsonArray{holdContinuing})})}}};
  const QJsonObject tap{
      {"id", uuid(200)},
      {"leaderKey", tapCombo()},
      {"actions", QJsonArray{}},
      {"children",
       QJsonArray{node(201, 0,
                       QJsonArray{entry(4, 3, parse(R"({"focusBrowserTab":{"info":{"browser":"safari","matchKind":"exactURL","matchValue":"m"}}})"))})}}};
  return QJsonObject{{"schemaVersion", 3},
                     {"commandTrees", QJsonArray{hold, tap}},
                     {"groupMetadata", QJsonArray{QJsonObject{{"leaderKey", holdSpace()}, {"keys", QJsonArray{38}}, {"name", "Jumps"}}}},
                     {"disabledApplications", QJsonArray{"/usr/bin/x"}},
                     {"suggestedDisabledApplicationPaths", QJsonArray{}}};
}

// The same bindings in the older form: flat rows and no trees.
QJsonObject legacyDocument() {
  const auto row = [](int id, const QJsonArray& keys, const QJsonObject& action) {
    return QJsonObject{{"id", uuid(id)}, {"enabled", true}, {"applicationScope", allBut()}, {"keys", keys}, {"action", action}};
  };
  QJsonObject tapped = row(4, QJsonArray{0}, parse(R"({"openFinder":{}})"));
  tapped.insert("spaceOrCommand", parse(R"({"command":{}})"));
  return QJsonObject{{"bindings", QJsonArray{row(1, {}, parse(R"({"sleep":{}})")),
                                             row(2, QJsonArray{38}, parse(R"({"sleep":{}})")), tapped}}};
}

// `value` with the member at `path` ("commandTrees.0.children.0.id") set to
// `replacement` (an index one past the end appends), or removed when that is
// undefined.
QJsonValue edited(const QJsonValue& value, QStringList path, const QJsonValue& replacement) {
  const QString step = path.takeFirst();
  bool isIndex = false;
  const int index = step.toInt(&isIndex);
  if (isIndex) {
    QJsonArray array = value.toArray();
    if (path.isEmpty()) {
      if (replacement.isUndefined()) array.removeAt(index);
      else if (index == array.size()) array.append(replacement);
      else array.replace(index, replacement);
    } else {
      array.replace(index, edited(array.at(index), path, replacement));
    }
    return array;
  }
  QJsonObject object = value.toObject();
  if (path.isEmpty()) {
    if (replacement.isUndefined()) object.remove(step);
    else object.insert(step, replacement);
  } else {
    object.insert(step, edited(object.value(step), path, replacement));
  }
  return object;
}

QByteArray text(const QJsonObject& object) { return QJsonDocument(object).toJson(); }
QByteArray with(const char* path, const QJsonValue& replacement, const QJsonObject& base = document()) {
  return text(edited(base, QString::fromLatin1(path).split('.'), replacement).toObject());
}
QByteArray without(const char* path, const QJsonObject& base = document()) {
  return with(path, QJsonValue(QJsonValue::Undefined), base);
}

// nullopt: the app loads the file; else why it refuses it.
std::optional<QString> appVerdict(const QString& path) {
  try {
    ConfigurationStore::readConfigurationFile(path);
    return std::nullopt;
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
}

// nullopt: the tool's writing commands may change the file; else why not (it
// cannot read it, or the app would refuse what it read).
std::optional<QString> toolVerdict(const QString& path) {
  try {
    return cli::unloadableReadProblem(cli::ConfigStore(path).load());
  } catch (const cli::CLIError& error) {
    return error.errorDescription();
  }
}

cli::Options options(const QString& config, const QMap<QString, QString>& values, const QSet<QString>& flags = {}) {
  cli::Options made;
  made.values = values;
  made.values.insert("--config", config);
  made.flags = flags;
  return made;
}

struct Case {
  const char* what;
  QByteArray document;
  bool appLoads;
};

class LoaderAgreement : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  // Both verdicts on `bytes`: equal to each other and to `appLoads`.
  void expectSameVerdict(const QByteArray& bytes, bool appLoads, const std::string& what) {
    ASSERT_TRUE(common::writeFileAtomically(config, bytes));
    const auto app = appVerdict(config);
    const auto tool = toolVerdict(config);
    EXPECT_EQ(!app.has_value(), appLoads) << what << ": the app says " << app.value_or("it loads").toStdString();
    EXPECT_EQ(app.has_value(), tool.has_value())
        << what << ": the app says " << app.value_or("it loads").toStdString() << "; the tool says "
        << tool.value_or("it may change it").toStdString();
  }

  // A binding added by the tool (its writing path, in this process): refused
  // with the file as it was where the app refuses the file, and otherwise
  // written as a file the app loads. A refused file is still listed.
  void expectWriteVerdict(const QByteArray& bytes, bool appLoads, const std::string& what) {
    ASSERT_TRUE(common::writeFileAtomically(config, bytes));
    const auto add = options(config, {{"--leader-kind", "hold"}, {"--leader-key", "space"}, {"--trigger-keys", "h"}},
                             {"--sleep"});
    std::optional<QString> refusal;
    try {
      cli::addKeyBinding(add);
    } catch (const cli::CLIError& error) {
      refusal = error.errorDescription();
    }
    if (!appLoads) {
      EXPECT_TRUE(refusal) << what << ": the tool wrote over a file the app refuses";
      EXPECT_EQ(common::readFile(config).value_or(QByteArray()), bytes) << what;
      bool readable = true;
      try {
        cli::ConfigStore(config).load();
      } catch (const cli::CLIError&) {
        readable = false;
      }
      if (readable) EXPECT_NO_THROW(cli::listKeyBindings(options(config, {}))) << what;
      return;
    }
    EXPECT_FALSE(refusal) << what << ": " << refusal->toStdString();
    EXPECT_EQ(appVerdict(config), std::nullopt) << what << ": the tool wrote a file the app refuses";
  }

  QTemporaryDir dir;
  const QString config = dir.filePath("config.json");
};

// Values put in place of a member: other types, a text that is no UUID, and
// one that is.
const QJsonValue kReplacements[] = {QJsonValue(QJsonValue::Null), QJsonValue(true),  QJsonValue(7),
                                    QJsonValue(1.5),              QJsonValue(-1),    QJsonValue(4294967296.0),
                                    QJsonValue(QJsonArray{}),     QJsonValue(QJsonObject{}), QJsonValue(""),
                                    QJsonValue("nope"),           QJsonValue(uuid(77))};

// Every variant of `value` with one member or element (at any depth) removed
// or replaced.
void mutate(const QJsonValue& value, const std::function<void(const QJsonValue&)>& visit) {
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      QJsonObject changed = object;
      changed.remove(it.key());
      visit(changed);
      for (const QJsonValue& other : kReplacements) {
        changed = object;
        changed.insert(it.key(), other);
        visit(changed);
      }
      mutate(it.value(), [&](const QJsonValue& inner) {
        QJsonObject nested = object;
        nested.insert(it.key(), inner);
        visit(nested);
      });
    }
  } else if (value.isArray()) {
    const QJsonArray array = value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
      QJsonArray changed = array;
      changed.removeAt(i);
      visit(changed);
      for (const QJsonValue& other : kReplacements) {
        changed = array;
        changed.replace(i, other);
        visit(changed);
      }
      mutate(array.at(i), [&](const QJsonValue& inner) {
        QJsonArray nested = array;
        nested.replace(i, inner);
        visit(nested);
      });
    }
  }
}

TEST_F(LoaderAgreement, EveryRefusalOfTheAppsLoaderIsTheToolsToo) {
  const QJsonObject deep100 = edited(document(), {"commandTrees", "0", "children", "1"}, chain(100, 9)).toObject();
  QJsonArray keys100;
  for (int i = 0; i < 100; ++i) keys100.append(4);
  QJsonArray keys101 = keys100;
  keys101.append(4);
  QByteArray duplicateOrder = text(document());
  // The last of two members of one name counts, for both.
  duplicateOrder.replace("\"order\": 0", "\"order\": \"first\", \"order\": 0");

  const Case cases[] = {
      {"the document as made", text(document()), true},
      {"the older form", text(legacyDocument()), true},
      // Sequence length: the trees nest one node per key.
      {"a sequence of 100 keys", text(deep100), true},
      {"a sequence of 101 keys", with("commandTrees.0.children.1", chain(101, 9)), false},
      {"101 keys in a flat row", with("bindings.1.keys", keys101, legacyDocument()), false},
      {"100 keys in a flat row", with("bindings.1.keys", keys100, legacyDocument()), true},
      // Ids of trees, nodes and bindings.
      {"a tree node id \"nope\"", with("commandTrees.0.children.0.id", "nope"), false},
      {"a tree id \"nope\"", with("commandTrees.1.id", "nope"), false},
      {"a binding id \"not-a-uuid\"", with("commandTrees.0.children.0.actions.0.id", "not-a-uuid"), false},
      {"a binding id in lower case", with("commandTrees.0.children.0.actions.0.id", uuid(2).toLower().replace('0', 'a')), true},
      {"a binding without an id", without("commandTrees.0.actions.0.id"), false},
      {"a tree node without an id", without("commandTrees.0.children.0.children.0.id"), false},
      {"a flat row id \"x\"", with("bindings.0.id", "x", legacyDocument()), false},
      // Leaders.
      {"a tree without leaderKey", without("commandTrees.0.leaderKey"), false},
      {"a leader of no known kind", with("commandTrees.0.leaderKey", parse(R"({"long":{}})")), false},
      {"a hold leader without its key", without("commandTrees.0.leaderKey.hold.info.keyCode"), false},
      {"a tapped leader's key code of -1", with("commandTrees.1.leaderKey.tap.info.hotKey.combo.info.keyCode", -1), false},
      {"a flat row with both older leaders", with("bindings.2.spaceOrCommand", parse(R"({"space":{},"command":{}})"), legacyDocument()), false},
      // Orders and hold continuations.
      {"an order \"first\"", with("commandTrees.0.children.0.actions.0.order", "first"), false},
      {"an order of 1.5", with("commandTrees.0.children.0.actions.0.order", 1.5), false},
      {"an order past 32 bits", with("commandTrees.0.children.0.actions.0.order", 4294967296.0), false},
      {"an action without order", without("commandTrees.0.children.0.actions.0.order"), false},
      {"two orders, the last a number", duplicateOrder, true},
      {"a hold continuation \"x\"", with("commandTrees.0.children.0.children.0.actions.0.holdContinuationIndexAfterAction", "x"), false},
      {"a hold continuation of 0.5", with("commandTrees.0.children.0.children.0.actions.0.holdContinuationIndexAfterAction", 0.5), false},
      {"a hold continuation of null", with("commandTrees.0.children.0.children.0.actions.0.holdContinuationIndexAfterAction", QJsonValue()), true},
      // Tree nodes.
      {"a node key \"J\"", with("commandTrees.0.children.0.key", "J"), false},
      {"a node key past 32 bits", with("commandTrees.0.children.0.key", 4294967296.0), false},
      {"a node without children", without("commandTrees.0.children.0.children.0.children"), false},
      {"a node whose actions are null", with("commandTrees.0.children.0.actions", QJsonValue()), false},
      {"a child that is no node", with("commandTrees.0.children.0.children.0", 7), false},
      {"a tree without actions", without("commandTrees.1.actions"), false},
      // The members of a binding.
      {"a binding without enabled", without("commandTrees.0.children.0.actions.0.enabled"), false},
      {"a binding without applicationScope", without("commandTrees.0.children.0.actions.0.applicationScope"), false},
      {"a binding without action", without("commandTrees.0.children.0.actions.0.action"), false},
      {"a binding of no known action", with("commandTrees.0.children.0.actions.0.action", parse(R"({"teleport":{}})")), false},
      {"typing text typing cannot type", with("commandTrees.0.children.0.actions.0.action.insertText.text", "Grüße"), false},
      {"a browser tab without match", with("commandTrees.1.children.0.actions.0.action.focusBrowserTab.info.matchValue", " "), false},
      {"members the app does not know", with("commandTrees.0.children.0.actions.0.colour", "blue"), true},
      // Group names.
      {"a group name without leaderKey", without("groupMetadata.0.leaderKey"), false},
      {"a group name without name", without("groupMetadata.0.name"), false},
      {"a group name's keys of 1.5", with("groupMetadata.0.keys", QJsonArray{1.5}), false},
      {"a group name for no binding", with("groupMetadata.0.keys", QJsonArray{1, 2, 3}), true},
      // The document.
      {"a schema version past 32 bits", with("schemaVersion", 4294967296.0), false},
      {"a schema version of 1.5", with("schemaVersion", 1.5), false},
      {"no trees and no flat rows", without("commandTrees"), false},
      {"trees of null beside flat rows", text(QJsonObject{{"commandTrees", QJsonValue()}, {"bindings", legacyDocument().value("bindings")}}), true},
      {"trees that are no list", with("commandTrees", "all"), false},
      {"a disabled application of 1", with("disabledApplications", QJsonArray{1}), false},
      {"not JSON", QByteArray("{\"commandTrees\": ["), false},
  };
  for (const Case& c : cases) {
    expectSameVerdict(c.document, c.appLoads, c.what);
    expectWriteVerdict(c.document, c.appLoads, c.what);
  }
}

// Beyond the cases above: every member of both forms of the document
// dropped or given another value, at every depth. Each side's verdict is
// taken on one thread here (the app's plain decoding, which its store's
// faster one falls back to; the tool's reading and its named check, which
// its faster check agrees with above): thousands of variants are read.
TEST_F(LoaderAgreement, EveryVariantOfADocumentGetsOneVerdict) {
  for (const QJsonObject& base : {document(), legacyDocument()}) {
    int loads = 0;
    int refused = 0;
    mutate(base, [&](const QJsonValue& variant) {
      const QByteArray bytes = QJsonDocument(variant.toObject()).toJson(QJsonDocument::Compact);
      const auto decoded = AppConfiguration::decode(bytes);
      std::optional<QString> tool;
      try {
        tool = cli::unloadableDocumentProblem(cli::loaderDocument(cli::AppConfiguration::fromJSON(*cli::parseJSON(bytes))));
      } catch (const cli::CLIError& error) {
        tool = error.errorDescription();
      }
      (decoded ? loads : refused)++;
      EXPECT_EQ(!decoded, tool.has_value())
          << bytes.constData() << "\nthe app says " << (decoded ? "it loads" : decoded.error->what())
          << "; the tool says " << tool.value_or("it may change it").toStdString();
    });
    // Both verdicts occur often.
    EXPECT_GT(loads, 40);
    EXPECT_GT(refused, 300);
  }
}

}  // namespace
