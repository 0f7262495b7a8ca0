// The real orvane program in the test desktop, with a private home and a
// line edit of this program in front: the first start, the global switch, a
// disabled application, and a URL opened through the desktop. The steps a
// person takes through the app are the acceptance suite (AcceptanceTest.cpp).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QLineEdit>
#include <QRegularExpression>
#include <functional>

#include "desktop/OrvaneApp.h"
#include "support/BuildPaths.h"

namespace {

using namespace orvanetest;

// The focused window is a line edit of this test program.
class OrvaneDesktopTest : public OrvaneAppTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OrvaneAppTest::SetUp());
    target.setWindowTitle("orvane-target");
    target.resize(600, 80);
    target.show();
    target.activateWindow();
    ASSERT_TRUE(waitFor([&] { return target.hasFocus(); }));
  }

  void startApp(const QStringList& arguments = {}, bool waitLive = true) {
    ASSERT_NO_FATAL_FAILURE(OrvaneAppTest::startApp(arguments, waitLive));
    target.activateWindow();
    ASSERT_TRUE(waitFor([&] { return target.hasFocus(); }));
  }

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
  ASSERT_NO_FATAL_FAILURE(startApp({"--debug-global-enabled", "false"}, false));
  ASSERT_TRUE(waitFor([&] {
    QFile prefs(home.filePath("config/Orvane/name.tirl.Orvane.json"));
    return prefs.open(QIODevice::ReadOnly) && prefs.readAll().contains("ApplicationLaunchTime");
  }, std::chrono::seconds(30)));
  target.activateWindow();
  ASSERT_TRUE(waitFor([&] { return target.hasFocus(); }));
  expectGesturePassesUntouched(target, marker, [] { holdSpaceAndType("g"); }, lineCount);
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

  ASSERT_NO_FATAL_FAILURE(startApp({}, false));
  expectGesturePassesUntouched(target, marker, [] { holdSpaceAndType("g"); }, lineCount);
}

TEST_F(OrvaneDesktopTest, URLOpenedThroughTheDesktopReachesTheRunningInstance) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString availableKeys = home.filePath("runtime/orvane/orvane-available-keys.txt");
  // xdg-open finds the app by its desktop entry's URL scheme (the shipped
  // entry, pointed at this build).
  QFile shipped(testsupport::sourcePath("resources/name.tirl.Orvane.desktop"));
  ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
  QByteArray entry = shipped.readAll();
  entry.replace("Exec=orvane %u", "Exec=" + QFile::encodeName(testsupport::builtProgram("orvane")) + " %u");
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
