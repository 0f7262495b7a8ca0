// The real orvane program in the test desktop: how it starts, hands over and
// ends. Termination signals with an alert open, a flood of URL commands, a
// second start, a runtime folder name taken by another user, and where alerts
// come up.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "common/LocalDatagram.h"
#include "desktop/TestDesktop.h"
// Includes Xlib: after the Qt headers.
#include "desktop/OrvaneInDesktop.h"
#include "support/BuildPaths.h"

// Xlib last: its macros clash with Qt names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using testdesktop::holdSpaceAndType;
using testdesktop::spaceIsGrabbed;
using testdesktop::waitFor;

// A window property of 32-bit items (Xlib hands them out as longs).
std::vector<unsigned long> cardinals(Display* display, Window window, const char* name, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* items = reinterpret_cast<unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

// What the window manager says about the managed windows.
struct Desktop {
  std::vector<unsigned long> stacking;  // bottom to top
  unsigned long active = 0;
  unsigned long currentDesktop = 0;
};

Desktop desktopState() {
  Desktop state;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return state;
  const Window root = DefaultRootWindow(display);
  state.stacking = cardinals(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  if (const auto active = cardinals(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW); !active.empty()) {
    state.active = active[0];
  }
  if (const auto current = cardinals(display, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL); !current.empty()) {
    state.currentDesktop = current[0];
  }
  XCloseDisplay(display);
  return state;
}

// The managed windows of process `pid`, bottom to top.
std::vector<unsigned long> windowsOf(qint64 pid) {
  std::vector<unsigned long> out;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return out;
  for (unsigned long window : cardinals(display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
    const auto owner = cardinals(display, window, "_NET_WM_PID", XA_CARDINAL);
    if (!owner.empty() && static_cast<qint64>(owner[0]) == pid) out.push_back(window);
  }
  XCloseDisplay(display);
  return out;
}

unsigned long desktopOf(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  const auto desktop = cardinals(display, window, "_NET_WM_DESKTOP", XA_CARDINAL);
  XCloseDisplay(display);
  return desktop.empty() ? 0xFFFFFFFFul : desktop[0];
}

void xdotool(const QStringList& arguments) { QProcess::execute("xdotool", arguments); }

class LifecycleDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
    env = testdesktop::orvaneEnvironment(home);
    // The list of available keys opens: an alert saying it did not would
    // stand among the alerts the steps count.
    ASSERT_TRUE(testdesktop::textFilesOpenWith(home, "true"));

    ASSERT_TRUE(testdesktop::showFocusedTarget(target, "lifecycle-target", 600, 80));
  }
  void TearDown() override {
    if (app.state() != QProcess::NotRunning) {
      app.kill();
      app.waitForFinished(20000);
    }
  }

  QString runtimeFolder() const { return home.filePath("runtime/orvane"); }

  // Starts the app and waits until it is live (the hold leader's key grabbed).
  void startApp(QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) {
    app.setProcessChannelMode(channels);
    app.setProcessEnvironment(env);
    app.start(testsupport::builtProgram("orvane"), {"--debug-hide-key-bindings-window"});
    ASSERT_TRUE(app.waitForStarted());
    // The probe grabs Space itself for a moment: probing often could take
    // it just when the app grabs it.
    QElapsedTimer sinceProbe;
    ASSERT_TRUE(waitFor([&] {
      if (sinceProbe.isValid() && sinceProbe.elapsed() < 250) return false;
      sinceProbe.start();
      return spaceIsGrabbed();
    }, std::chrono::seconds(30)))
        << "the app never grabbed Space: " << app.readAllStandardError().constData();
    target.activateWindow();
    ASSERT_TRUE(waitFor([&] { return target.hasFocus(); }));
  }

  // A second start of the program; its exit code and standard error.
  std::pair<int, QByteArray> secondStart(const QStringList& arguments) {
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(testsupport::builtProgram("orvane"), arguments);
    // A fresh start of the program alone takes seconds on a loaded machine.
    EXPECT_TRUE(second.waitForFinished(60000));
    return {second.exitCode(), second.readAllStandardError()};
  }

  // Adds a hold-Space binding with the tool.
  void addBinding(const QString& triggerKeys, const QStringList& action) {
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(testsupport::builtProgram("orvane-cli"),
               QStringList{"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys",
                           triggerKeys} +
                   action);
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
  }

  // The app's alert windows (every window of its process).
  std::vector<unsigned long> alerts() const { return windowsOf(app.processId()); }

  // Ends the app with `signal`; true when it ended by itself, with status 0
  // and without leaving its lock and socket behind.
  void expectCleanEndOn(int signal) {
    // An app that already ended has no pid: kill(0) would end this test's own group.
    ASSERT_GT(app.processId(), 0) << "the app ended before the signal " << signal;
    ::kill(static_cast<pid_t>(app.processId()), signal);
    ASSERT_TRUE(app.waitForFinished(10000)) << "the app did not end on signal " << signal;
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(runtimeFolder() + "/name.tirl.Orvane.lock"));
    EXPECT_FALSE(QFile::exists(runtimeFolder() + "/name.tirl.Orvane.sock"));
  }

  QTemporaryDir home;
  QProcessEnvironment env;
  QProcess app;
  QLineEdit target;
};

