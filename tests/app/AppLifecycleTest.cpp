#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "common/InstanceRegistry.h"
#include "common/Paths.h"

TEST(AppLifecycle, StartsOffscreenAndExitsCleanlyOnSigterm) {
  const QString id = QString::fromLatin1(common::paths::kBundleIdentifier);
  QProcess app;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  app.setProcessEnvironment(env);
  app.start(QStringLiteral(ORVANE_BINARY_DIR "/orvane"), {});
  ASSERT_TRUE(app.waitForStarted());
  // The app marks itself running once it is up; wait for that (bounded), not for a time.
  bool running = false;
  for (int i = 0; i < 400 && !running; ++i) {
    running = common::InstanceRegistry::isRunning(id);
    if (!running && app.waitForFinished(25)) break;
  }
  ASSERT_TRUE(running) << app.readAllStandardError().constData();

  // A second instance sees the first and leaves at once (without its alert).
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(QStringLiteral(ORVANE_BINARY_DIR "/orvane"), {"--debug-exit-on-duplicate-instance-without-alert"});
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(app.state(), QProcess::Running);

  app.terminate();  // SIGTERM
  ASSERT_TRUE(app.waitForFinished(20000));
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
    app.start(QStringLiteral(ORVANE_BINARY_DIR "/orvane"), {});
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(app.readAllStandardError());
    EXPECT_EQ(err, "orvane: Orvane needs an X11 session, and " + reason + ".\n");
  }
}

TEST(AppLifecycle, ToolsRun) {
  QProcess cli;
  cli.start(QStringLiteral(ORVANE_BINARY_DIR "/orvane-cli"), {"--version"});
  ASSERT_TRUE(cli.waitForFinished(20000));
  EXPECT_EQ(cli.exitCode(), 0);
  EXPECT_TRUE(cli.readAllStandardOutput().startsWith("orvane-cli "));
}
