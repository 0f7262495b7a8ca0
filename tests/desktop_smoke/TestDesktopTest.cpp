// The test desktop is really there: each piece answers the way the desktop
// tests of the app rely on.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUuid>
#include <QWidget>
#include <sys/stat.h>

#include "desktop/TestDesktop.h"
#include "support/BuildPaths.h"

// Xlib's macros (None, False) clash with Qt's names: include it last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using testdesktop::waitFor;

namespace {

class TestDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testdesktop::isRunningInTestDesktop()) << "run through tests/desktop/run-in-test-desktop.sh";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
  }

  Window windowProperty(Window w, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window result = None;
    if (XGetWindowProperty(display, w, XInternAtom(display, name, False), 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        count == 1) {
      result = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
    }
    if (data) XFree(data);
    return result;
  }

  QString utf8Property(Window w, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString result;
    if (XGetWindowProperty(display, w, XInternAtom(display, name, False), 0, 256, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data) {
      result = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(count));
    }
    if (data) XFree(data);
    return result;
  }

  Display* display = nullptr;
};

TEST_F(TestDesktop, OpenboxManagesAndActivatesANewWindow) {
  const Window root = DefaultRootWindow(display);
  const Window check = windowProperty(root, "_NET_SUPPORTING_WM_CHECK");
  ASSERT_NE(check, None);
  EXPECT_EQ(utf8Property(check, "_NET_WM_NAME"), "Openbox");

  QWidget window;
  window.setWindowTitle("desktop smoke");
  window.resize(300, 200);
  window.show();
  window.activateWindow();
  const Window id = static_cast<Window>(window.winId());
  // Managed: the window manager reparented it into a frame and made it active.
  EXPECT_TRUE(waitFor([&] { return windowProperty(root, "_NET_ACTIVE_WINDOW") == id; }));
  Window rootReturn = None, parent = None, *children = nullptr;
  unsigned int count = 0;
  ASSERT_TRUE(XQueryTree(display, id, &rootReturn, &parent, &children, &count));
  if (children) XFree(children);
  EXPECT_NE(parent, root);
}

TEST_F(TestDesktop, NotificationsReachTheNotificationServer) {
  const QString summary = "smoke " + QUuid::createUuid().toString(QUuid::WithoutBraces);
  QDBusInterface server("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                        "org.freedesktop.Notifications");
  QDBusReply<uint> id = server.call("Notify", "desktop-smoke", 0u, "", summary, "body", QStringList(),
                                    QVariantMap(), -1);
  ASSERT_TRUE(id.isValid()) << id.error().message().toStdString();
  EXPECT_TRUE(waitFor([&] { return testdesktop::notificationSummaries().contains(summary); }));
}

TEST_F(TestDesktop, ASystemTrayIsAvailable) {
  EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
}

TEST_F(TestDesktop, TheAccessibilityBusAnswers) {
  QDBusInterface launcher("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus");
  QDBusReply<QString> address = launcher.call("GetAddress");
  ASSERT_TRUE(address.isValid()) << address.error().message().toStdString();
  QDBusConnection bus = QDBusConnection::connectToBus(address.value(), "desktop-smoke-a11y");
  ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
  EXPECT_TRUE(bus.interface()->isServiceRegistered("org.a11y.atspi.Registry").value());
  // Qt applications announce themselves there, as the app's menu tests will need of others.
  QWidget window;
  window.show();
  QDBusInterface desktop("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible",
                         bus);
  EXPECT_TRUE(waitFor([&] { return desktop.property("ChildCount").toInt() > 0; }));
  QDBusConnection::disconnectFromBus("desktop-smoke-a11y");
}

}  // namespace

namespace {

QString desktopScript() { return testsupport::sourcePath("tests/desktop/run-in-test-desktop.sh"); }

struct ScriptRun {
  int exitCode = -1;
  QString out;
  QString err;
};

ScriptRun runInNestedDesktop(const QStringList& arguments, const QString& screens = {}) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!screens.isEmpty()) env.insert("ORVANE_TEST_DESKTOP_SCREENS", screens);
  process.setProcessEnvironment(env);
  process.start(desktopScript(), arguments);
  ScriptRun run;
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

