// The command-line tool and the app share config.json: whatever the tool writes
// must load in the app's model, action descriptions included.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <set>

#include "common/AtomicFile.h"
#include "common/JSONWriter.h"
#include "model/AppConfiguration.h"
#include "platform/sim/SimPlatform.h"
#include "support/BuildPaths.h"

namespace {

struct Added {
  QStringList shortcut;
  QStringList action;
  // The kind that the model must report after loading, whatever option names the tool used to add
  // it.
  Action::Kind::Case expected;
};

// Returns the tool's exit code, or -1 if it could not be started or did not finish within 60
// seconds. On -1 the output string is left untouched; otherwise it receives standard output
// followed by standard error, so that failure messages show both.
int runTool(const QStringList& arguments, QString* output = nullptr) {
  QProcess tool;
  tool.start(testsupport::builtProgram("orvane-cli"), arguments);
  if (!tool.waitForFinished(60000)) return -1;
  if (output) *output = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
  return tool.exitCode();
}

}  // namespace

TEST(ToolWrittenConfiguration, EveryActionKindTheToolAddsLoadsInTheModel) {
  QTemporaryDir dir;
  // The file doesn't exist yet, so the first add has to cope with a missing configuration. The
  // directory is deleted when the test ends.
  const QString config = dir.filePath("config.json");
  using C = Action::Kind::Case;
  const std::vector<Added> added = {
      {{"--trigger-keys", "a"}, {"--open-app", "/usr/share/applications/org.gnome.TextEditor.desktop"}, C::openApp},
      {{"--trigger-keys", "b"}, {"--open-url", "https://example.com/a/b", "--open-with-app", "/usr/bin/firefox"},
       C::openURL},
      {{"--trigger-keys", "c"}, {"--notification", "Stand up", "--notification-click-url", "https://example.com"},
       C::notificationWithClick},
      {{"--trigger-keys", "d"}, {"--keystroke-key", "k", "--keystroke-modifiers", "cmd,shift"}, C::simulateKeystroke},
      {{"--trigger-keys", "e"}, {"--menu", "File > Save As…"}, C::menuCommand},
      {{"--trigger-keys", "f"}, {"--open-finder"}, C::openFinder},
      {{"--trigger-keys", "g"}, {"--open-file", "/etc/hosts"}, C::openFile},
      {{"--trigger-keys", "h"}, {"--open-folder", "/tmp"}, C::openFolder},
      {{"--trigger-keys", "i"}, {"--run-apple-script", "/tmp/x.scpt"}, C::runAppleScript},
      {{"--trigger-keys", "j"}, {"--toggle-key-bindings-window"}, C::toggleConfigurationWindow},
      {{"--trigger-keys", "k"}, {"--execute-file", "/usr/bin/env", "--argument-lines", "a\nb c"}, C::executeFile},
      {{"--trigger-keys", "l"}, {"--run-shell-command", "echo \"$HOME\" | wc -c"}, C::runShellCommand},
      {{"--trigger-keys", "m"}, {"--window-layout", "leftHalf"}, C::moveResizeWindow},
      {{"--trigger-keys", "n"}, {"--sleep"}, C::sleep},
      {{"--trigger-keys", "o"}, {"--switch-input-method", "xkb:us::eng"}, C::switchInputMethod},
  };
  // Each run adds to the same file, so later runs also have to read and preserve what earlier ones
  // wrote. All entries share the hold leader and differ in their trigger key; a failed run stops
  // the test, as the counts below would be meaningless.
  for (const Added& a : added) {
    QString output;
    const QStringList arguments = QStringList{"bindings", "add", "--config", config, "--leader-kind", "hold",
                                              "--leader-key", "space", "--description", "Described"} +
                                  a.shortcut + a.action;
    ASSERT_EQ(runTool(arguments, &output), 0) << output.toStdString();
  }
  // A tap leader with a single-modifier hot key, too.
  ASSERT_EQ(runTool({"bindings", "add", "--config", config, "--leader-kind", "tap", "--leader-key", "option",
                     "--trigger-keys", "p", "--open-url", "https://example.org"}),
            0);

  QFile file(config);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto decoded = common::decodeJSON<AppConfiguration>(file.readAll(), [](const common::JSONDecoder& d) {
    return AppConfiguration::fromJSON(d);
  });
  // The streamed message is evaluated only if the assertion fails, so error is dereferenced only
  // when there is no value.
  ASSERT_TRUE(decoded.value.has_value()) << decoded.error->what();
  const auto rows = decoded.value->bindings();
  // 15 table entries plus the tap binding make 16 rows.
  ASSERT_EQ(rows.size(), added.size() + 1);
  std::set<Action::Kind::Case> kinds;
  // Collected into a set so that the check doesn't depend on the order in which bindings() returns
  // the rows.
  for (const auto& row : rows) kinds.insert(row.action.kind.kindCase());
  for (const Added& a : added) EXPECT_TRUE(kinds.count(a.expected)) << Action::Kind::caseName(a.expected).toStdString();
  int described = 0;
  for (const auto& row : rows) described += row.action.actionDescription == QStringLiteral("Described") ? 1 : 0;
  // The tap binding was added without a description, so exactly the 15 table entries must carry
  // it.
  EXPECT_EQ(described, static_cast<int>(added.size()));
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.leaderKey.isTap(); }), 1);

  // And the other way: the app's form of the same document is read and changed by the tool.
  file.close();
  // Overwrites the tool's file with the model's own encoding, so the runs below read what the app
  // would save.
  ASSERT_TRUE(common::writeFileAtomically(config, common::writeJSON(decoded.value->toJSON())));
  QString listed;
  ASSERT_EQ(runTool({"bindings", "list", "--config", config, "--json", "--fields", "id,raw"}, &listed), 0)
      << listed.toStdString();
  EXPECT_TRUE(listed.contains("Described"));
  // QUuid::toString gives lowercase digits, so upper-casing them makes the tool find the row by an
  // id spelled differently from Qt's own form.
  EXPECT_EQ(runTool({"bindings", "delete", rows.front().id.toString(QUuid::WithoutBraces).toUpper(), "--config",
                     config}),
            0);
}
