// The command-line tool and the app accept the same documents: whatever the
// tool writes (a binding added from options, rows imported, a backup
// restored), the app's loader loads; what the loader would refuse, the tool
// refuses and leaves the file as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

#include "common/AtomicFile.h"
#include "store/ConfigurationStore.h"
#include "support/ToolRun.h"

namespace {

using testsupport::ToolRun;
using testsupport::runTool;

// A file that cannot be read comes back as empty bytes, so comparing it with the starting document
// fails instead of throwing.
QByteArray readAll(const QString& path) { return common::readFile(path).value_or(QByteArray()); }

// Holds one starting document, made by the tool itself, and the checks that compare the tool's
// verdict with the loader's. The helpers restore that document before a run, so the runs do not
// build on one another.
class ToolWrittenDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failure here is fatal, and GoogleTest then skips the test body, which would otherwise work
    // from an empty document. The binding added here is the one the restore test later edits.
    ASSERT_EQ(runTool({"bindings", "add", "--config", config, "--leader-kind", "hold", "--leader-key", "space",
                       "--trigger-keys", "z", "--sleep"})
                  .exitCode,
              0);
    start = readAll(config);
  }

  // Runs the tool on a fresh copy of the starting document: either it refuses
  // and the file is untouched, or the app's loader loads what it wrote.
  // Returns whether the tool wrote.
  bool expectAgreement(const QStringList& arguments, const QString& what) {
    // Undoes whatever an earlier run wrote to the same path.
    EXPECT_TRUE(common::writeFileAtomically(config, start));
    const ToolRun run = runTool(arguments + QStringList{"--config", config});
    // A nonzero exit code is taken as a refusal, and the file must then match the starting
    // document byte for byte.
    if (run.exitCode != 0) {
      EXPECT_EQ(readAll(config), start) << what.toStdString() << ": refused, yet the file changed";
      return false;
    }
    try {
      // The loaded configuration is not used; what counts is whether the loader throws.
      ConfigurationStore::readConfigurationFile(config);
    } catch (const std::exception& error) {
      // Records the failure without leaving the function, so the result still says that the tool
      // wrote.
      ADD_FAILURE() << what.toStdString() << ": the tool wrote a document the app refuses: " << error.what();
    }
    return true;
  }

  // expectAgreement for many runs, four tool processes at a time, each on its
  // own copy of the starting document in a folder of its own (the tool's runs
  // are nearly all of this suite's time). Returns how many wrote.
  int expectAgreementEach(const std::vector<std::pair<QStringList, QString>>& runs) {
    constexpr size_t kAtOnce = 4;
    int written = 0;
    // Works in batches: all tools of a batch are started first and waited for afterwards, which is
    // what lets them overlap. The next batch begins only when this one is done.
    for (size_t first = 0; first < runs.size(); first += kAtOnce) {
      std::vector<std::unique_ptr<QProcess>> tools;
      std::vector<QString> configs;
      for (size_t i = first; i < std::min(runs.size(), first + kAtOnce); ++i) {
        // Numbered by position within the batch, so the names run from run-0 to run-3 and are
        // reused: with first at 4, run 6 uses run-2. The folder is emptied first so that nothing
        // from the previous batch remains.
        const QString folder = dir.filePath(QStringLiteral("run-%1").arg(i - first));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        configs.push_back(folder + "/config.json");
        EXPECT_TRUE(common::writeFileAtomically(configs.back(), start));
        auto tool = std::make_unique<QProcess>();
        tool->start(testsupport::builtProgram("orvane-cli"), runs[i].first + QStringList{"--config", configs.back()});
        // Closes the tool's standard input, so a tool that reads from it sees the end instead of
        // waiting.
        tool->closeWriteChannel();
        tools.push_back(std::move(tool));
      }
      for (size_t k = 0; k < tools.size(); ++k) {
        // k counts within the batch, while runs covers the whole list, hence the offset.
        const std::string what = runs[first + k].second.toStdString();
        QProcess& tool = *tools[k];
        // The wait is limited to five minutes per tool. A timeout or a crash takes the same path
        // as a refusal: the file must be unchanged and the run is not counted as written.
        if (!tool.waitForFinished(300000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
          EXPECT_EQ(readAll(configs[k]), start) << what << ": refused, yet the file changed";
          continue;
        }
        try {
          ConfigurationStore::readConfigurationFile(configs[k]);
        } catch (const std::exception& error) {
          ADD_FAILURE() << what << ": the tool wrote a document the app refuses: " << error.what();
        }
        ++written;
      }
    }
    return written;
  }

  // Wraps the row in an array, the form the import reads. The file stays in place afterwards, so a
  // test can run the same import again.
  bool importRow(const QJsonObject& row, const QString& what) {
    const QString file = dir.filePath("import.json");
    EXPECT_TRUE(common::writeFileAtomically(file, QJsonDocument(QJsonArray{row}).toJson()));
    return expectAgreement({"bindings", "import", file}, what);
  }

  // Must be declared before config, whose initializer already uses it.
  QTemporaryDir dir;
  const QString config = dir.filePath("config.json");
  QByteArray start;
};

