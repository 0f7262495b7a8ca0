#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <QFile>
#include <csignal>

#include "common/Version.h"

#include "common/InstanceRegistry.h"
#include "common/Paths.h"
#include "support/BuildPaths.h"

namespace {

// Starts the app on the offscreen platform and waits (bounded) until it has
// marked itself running.
bool startOffscreen(QProcess& app, const QStringList& arguments = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  app.setProcessEnvironment(env);
  app.start(testsupport::builtProgram("orvane"), arguments);
  if (!app.waitForStarted()) return false;
  const QString id = QString::fromLatin1(common::paths::kBundleIdentifier);
  // Generous: the sanitizer-built app starts in seconds on a busy machine.
  QDeadlineTimer deadline(std::chrono::seconds(60));
  while (!deadline.hasExpired()) {
    if (common::InstanceRegistry::isRunning(id)) return true;
    if (app.waitForFinished(25)) return false;
  }
  return common::InstanceRegistry::isRunning(id);
}

}  // namespace

TEST(AppLifecycle, StartsOffscreenAndExitsCleanlyOnSigterm) {
  const QString id = QString::fromLatin1(common::paths::kBundleIdentifier);
  QProcess app;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  app.setProcessEnvironment(env);
  app.start(testsupport::builtProgram("orvane"), {});
  ASSERT_TRUE(app.waitForStarted());
  // The app marks itself running once it is up; wait for that (bounded), not for a time.
  bool running = false;
  for (QDeadlineTimer deadline(std::chrono::seconds(60)); !running && !deadline.hasExpired();) {
    running = common::InstanceRegistry::isRunning(id);
    if (!running && app.waitForFinished(25)) break;
  }
  ASSERT_TRUE(running) << app.readAllStandardError().constData();

  // A second start without a URL is handed to the running instance (which
  // shows its window) and leaves at once, quietly, with or without the
  // developer argument that used to suppress an alert.
  for (const QStringList& arguments : {QStringList{}, QStringList{"--debug-exit-on-duplicate-instance-without-alert"}}) {
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(testsupport::builtProgram("orvane"), arguments);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardError(), "");
  }
  EXPECT_EQ(app.state(), QProcess::Running);

  app.terminate();  // SIGTERM
  ASSERT_TRUE(app.waitForFinished(60000));
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_FALSE(common::InstanceRegistry::isRunning(id));
}

// Without a usable X11 display the app says so in one line and exits with 1,
// instead of Qt's abort.
TEST(AppLifecycle, WithoutADisplayItSaysSoInOneLine) {
  const std::vector<std::pair<QString, QString>> cases = {
      {QString(), "DISPLAY is not set"},
      {":65533", "the display \":65533\" cannot be opened"},
  };
  for (const auto& [display, reason] : cases) {
    SCOPED_TRACE(display.toStdString());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("WAYLAND_DISPLAY");
    if (display.isEmpty()) {
      env.remove("DISPLAY");
    } else {
      env.insert("DISPLAY", display);
    }
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(testsupport::builtProgram("orvane"), {});
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(app.readAllStandardError());
    EXPECT_EQ(err, "orvane: Orvane needs an X11 session, and " + reason + ".\n");
  }
}

TEST(AppLifecycle, ToolsRun) {
  QProcess cli;
  cli.start(testsupport::builtProgram("orvane-cli"), {"--version"});
  ASSERT_TRUE(cli.waitForFinished(60000));
  EXPECT_EQ(cli.exitCode(), 0);
  EXPECT_TRUE(cli.readAllStandardOutput().startsWith("orvane-cli "));
}

// Every termination signal ends the run normally: exit status 0, the lock and
// the hand-over socket removed, also with a two-button alert open.
TEST(AppLifecycle, TerminationSignalsEndTheRunCleanly) {
  const QString runtime = common::paths::runtimeDirectory();
  const QString lock = runtime + "/name.tirl.Orvane.lock";
  const QString socket = runtime + "/name.tirl.Orvane.sock";
  const struct {
    int signal;
    QStringList arguments;
    int exitCode = 0;
  } cases[] = {
      {SIGTERM, {}},
      {SIGINT, {}},
      {SIGHUP, {}},
      // The URL's alert (two buttons) is open from the start.
      {SIGTERM, {"orvane://show-preferences-window"}},
      {SIGHUP, {"orvane://show-preferences-window"}},
      // A refused start (its alert open) ends with a non-zero status.
      {SIGTERM, {"--debug-key-bindings-config", "relative.json"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "signal " << c.signal << " " << c.arguments.join(' ').toStdString());
    QProcess app;
    ASSERT_TRUE(startOffscreen(app, c.arguments)) << app.readAllStandardError().constData();
    EXPECT_TRUE(QFile::exists(lock));
    ::kill(static_cast<pid_t>(app.processId()), c.signal);
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), c.exitCode);
    EXPECT_FALSE(QFile::exists(lock));
    EXPECT_FALSE(QFile::exists(socket));
  }
}

// --help and --version answer without a display and without the lock.
TEST(AppLifecycle, HelpAndVersionAnswerAndExit) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  const struct {
    QStringList arguments;
    const char* start;
  } cases[] = {
      {{"--help"}, "Usage: orvane [orvane://COMMAND]\n"},
      {{"-h"}, "Usage: orvane [orvane://COMMAND]\n"},
      {{"--version"}, "orvane " ORVANE_VERSION " (build "},
  };
  for (const auto& c : cases) {
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(testsupport::builtProgram("orvane"), c.arguments);
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitCode(), 0) << c.arguments.join(' ').toStdString();
    EXPECT_TRUE(app.readAllStandardOutput().startsWith(c.start)) << c.arguments.join(' ').toStdString();
    EXPECT_TRUE(app.readAllStandardError().isEmpty());
  }
}
