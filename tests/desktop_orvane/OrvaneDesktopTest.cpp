// The real orvane program in the test desktop, with a private home: start-up,
// key sequences reaching their actions, the command-line tool's changes, URL
// commands, the global switch, and a clean end that leaves the keyboard free.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <QTemporaryDir>
#include "desktop/TestDesktop.h"

// Xlib last: its macros clash with Qt names.
#include "desktop/OrvaneInDesktop.h"
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace {

using testdesktop::keyIsGrabbed;
using testdesktop::spaceIsGrabbed;
using testdesktop::waitFor;

// Keys held in the X server's keyboard state right now.
bool anyKeyDown() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return true;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  XCloseDisplay(display);
  for (char byte : keys) {
    if (byte) return true;
  }
  return false;
}

// Whether another client can take the keyboard (nothing of ours holds it).
bool keyboardIsFree() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const int status = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (status == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
  XCloseDisplay(display);
  return status == GrabSuccess;
}

void xdotool(const QStringList& arguments) { QProcess::execute("xdotool", arguments); }

class OrvaneDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
    env = testdesktop::orvaneEnvironment(home);

    target.setWindowTitle("orvane-target");
    target.resize(600, 80);
    target.show();
    target.activateWindow();
    ASSERT_TRUE(waitFor([&] { return target.hasFocus(); }));
  }
  void TearDown() override {
    if (app.state() != QProcess::NotRunning) {
      app.terminate();
      app.waitForFinished(20000);
    }
  }

  QString configPath() const { return home.filePath("data/Orvane/config.json"); }

  void startApp(const QStringList& arguments = {}) {
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(ORVANE_BINARY_DIR "/orvane"),
              QStringList{"--debug-hide-key-bindings-window"} + arguments);
    ASSERT_TRUE(app.waitForStarted());
    // Live: the hold leader's key is grabbed.
    ASSERT_TRUE(waitFor([] { return spaceIsGrabbed(); }, std::chrono::seconds(30))) << "the app never grabbed Space";
    target.activateWindow();
    ASSERT_TRUE(waitFor([&] { return target.hasFocus(); }));
  }

  QByteArray cli(const QStringList& arguments) {
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(ORVANE_BINARY_DIR "/orvane-cli"), arguments);
    EXPECT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
    return tool.readAllStandardOutput();
  }

  // Adds a hold-Space binding whose shell command appends a line to `marker`.
  void addShellBinding(const QString& triggerKeys, const QString& marker) {
    cli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", triggerKeys,
         "--run-shell-command", QStringLiteral("echo ran >> '%1'").arg(marker)});
  }

  // Holds Space as a person does before a binding's keys (past the hold
  // leader's activation delay; a quicker key is typing), types `keys`,
  // releases Space. The pause is part of the gesture, not a wait for a result.
  void holdSpaceAndType(const QString& keys) {
    xdotool({"keydown", "space", "sleep", "0.5", "type", "--delay", "30", keys});
    xdotool({"keyup", "space"});
  }

  static int lineCount(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return static_cast<int>(f.readAll().count('\n'));
  }

  QTemporaryDir home;
  QProcessEnvironment env;
  QProcess app;
  QLineEdit target;
};

TEST_F(OrvaneDesktopTest, FreshStartWritesStarterBindingsAndLaunchTime) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_TRUE(waitFor([&] { return QFile::exists(configPath()); }));
  QFile config(configPath());
  ASSERT_TRUE(config.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QJsonDocument::fromJson(config.readAll()).object().contains("commandTrees"));
  QFile prefs(home.filePath("config/Orvane/name.tirl.Orvane.json"));
  ASSERT_TRUE(waitFor([&] { return prefs.exists(); }));
  ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
  EXPECT_TRUE(prefs.readAll().contains("ApplicationLaunchTime"));
}

TEST_F(OrvaneDesktopTest, HeldSpaceRunsTheBindingOnceAndTheTargetSeesNoneOfIt) {
  const QString marker = home.filePath("ran.txt");
  addShellBinding("g", marker);
  ASSERT_NO_FATAL_FAILURE(startApp());
  holdSpaceAndType("g");
  ASSERT_TRUE(waitFor([&] { return lineCount(marker) >= 1; })) << "the shell command never ran";
  // A plain word with a space still types as typed.
  xdotool({"type", "--delay", "30", "a b"});
  ASSERT_TRUE(waitFor([&] { return target.text() == "a b"; })) << target.text().toStdString();
  EXPECT_EQ(lineCount(marker), 1);
  EXPECT_TRUE(waitFor([] { return !anyKeyDown(); }));
}

TEST_F(OrvaneDesktopTest, BindingAddedByTheToolWorksWithoutARestart) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString marker = home.filePath("added.txt");
  cli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "k",
       "--run-shell-command", QStringLiteral("echo ran >> '%1'").arg(marker)});
  // The tool told the running app (it reports the signal as delivered).
  holdSpaceAndType("k");
  ASSERT_TRUE(waitFor([&] { return lineCount(marker) == 1; })) << "the new binding did not run";
  EXPECT_TRUE(target.text().isEmpty()) << target.text().toStdString();
}

// Holds Space and types g until the focused window receives the keys as
// typed (the app has settled by then): a standing engine passes them all.
void expectGesturePassesUntouched(QLineEdit& target, const QString& marker,
                                  const std::function<void()>& gesture, int (*lineCount)(const QString&)) {
  const bool arrived = waitFor([&] {
    target.clear();
    gesture();
    return waitFor([&] { return target.text().endsWith("g"); }, std::chrono::milliseconds(1000));
  }, std::chrono::seconds(30));
  EXPECT_TRUE(arrived) << target.text().toStdString();
  // Space and its repeats, then g: nothing was swallowed and nothing ran.
  EXPECT_TRUE(QRegularExpression("^ +g$").match(target.text()).hasMatch()) << target.text().toStdString();
  EXPECT_EQ(lineCount(marker), 0);
}