// Shared by the option test and the import test. Among them are a letter with a separate combining
// accent, a Windows line ending, characters that JSON has to escape, and a text of 3000
// characters.
const QStringList kOddTexts{"", " ", "Grüße", "e\u0301", "line\r\nbreak", "{{cursor}}", "tab\there", "\"quoted\" \\",
                            "日本語", "emoji 😀", QString(3000, 'x'), "https://example.com", "orvane://show-preferences-window"};

TEST_F(ToolWrittenDocuments, EveryBindingTheToolAddsFromOptionsLoads) {
  // These five have arguments of their own; the loops below add the combinations with the odd
  // texts.
  std::vector<QStringList> actions = {{"--open-finder"},
                                      {"--sleep"},
                                      {"--toggle-key-bindings-window"},
                                      {"--keystroke-key", "k", "--keystroke-modifiers", "cmd,shift"},
                                      {"--open-app", "/usr/share/applications/a.desktop", "--hide-app-if-running",
                                       "true", "--launch-argument-lines", "a\nb"}};
  for (const char* option : {"--notification", "--open-url", "--open-file", "--open-folder", "--run-apple-script",
                             "--run-shell-command", "--switch-input-method", "--menu", "--window-layout",
                             "--execute-file", "--open-app"}) {
    // Eleven options with thirteen texts give 143 runs.
    for (const QString& text : kOddTexts) actions.push_back({option, text});
  }
  // Includes an unknown name and a known one in the wrong case. The test does not prescribe the
  // verdict, only that the tool and the loader agree on it.
  for (const char* layout : {"leftHalf", "rightTwoThirds", "nowhereLayout", "LEFTHALF"}) {
    actions.push_back({"--window-layout", layout});
  }
  for (const QString& text : kOddTexts) {
    actions.push_back({"--notification", "n", "--notification-click-url", text});
    actions.push_back({"--open-url", "https://example.com", "--open-with-app", text});
  }
  std::vector<std::pair<QStringList, QString>> runs;
  for (const QStringList& action : actions) {
    runs.push_back({QStringList{"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys",
                                "q", "--description", "d"} +
                        action,
                    action.join(' ')});
  }
  const int written = expectAgreementEach(runs);
  // A tool that refused everything would also pass the agreement check, so a minimum is needed.
  // Here there are 5 + 143 + 4 + 26 = 178 actions, of which more than 89 must be written.
  EXPECT_GT(written, int(actions.size()) / 2);
}