// Which file is at `path` (inode and change time in seconds, as stat -c
// '%i:%Z' says), empty when none.
QString fileIdentity(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
  return QStringLiteral("%1:%2").arg(st.st_ino).arg(st.st_ctim.tv_sec);
}

// The server goes with the desktop: its socket, and its lock file where the
// server keeps one. Another desktop beside this one may take the freed
// display number at once, so what is there afterwards must not be this server's.
TEST(TestDesktopScript, PassesTheProgramsStatusAndRemovesItsServer) {
  const ScriptRun run = runInNestedDesktop(
      {"sh", "-c",
       "n=${DISPLAY#:}; echo \"$DISPLAY\"; stat -c '%i:%Z' \"/tmp/.X11-unix/X$n\"; "
       "echo \"lock $(cat \"/tmp/.X$n-lock\" 2>/dev/null)\"; exit 7"});
  EXPECT_EQ(run.exitCode, 7) << run.err.toStdString();
  const QStringList lines = run.out.split('\n');
  ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
  ASSERT_TRUE(lines[0].startsWith(':')) << run.out.toStdString();
  EXPECT_NE(lines[0], qEnvironmentVariable("DISPLAY"));  // a server of its own
  const QString number = lines[0].mid(1);
  const QString socket = "/tmp/.X11-unix/X" + number;
  const QString lock = "/tmp/.X" + number + "-lock";
  const QString during = lines[1];  // the server's socket while it ran
  ASSERT_FALSE(during.isEmpty()) << "no socket for " << lines[0].toStdString();
  EXPECT_NE(fileIdentity(socket), during) << "the server's socket is left";
  const qint64 server = lines[2].mid(5).trimmed().toLongLong();
  if (server > 0) {
    QFile file(lock);
    const qint64 owner = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    EXPECT_NE(owner, server) << "the server's lock file is left";
  }
}

// What the program writes in its home and XDG folders stays in its desktop:
// not the home of the one running the tests, nor the folders of another
// desktop beside it, and gone with the desktop.
TEST(TestDesktopScript, TheProgramHasAPrivateHomeRemovedWithTheDesktop) {
  const QStringList variables{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
  QString script;
  for (const QString& name : variables) script += QStringLiteral("echo \"$%1\"; ").arg(name);
  const ScriptRun first = runInNestedDesktop({"sh", "-c", script});
  const ScriptRun second = runInNestedDesktop({"sh", "-c", script});
  ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
  ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
  const QStringList folders = first.out.split('\n');
  const QStringList others = second.out.split('\n');
  ASSERT_EQ(folders.size(), variables.size()) << first.out.toStdString();
  ASSERT_EQ(others.size(), variables.size()) << second.out.toStdString();
  const QString home = folders[0];
  ASSERT_TRUE(home.startsWith('/')) << home.toStdString();
  for (qsizetype i = 0; i < variables.size(); ++i) {
    SCOPED_TRACE(variables[i].toStdString());
    EXPECT_TRUE(folders[i].startsWith('/'));
    EXPECT_NE(folders[i], others[i]);
    EXPECT_NE(folders[i], qEnvironmentVariable("HOME"));
    EXPECT_FALSE(QFileInfo::exists(folders[i])) << folders[i].toStdString();
  }
}

TEST(TestDesktopScript, ADesktopThatCannotStartFailsWithAMessage) {
  const ScriptRun run = runInNestedDesktop({"true"}, "wide");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains("bad screen size 'wide'")) << run.err.toStdString();
}

// Runs inside a nested desktop with two monitors (see below).
TEST(TestDesktopScript, TwoMonitorsSideBySide) {
  if (qEnvironmentVariable("ORVANE_TEST_DESKTOP_SCREENS") != "1280x800 1024x768") {
    const ScriptRun run = runInNestedDesktop(
        {QCoreApplication::applicationFilePath(), "--gtest_filter=TestDesktopScript.TwoMonitorsSideBySide"},
        "1280x800 1024x768");
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    return;
  }
  const auto screens = QGuiApplication::screens();
  ASSERT_EQ(screens.size(), 2);
  EXPECT_EQ(screens[0]->geometry(), QRect(0, 0, 1280, 800));
  EXPECT_EQ(screens[1]->geometry(), QRect(1280, 0, 1024, 768));
}

}  // namespace