// A URL's two-button alert comes up above the window the user types in, on
// the current workspace, and leaves the keyboard there; SIGTERM ends the app
// while it is open.
TEST_F(LifecycleDesktopTest, AnAlertFromAnotherProgramStaysInFrontWithoutTheKeyboardAndSigtermEndsTheRun) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  const auto [code, error] = secondStart({"orvane://show-preferences-window"});
  EXPECT_EQ(code, 0) << error.constData();
  ASSERT_TRUE(waitFor([&] { return alerts().size() == 1; })) << "the alert did not come up";
  const unsigned long alert = alerts()[0];
  const unsigned long targetWindow = target.window()->winId();
  // Above the target, on the current workspace; the target keeps the keyboard.
  ASSERT_TRUE(waitFor([&] {
    const Desktop state = desktopState();
    const auto at = [&](unsigned long w) { return std::find(state.stacking.begin(), state.stacking.end(), w); };
    return at(alert) != state.stacking.end() && at(targetWindow) < at(alert);
  })) << "the alert is not above the target window";
  const unsigned long workspace = desktopOf(alert);
  EXPECT_TRUE(workspace == desktopState().currentDesktop || workspace == 0xFFFFFFFFul);
  // It stays above when the user raises the window they type in.
  xdotool({"windowactivate", "--sync", QString::number(targetWindow)});
  xdotool({"windowraise", QString::number(targetWindow)});
  ASSERT_TRUE(waitFor([&] { return target.hasFocus(); }));
  const Desktop raised = desktopState();
  const auto at = [&](unsigned long w) { return std::find(raised.stacking.begin(), raised.stacking.end(), w); };
  EXPECT_LT(at(targetWindow), at(alert)) << "the alert went behind the raised window";
  xdotool({"type", "--delay", "30", "still here"});
  ASSERT_TRUE(waitFor([&] { return target.text() == "still here"; })) << target.text().toStdString();
  EXPECT_TRUE(target.hasFocus());

  ASSERT_NO_FATAL_FAILURE(expectCleanEndOn(SIGTERM));
}