TEST_F(ToolWrittenDocuments, EveryImportedRowTheToolAcceptsLoadsAndUnloadableOnesAreRefused) {
  // Supplies the smallest row used here, keys and an action; the malformed rows further down are
  // built by hand because they change other fields.
  const auto row = [](const QJsonObject& action) {
    return QJsonObject{{"keys", QJsonArray{4}}, {"action", action}};
  };
  // An action is an object with a single member, whose name is the kind and whose value is the
  // payload.
  const auto kind = [](const char* name, const QJsonObject& payload) { return QJsonObject{{name, payload}}; };
  std::vector<std::pair<QString, QJsonObject>> rows;
  for (const QString& text : kOddTexts) {
    for (const char* mode : {"typing", "pasting", "other"}) {
      // The label is cut to 20 characters, which keeps the text of 3000 out of the failure
      // messages.
      rows.push_back({QStringLiteral("insertText %1 \"%2\"").arg(mode, text.left(20)),
                      row(kind("insertText", {{"mode", mode}, {"text", text}}))});
    }
    const QJsonObject tab{{"browser", "safari"}, {"matchKind", "exactURL"}, {"matchValue", text}};
    rows.push_back({"focusBrowserTab match " + text.left(20), row(kind("focusBrowserTab", {{"info", tab}}))});
    // The match value is fixed, so that only the fallback address varies and a refusal can be
    // traced to it.
    QJsonObject withFallback{{"browser", "safari"}, {"matchKind", "exactURL"}, {"matchValue", "m"}};
    withFallback.insert("fallbackURL", text);
    rows.push_back({"focusBrowserTab fallback " + text.left(20), row(kind("focusBrowserTab", {{"info", withFallback}}))});
    rows.push_back({"openURL slot " + text.left(20),
                    row(kind("openURL", {{"url", text}, {"slotName", "s"}}))});
  }
  for (const char* layout : {"leftHalf", "centerThird", "nowhereLayout"}) {
    rows.push_back({QStringLiteral("layout %1").arg(layout), row(kind("moveResizeWindow", {{"layout", layout}}))});
  }
  for (const char* name : {"getFrontmostApp", "getLeaderKey"}) {
    for (const char* value : {"bundleURL", "displayName", "nothing"}) {
      rows.push_back({QStringLiteral("%1 %2").arg(name, value), row(kind(name, {{"kind", value}}))});
    }
  }
  // From here on the structure is odd, not the text: an unknown kind, a number for a payload, null
  // for a flag, an identifier that is no UUID, and a keystroke with a field left out.
  rows.push_back({"unknown kind", row(kind("teleport", {}))});
  rows.push_back({"payload not an object", QJsonObject{{"keys", QJsonArray{4}}, {"action", QJsonObject{{"sleep", 1}}}}});
  rows.push_back({"enabled null", QJsonObject{{"keys", QJsonArray{4}}, {"enabled", QJsonValue()},
                                              {"action", kind("sleep", {})}}});
  rows.push_back({"id not a UUID", QJsonObject{{"keys", QJsonArray{4}}, {"id", "x"}, {"action", kind("sleep", {})}}});
  rows.push_back({"keystroke without flags",
                  row(kind("simulateKeystroke", {{"keystroke", QJsonObject{{"mainKeyCode", 40}}}}))});

  std::vector<std::pair<QStringList, QString>> runs;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Placed directly in the test folder and not in a run folder, because those are deleted at the
    // start of their batch, after these files have been written.
    const QString file = dir.filePath(QStringLiteral("import-%1.json").arg(i));
    EXPECT_TRUE(common::writeFileAtomically(file, QJsonDocument(QJsonArray{rows[i].second}).toJson()));
    runs.push_back({QStringList{"bindings", "import", file}, rows[i].first});
  }
  const int written = expectAgreementEach(runs);
  // Again a minimum, so that refusing everything cannot pass. There are 92 rows: six for each of
  // the thirteen texts, three layouts, six value queries and five malformed ones.
  EXPECT_GT(written, 20);
  // The row of the report: typing mode cannot type "Grüße", and the tool says so.
  ASSERT_FALSE(importRow(row(kind("insertText", {{"mode", "typing"}, {"text", "Grüße"}})), "Grüße"));
  // Runs the import a second time, because expectAgreement does not hand back the tool's output.
  // The file still holds the row that importRow just wrote.
  const ToolRun refused = runTool({"bindings", "import", dir.filePath("import.json"), "--config", config});
  // Both streams are joined, so the check does not depend on which one carries the message.
  const QString said = QString::fromUtf8(refused.out + refused.err);
  EXPECT_TRUE(said.contains("Insert Text typing mode only supports")) << said.toStdString();
}

TEST_F(ToolWrittenDocuments, ABackupTheAppCouldNotLoadIsNotRestored) {
  // The starting document with its one binding's action replaced.
  const auto withAction = [&](const QJsonObject& action) {
    // Qt's JSON accessors return copies, so editing an inner object does not change the document.
    // The function goes down level by level, changes the innermost entry, and then puts each copy
    // back into its parent from the inside out. Leaving out one of those steps would lose the
    // change.
    QJsonObject document = QJsonDocument::fromJson(start).object();
    QJsonArray trees = document.value("commandTrees").toArray();
    QJsonObject tree = trees.at(0).toObject();
    QJsonArray children = tree.value("children").toArray();
    QJsonObject node = children.at(0).toObject();
    QJsonArray actions = node.value("actions").toArray();
    QJsonObject entry = actions.at(0).toObject();
    entry.insert("action", action);
    actions.replace(0, entry);
    node.insert("actions", actions);
    children.replace(0, node);
    tree.insert("children", children);
    trees.replace(0, tree);
    document.insert("commandTrees", trees);
    return QJsonDocument(document).toJson();
  };
  const QString backup = dir.filePath("backup.json");
  // Apart from the layout name this is a valid backup, made from the tool's own starting document.
  ASSERT_TRUE(common::writeFileAtomically(
      backup, withAction(QJsonObject{{"moveResizeWindow", QJsonObject{{"layout", "nowhereLayout"}}}})));
  // False means refused; the helper has then also checked that the existing configuration was left
  // alone.
  EXPECT_FALSE(expectAgreement({"config", "restore", backup}, "restore"));
  // The same backup with a known layout is restored.
  ASSERT_TRUE(common::writeFileAtomically(
      backup, withAction(QJsonObject{{"moveResizeWindow", QJsonObject{{"layout", "maximize"}}}})));
  // Shows that the layout name caused the refusal above, since nothing else in the backup differs.
  EXPECT_TRUE(expectAgreement({"config", "restore", backup}, "restore"));
}

}  // namespace
