// The real orvane and orvane-cli writing the same configuration in the test
// desktop: the tool's changes land while the user switches between windows of
// two applications (each switch makes the app save its suggestions) and types.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "desktop/TestDesktop.h"
// Xlib last: its macros clash with Qt names.
#include "desktop/OrvaneInDesktop.h"
#include "support/BuildPaths.h"

namespace {

using testdesktop::waitFor;

class ConfigWritersDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
    env = testdesktop::orvaneEnvironment(home);

    ASSERT_TRUE(testdesktop::showFocusedTarget(target, "orvane-config-target", 500, 80));
  }
  void TearDown() override {
    for (QProcess* process : {&focusLoop, &other, &app}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(20000)) process->kill();
    }
  }

  QString configPath() const { return home.filePath("data/Orvane/config.json"); }

  QJsonObject document() const {
    QFile file(configPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
  }
  // The notification titles of the bindings in the file.
  QSet<QString> titles() const {
    QSet<QString> out;
    for (const QJsonValue& row : document().value("bindings").toArray()) {
      const QJsonValue title = row["action"]["notification"]["title"];
      if (title.isString()) out.insert(title.toString());
    }
    return out;
  }

  QTemporaryDir home;
  QProcessEnvironment env;
  QProcess app;
  QProcess other;      // a second application to switch to
  QProcess focusLoop;  // the user switching windows and typing
  QLineEdit target;
};

TEST_F(ConfigWritersDesktopTest, EveryChangeOfTheToolSurvivesTheAppSavingAtTheSameMoment) {
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  app.start(testsupport::builtProgram("orvane"), {"--debug-hide-key-bindings-window"});
  ASSERT_TRUE(app.waitForStarted());
  ASSERT_TRUE(waitFor([&] { return document().contains("commandTrees"); }, std::chrono::seconds(60)))
      << "the app never wrote its first configuration";

  other.setProcessEnvironment(env);
  other.start(testsupport::builtProgram("desktop-target-app"),
              {"--state", home.filePath("other-state.json"), "--export", home.filePath("other-export.txt")});
  ASSERT_TRUE(other.waitForStarted());
  QString otherWindow;
  ASSERT_TRUE(waitFor([&] {
    otherWindow = QString::fromUtf8(testdesktop::toolOutput("xdotool", {"search", "--name", "^Desktop Target$"}))
                      .section('\n', 0, 0)
                      .trimmed();
    return !otherWindow.isEmpty();
  }, std::chrono::seconds(30)));
  const QString ownWindow = QString::number(target.winId());

  // Every 20 ms the focus moves to the other application's window and back,
  // and a key is typed into the window that has it. One xdotool runs fifty
  // rounds: a process started every 20 ms would take processor time the
  // writers race for. It ends with the loop.
  QStringList rounds;
  for (int i = 0; i < 50; ++i) {
    rounds << "windowactivate" << otherWindow << "key" << "x" << "sleep" << "0.02"
           << "windowactivate" << ownWindow << "key" << "y" << "sleep" << "0.02";
  }
  focusLoop.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  focusLoop.start("bash", {"-c", "trap 'kill $round; exit 0' TERM; while :; do xdotool " + rounds.join(' ') +
                                     " & round=$!; wait $round; done"});
  ASSERT_TRUE(focusLoop.waitForStarted());

  // 200 additions, four tool processes at a time: each round of four races
  // the app's saves and the others' writes. (Every run of the sanitizer-built
  // tool costs a good part of a second on a busy machine.)
  constexpr int kAdds = 200;
  const QString letters = "abcdefghijklmnopqrstuvwxyz";
  int failures = 0;
  for (int first = 0; first < kAdds; first += 4) {
    std::vector<std::unique_ptr<QProcess>> batch;
    for (int i = first; i < std::min(first + 4, kAdds); ++i) {
      auto tool = std::make_unique<QProcess>();
      tool->setProcessEnvironment(env);
      const QString keys = QStringLiteral("%1,%2").arg(letters[i / 26]).arg(letters[i % 26]);
      tool->start(testsupport::builtProgram("orvane-cli"),
                  {"bindings", "add", "--leader-kind", "hold", "--leader-key", "z", "--trigger-keys", keys,
                   "--notification", QStringLiteral("n%1").arg(i), "--json"});
      batch.push_back(std::move(tool));
    }
    for (auto& tool : batch) {
      ASSERT_TRUE(tool->waitForFinished(60000));
      if (tool->exitCode() != 0) {
        ++failures;
        ADD_FAILURE() << tool->readAllStandardError().constData();
      }
    }
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(failures, 0);
  focusLoop.terminate();
  focusLoop.waitForFinished(10000);

  // The app took part: it saved its suggestions (both applications).
  EXPECT_EQ(document().value("suggestedDisabledApplicationPaths").toArray().size(), 2)
      << QJsonDocument(document().value("suggestedDisabledApplicationPaths").toArray()).toJson().constData();
  QSet<QString> expected;
  for (int i = 0; i < kAdds; ++i) expected.insert(QStringLiteral("n%1").arg(i));
  EXPECT_TRUE(waitFor([&] { return titles() == expected; }, std::chrono::seconds(30)))
      << "lost: " << QStringList((expected - titles()).values()).join(' ').toStdString() << "; beside the file: "
      << QDir(QFileInfo(configPath()).absolutePath()).entryList(QDir::Files).join(' ').toStdString();
  ASSERT_EQ(app.state(), QProcess::Running);

  // And none is lost when the app ends (it writes what it still holds).
  app.terminate();
  ASSERT_TRUE(app.waitForFinished(30000));
  EXPECT_TRUE(titles() == expected) << "lost: " << QStringList((expected - titles()).values()).join(' ').toStdString();
}

}  // namespace