TEST_F(OrvaneDesktopTest, GlobalSwitchOffLetsKeysPass) {
  const QString marker = home.filePath("off.txt");
  addShellBinding("g", marker);
  app.setProcessEnvironment(env);
  app.start(QStringLiteral(ORVANE_BINARY_DIR "/orvane"),
            {"--debug-hide-key-bindings-window", "--debug-global-enabled", "false"});
  ASSERT_TRUE(app.waitForStarted());
  ASSERT_TRUE(waitFor([&] {
    QFile prefs(home.filePath("config/Orvane/name.tirl.Orvane.json"));
    return prefs.open(QIODevice::ReadOnly) && prefs.readAll().contains("ApplicationLaunchTime");
  }, std::chrono::seconds(30)));
  target.activateWindow();
  ASSERT_TRUE(waitFor([&] { return target.hasFocus(); }));
  expectGesturePassesUntouched(target, marker, [this] { holdSpaceAndType("g"); }, lineCount);
}

TEST_F(OrvaneDesktopTest, DisabledApplicationInFrontLetsKeysPass) {
  const QString marker = home.filePath("disabled.txt");
  addShellBinding("g", marker);
  // This test program owns the focused window: list it as a disabled application.
  QFile config(configPath());
  ASSERT_TRUE(config.open(QIODevice::ReadOnly));
  QJsonObject document = QJsonDocument::fromJson(config.readAll()).object();
  config.close();
  document.insert("disabledApplications",
                  QJsonArray{QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()});
  ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
  config.write(QJsonDocument(document).toJson());
  config.close();

  app.setProcessEnvironment(env);
  app.start(QStringLiteral(ORVANE_BINARY_DIR "/orvane"), {"--debug-hide-key-bindings-window"});
  ASSERT_TRUE(app.waitForStarted());
  target.activateWindow();
  ASSERT_TRUE(waitFor([&] { return target.hasFocus(); }));
  expectGesturePassesUntouched(target, marker, [this] { holdSpaceAndType("g"); }, lineCount);
}

TEST_F(OrvaneDesktopTest, UrlCommandsReachTheRunningInstanceAndSigtermEndsCleanly) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  // A second start hands its URL over and leaves at once.
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(QStringLiteral(ORVANE_BINARY_DIR "/orvane"), {"orvane://available-keys"});
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitCode(), 0);
  const QString availableKeys = home.filePath("runtime/orvane/orvane-available-keys.txt");
  ASSERT_TRUE(waitFor([&] { return QFile::exists(availableKeys); })) << "the running instance did not handle the URL";

  // The same through the desktop: xdg-open finds the app by its desktop entry's
  // URL scheme (the shipped entry, pointed at this build).
  ASSERT_TRUE(QFile::remove(availableKeys));
  QFile shipped(QStringLiteral(ORVANE_SOURCE_DIR "/resources/name.tirl.Orvane.desktop"));
  ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
  QByteArray entry = shipped.readAll();
  entry.replace("Exec=orvane %u", "Exec=" ORVANE_BINARY_DIR "/orvane %u");
  ASSERT_TRUE(QDir().mkpath(home.filePath("apps/applications")));
  QFile installed(home.filePath("apps/applications/name.tirl.Orvane.desktop"));
  ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
  installed.write(entry);
  installed.close();
  QFile mimeapps(home.filePath("config/mimeapps.list"));
  ASSERT_TRUE(mimeapps.open(QIODevice::WriteOnly));
  mimeapps.write("[Default Applications]\nx-scheme-handler/orvane=name.tirl.Orvane.desktop\n");
  mimeapps.close();
  QProcess open;
  QProcessEnvironment openEnv = env;
  openEnv.insert("XDG_DATA_DIRS", home.filePath("apps") + ":/usr/share");
  open.setProcessEnvironment(openEnv);
  open.start("xdg-open", {"orvane://available-keys"});
  ASSERT_TRUE(open.waitForFinished(30000));
  EXPECT_EQ(open.exitCode(), 0) << open.readAllStandardError().constData();
  ASSERT_TRUE(waitFor([&] { return QFile::exists(availableKeys); })) << "xdg-open did not reach the running instance";

  app.terminate();
  ASSERT_TRUE(app.waitForFinished(20000));
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_TRUE(keyboardIsFree());
  EXPECT_FALSE(spaceIsGrabbed());
}

// What a Linux user types into the tool means what they mean: ctrl is the
// Ctrl key on the keyboard (stored as the Command flag), not Super.
TEST_F(OrvaneDesktopTest, CtrlTypedIntoTheToolIsTheCtrlKey) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString marker = home.filePath("ctrl.txt");
  cli({"bindings", "add", "--leader-kind", "tap", "--leader-modifiers", "ctrl", "--leader-key", "k", "--trigger-keys",
       "g", "--run-shell-command", QStringLiteral("echo ran >> '%1'").arg(marker)});
  ASSERT_TRUE(waitFor([] { return keyIsGrabbed("k", ControlMask); }, std::chrono::seconds(30)))
      << "the app never grabbed Ctrl+K";
  EXPECT_FALSE(keyIsGrabbed("k", Mod4Mask)) << "ctrl reached Super";
  xdotool({"key", "--delay", "80", "ctrl+k", "g"});
  ASSERT_TRUE(waitFor([&] { return lineCount(marker) == 1; })) << "a real Ctrl+K did not start the binding";
  EXPECT_TRUE(target.text().isEmpty()) << target.text().toStdString();
}

}  // namespace