// A program that a binding started lives on after the app ends; the app's
// connection to the X server must not live on in it, still holding Space.
TEST_F(LifecycleDesktopTest, SigintAndSighupEndTheRunLikeSigterm) {
  const QString pidFile = home.filePath("detached.pid");
  ASSERT_NO_FATAL_FAILURE(addBinding(
      "g", {"--run-shell-command",
            QStringLiteral("setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $! > '%1'").arg(pidFile)}));
  const auto detachedPid = [&]() -> qint64 {
    QFile file(pidFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
  };
  for (int signal : {SIGINT, SIGHUP}) {
    QFile::remove(pidFile);
    ASSERT_NO_FATAL_FAILURE(startApp());
    holdSpaceAndType("g");
    ASSERT_TRUE(waitFor([&] { return detachedPid() > 0; })) << "the binding did not start its program";
    const qint64 detached = detachedPid();
    ASSERT_NO_FATAL_FAILURE(expectCleanEndOn(signal));
    ASSERT_TRUE(QFile::exists(QStringLiteral("/proc/%1").arg(detached))) << "the started program ended with the app";
    EXPECT_TRUE(waitFor([] { return !spaceIsGrabbed(); })) << "Space stayed grabbed after the app ended";
    ::kill(static_cast<pid_t>(detached), SIGTERM);
  }
}

// A thousand URL commands at once: one alert, no nesting, no crash; the
// command queued behind the alert runs once it is closed, and the app ends
// cleanly.
TEST_F(LifecycleDesktopTest, AThousandURLCommandsInABurst) {
  const QString marker = home.filePath("ran.txt");
  ASSERT_NO_FATAL_FAILURE(addBinding("g", {"--run-shell-command", QStringLiteral("echo ran >> '%1'").arg(marker)}));
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString socket = runtimeFolder() + "/name.tirl.Orvane.sock";
  const QString availableKeys = runtimeFolder() + "/orvane-available-keys.txt";
  // Upper-case scheme through a second start, then the burst straight to the
  // app's socket, with one other command last.
  const auto [code, error] = secondStart({"ORVANE://show-preferences-window"});
  EXPECT_EQ(code, 0) << error.constData();
  int sent = 0;
  const auto send = [&](const QByteArray& url) {
    const bool delivered = waitFor([&] { return common::sendDatagram(socket, url) == common::SendOutcome::Sent; });
    if (delivered) ++sent;
  };
  for (int i = 0; i < 1000; ++i) send(i % 2 ? "orvane://show-preferences-window" : "ORVANE://show-preferences-window");
  send("orvane://available-keys");
  EXPECT_EQ(sent, 1001);

  ASSERT_TRUE(waitFor([&] { return alerts().size() == 1; })) << "no alert came up";
  EXPECT_EQ(app.state(), QProcess::Running);
  EXPECT_FALSE(QFile::exists(availableKeys)) << "a URL command ran inside the alert's modal loop";
  // The app answers the user meanwhile: a key binding runs.
  holdSpaceAndType("g");
  EXPECT_TRUE(waitFor([&] { return QFile::exists(marker); })) << "the key binding did not run";
  // The user answers the alert: focus it and press Escape. Every request of
  // the burst merged into it: had one waited for its own alert, that alert
  // would stand before the last command.
  xdotool({"windowactivate", "--sync", QString::number(alerts()[0])});
  xdotool({"key", "Escape"});
  ASSERT_TRUE(waitFor([&] { return QFile::exists(availableKeys); }, std::chrono::seconds(20)))
      << "the command queued behind the alert never ran";
  EXPECT_TRUE(waitFor([&] { return alerts().empty(); }));
  ASSERT_NO_FATAL_FAILURE(expectCleanEndOn(SIGTERM));
}

// An alert the user caused with a key sequence (an Open URL binding whose URL
// is not valid) comes up in front and takes the keyboard.
TEST_F(LifecycleDesktopTest, AnAlertTheUserCausedWithAKeySequenceTakesTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(addBinding("u", {"--open-url", "data:text/html,<script>alert(1)</script>"}));
  ASSERT_NO_FATAL_FAILURE(startApp());
  holdSpaceAndType("u");
  ASSERT_TRUE(waitFor([&] { return alerts().size() == 1; })) << "the Invalid URL alert did not come up";
  EXPECT_TRUE(waitFor([&] { return desktopState().active == alerts()[0]; })) << "the alert did not take the keyboard";
  xdotool({"key", "Escape"});
  EXPECT_TRUE(waitFor([&] { return alerts().empty(); })) << "Escape did not close the alert";
  ASSERT_NO_FATAL_FAILURE(expectCleanEndOn(SIGTERM));
}

// A second start without a URL (the applications menu) leaves at once,
// quietly and with status 0: the running app shows its key-bindings window,
// its one window.
TEST_F(LifecycleDesktopTest, ASecondStartWithoutAURLLeavesAtOnce) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_TRUE(alerts().empty());
  const auto [code, error] = secondStart({});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(waitFor([&] { return alerts().size() == 1; })) << "the running app showed no window";
  EXPECT_EQ(app.state(), QProcess::Running);
  ASSERT_NO_FATAL_FAILURE(expectCleanEndOn(SIGTERM));
}

// Without XDG_RUNTIME_DIR the fixed folder name in the temp folder may belong
// to another user: the app says so, uses a private folder of its own, and a
// second start finds it there.
TEST_F(LifecycleDesktopTest, AnotherUsersRuntimeFolderIsRefused) {
  QTemporaryDir temp;
  const QString taken = temp.filePath(QStringLiteral("orvane-%1").arg(::getuid()));
  if (::geteuid() == 0) {
    ASSERT_TRUE(QDir().mkdir(taken));
    ASSERT_EQ(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);
  } else {
    // Not root: a link in its place is refused the same way.
    ASSERT_TRUE(QFile::link(home.path(), taken));
  }
  env.remove("XDG_RUNTIME_DIR");
  env.insert("TMPDIR", temp.path());
  ASSERT_NO_FATAL_FAILURE(startApp(QProcess::SeparateChannels));
  const QString said = QString::fromLocal8Bit(app.readAllStandardError());
  EXPECT_TRUE(said.contains("Orvane does not use the folder " + taken)) << said.toStdString();

  const auto [code, error] = secondStart({"orvane://available-keys"});
  EXPECT_EQ(code, 0) << error.constData();
  const QStringList fallbacks =
      QDir(temp.path()).entryList({QStringLiteral("orvane-%1.*").arg(::getuid())}, QDir::Dirs | QDir::Hidden);
  ASSERT_EQ(fallbacks.size(), 1);
  const QString fallback = temp.filePath(fallbacks[0]);
  EXPECT_TRUE(said.contains("it uses " + fallback)) << said.toStdString();
  EXPECT_TRUE(waitFor([&] { return QFile::exists(fallback + "/orvane-available-keys.txt"); }))
      << "the second start did not reach the running app";
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(fallback).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_GT(app.processId(), 0) << "the app ended before the end of the test";
  ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
  EXPECT_TRUE(app.waitForFinished(10000));
  EXPECT_EQ(app.exitCode(), 0);
}

}  // namespace
