// Starting the shipped app while it runs, as the applications menu does
// (`orvane %u` without a URL), starts at the same moment, a start that cannot
// take the instance lock and one ended by a signal, the app's runtime files
// removed by a cleaner of old files or its runtime folder moved, and quitting
// from the key-bindings window where there is no tray to quit from.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QScopeGuard>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <linux/nsfs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "desktop/KeyBindingsWindow.h"
#include "desktop/WindowPicture.h"

namespace {

using namespace orvanetest;

class SecondStart : public KeyBindingsWindowTest {
 protected:
  QString runtimeFile(const QString& name) const { return home.filePath("runtime/orvane/" + name); }

  // Runs orvane with `arguments` beside the running app and waits until it
  // leaves; its exit status (-1 when it stayed).
  int secondStart(const QStringList& arguments = {}) {
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(testsupport::builtProgram("orvane"), arguments);
    // A fresh start of the program alone takes seconds on a loaded machine.
    if (!second.waitForFinished(60000)) {
      second.kill();
      second.waitForFinished();
      return -1;
    }
    return second.exitCode();
  }

  // Stands in for a start that has made and locked the lock file but not yet
  // written its process id, as every first start is for a moment.
  struct StartingInstance {
    int lock = -1;
    int socket = -1;
    ~StartingInstance() {
      if (socket >= 0) ::close(socket);
      if (lock >= 0) ::close(lock);
    }
  };
  void holdTheLockAsAStartingInstance(StartingInstance& starting) {
    ASSERT_TRUE(QDir().mkpath(runtimeFile("")));
    starting.lock = ::open(QFile::encodeName(runtimeFile("name.tirl.Orvane.lock")).constData(),
                           O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(starting.lock, 0);
    ASSERT_EQ(::flock(starting.lock, LOCK_EX | LOCK_NB), 0);
  }
  // ... and has made its socket by now: what a start hands over arrives here.
  void listenAsAStartingInstance(StartingInstance& starting) {
    starting.socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(starting.socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(runtimeFile("name.tirl.Orvane.sock"));
    ASSERT_LT(path.size(), static_cast<int>(sizeof address.sun_path));
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(starting.socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  static QByteArray received(const StartingInstance& starting) {
    char buffer[4096];
    const ssize_t n = ::recv(starting.socket, buffer, sizeof buffer, 0);
    return n > 0 ? QByteArray(buffer, static_cast<int>(n)) : QByteArray();
  }

  // The tool sees the app and its change reaches it: the binding it adds
  // on `key` runs.
  void expectTheToolsChangeToReachTheApp(const QString& key, const QString& marker) {
    const QByteArray added = addShellBinding(key, marker);
    EXPECT_TRUE(added.contains("detected running")) << "the tool did not see the app: " << added.constData();
    const int ran = lineCount(marker);
    // The app reads the change in its own time once the signal is there: on
    // a busy machine after a first try of the keys, which then had no binding.
    // A person tries again; a change that never arrives fails every try.
    EXPECT_TRUE(waitFor([&] {
      holdSpaceAndType(key);
      return waitFor([&] { return lineCount(marker) > ran; }, 5s);
    }, 40s)) << "the tool's change did not reach the app: " << added.constData();
  }

  // Whether `pid` has its handlers of SIGTERM, SIGINT and SIGHUP installed.
  static bool catchesTerminationSignals(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (!line.startsWith("SigCgt:")) continue;
      const quint64 caught = line.mid(7).trimmed().toULongLong(nullptr, 16);
      const quint64 wanted = (1ULL << (SIGTERM - 1)) | (1ULL << (SIGINT - 1)) | (1ULL << (SIGHUP - 1));
      return (caught & wanted) == wanted;
    }
    return false;
  }
};

// The applications menu starts `orvane` while it runs: the running app shows
// its key-bindings window, each time it was closed, and the start leaves.
TEST_F(SecondStart, AStartWithoutAURLShowsTheWindowOfTheRunningApp) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_FALSE(editor().has_value());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(secondStart(), 0) << "the second start did not leave as one that was handled";
    ASSERT_TRUE(waitFor([&] { return editorIsActive(); }, 20s)) << "the key-bindings window did not come up active";
    ASSERT_NO_FATAL_FAILURE(closeEditor());
  }
  EXPECT_EQ(app.state(), QProcess::Running);
}

// The X server's time now, as a launcher writes it into a startup id.
unsigned long serverTime() {
  XConnection x;
  if (!x) return 0;
  Display* display = x.get();
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  const Atom atom = XInternAtom(display, "ORVANE_TEST_TIME", False);
  XChangeProperty(display, window, atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event{};
  XWindowEvent(display, window, PropertyChangeMask, &event);
  XDestroyWindow(display, window);
  return event.xproperty.time;
}

// Started from the menu while the window is open on another workspace: the
// window comes to the workspace that shows, active (a window manager
// activates no window elsewhere at a program's request), with the launcher's
// startup id and without one.
TEST_F(SecondStart, AStartBringsTheWindowFromAnotherWorkspace) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  const Window window = editor()->id;
  ASSERT_EQ(workspaceOf(window), 0);
  const QProcessEnvironment plain = env;
  for (const long workspace : {1L, 2L}) {
    SCOPED_TRACE(workspace);
    xdotool({"set_desktop", QString::number(workspace)});
    ASSERT_TRUE(waitFor([&] { return currentWorkspace() == workspace; })) << "openbox did not switch workspaces";
    ASSERT_FALSE(editor().has_value()) << "the window shows on every workspace";
    env = plain;
    if (workspace == 2) env.insert("DESKTOP_STARTUP_ID", QStringLiteral("menu-start-1_TIME%1").arg(serverTime()));
    EXPECT_EQ(secondStart(), 0);
    EXPECT_TRUE(waitFor([&] { return editorIsActive() && workspaceOf(window) == currentWorkspace(); }, 20s))
        << "the window is on workspace " << workspaceOf(window) << ", workspace " << currentWorkspace()
        << " shows; active: " << editorIsActive();
  }
  env = plain;
}

// A cleaner of old files removes the app's socket while it runs: the app makes
// it again, and a URL still reaches it.
TEST_F(SecondStart, ASocketRemovedWhileTheAppRunsIsMadeAgain) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString socket = runtimeFile("name.tirl.Orvane.sock");
  ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socket); }));
  ASSERT_TRUE(QFile::remove(socket));
  EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(socket); }, 20s)) << "the app did not make its socket again";
  ASSERT_NO_FATAL_FAILURE(openByURL());
}

// A cleaner of old files empties the runtime folder while the app runs: the
// app takes its lock again, so a later start hands over to it instead of
// running beside it, and makes its sockets again, so the tool's changes reach it.
TEST_F(SecondStart, ARuntimeFolderEmptiedWhileTheAppRunsIsMadeAgain) {
  const QString marker = home.filePath("ran.txt");
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString lock = runtimeFile("name.tirl.Orvane.lock");
  const QString socket = runtimeFile("name.tirl.Orvane.sock");
  const auto changeSignalSockets = [&] {
    QStringList found;
    QDirIterator it(runtimeFile("signals"), {"*.sock"}, QDir::System | QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) found << it.next();
    return found;
  };
  const auto madeAgain = [&] {
    return QFileInfo::exists(lock) && QFileInfo::exists(socket) && !changeSignalSockets().isEmpty();
  };
  ASSERT_TRUE(waitFor(madeAgain, 20s));
  // The app may make a file again while the folder is being emptied, so the
  // removal itself can end with files in it.
  QDir(runtimeFile("")).removeRecursively();
  ASSERT_TRUE(waitFor(madeAgain, 20s)) << "the app did not make its lock file and sockets again: lock "
                                       << QFileInfo::exists(lock) << ", socket " << QFileInfo::exists(socket)
                                       << ", change signal " << changeSignalSockets().size();
  // The tool's change reaches the running app: the binding it adds runs.
  addShellBinding("g", marker, "Made Again");
  holdSpaceAndType("g");
  EXPECT_TRUE(waitFor([&] { return lineCount(marker) >= 1; }, 20s)) << "the tool's change did not reach the app";
  // A start from the applications menu shows the running app's window and leaves.
  EXPECT_EQ(secondStart(), 0) << "the second start did not hand over to the running app";
  EXPECT_TRUE(waitFor([&] { return editorIsActive(); }, 20s)) << "the key-bindings window did not come up";
  EXPECT_EQ(app.state(), QProcess::Running);
}

// A lock that cannot be taken while no Orvane runs is not "already running":
// the start says what is wrong, in an alert, since a start from the menu has
// no terminal.
TEST_F(SecondStart, ALockThatCannotBeTakenIsToldAsItIs) {
  ASSERT_TRUE(QDir().mkpath(runtimeFile("name.tirl.Orvane.lock")));
  ASSERT_NO_FATAL_FAILURE(startApp({}, false));
  QString text;
  ASSERT_TRUE(waitFor([&] { return !(text = alertLabels()).isEmpty(); }, 60s)) << "no alert came up";
  EXPECT_TRUE(text.contains("name.tirl.Orvane.lock") && text.contains("is not a file")) << text.toStdString();
  EXPECT_FALSE(text.contains("already running")) << text.toStdString();
  if (const auto alert = box()) {
    saveWindowPicture(*alert, "lock-cannot-be-taken");
    ASSERT_TRUE(focusWindow(alert->id));
  }
  xdotool({"key", "Return"});
  ASSERT_TRUE(app.waitForFinished(20000)) << "the start stayed after its alert";
  EXPECT_EQ(app.exitCode(), 1);
  EXPECT_FALSE(spaceIsGrabbed()) << "the start went on";
}

// Starts at the same moment (a login's autostart beside a click in the menu,
// a script): one runs and every other hands over to it. A start that finds
// the lock held by one that has not written its process id yet hands over to
// it, never tells of a lock file that names no running program; the same with
// starts of the app itself, all at once.
TEST_F(SecondStart, StartsAtTheSameMomentAllHandOverToOne) {
  {
    StartingInstance starting;
    ASSERT_NO_FATAL_FAILURE(holdTheLockAsAStartingInstance(starting));
    ASSERT_NO_FATAL_FAILURE(listenAsAStartingInstance(starting));
    EXPECT_EQ(secondStart({"orvane://show-key-bindings-window"}), 0) << "the start did not hand over";
    EXPECT_EQ(received(starting), "orvane://show-key-bindings-window");
  }
  ASSERT_TRUE(QFile::remove(runtimeFile("name.tirl.Orvane.lock")));
  ASSERT_TRUE(QFile::remove(runtimeFile("name.tirl.Orvane.sock")));

  std::vector<std::unique_ptr<QProcess>> starts;
  for (int i = 0; i < 8; ++i) {
    auto start = std::make_unique<QProcess>();
    start->setProcessEnvironment(env);
    start->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    start->start(testsupport::builtProgram("orvane"), {"--debug-hide-key-bindings-window"});
    starts.push_back(std::move(start));
  }
  const auto ended = [&] {
    return std::count_if(starts.begin(), starts.end(),
                         [](const auto& start) { return start->state() == QProcess::NotRunning; });
  };
  EXPECT_TRUE(waitFor([&] { return ended() == 7 && spaceIsGrabbed(); }, 120s))
      << ended() << " of the 8 starts ended, " << (spaceIsGrabbed() ? "one" : "none") << " runs";
  for (const auto& start : starts) {
    if (start->state() != QProcess::NotRunning) continue;
    EXPECT_EQ(start->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(start->exitCode(), 0) << "a start did not hand over";
  }
  for (const auto& start : starts) {
    if (start->state() == QProcess::NotRunning) continue;
    start->terminate();
    if (!start->waitForFinished(20000)) start->kill();
    start->waitForFinished();
  }
}

// SIGTERM, SIGINT and SIGHUP end every kind of start at once: one that tells
// why it cannot start, one waiting for the running app to answer, and one
// telling that it did not; an alert does not hold them up.
TEST_F(SecondStart, ASignalEndsAStartThatCannotGoOnAtOnce) {
  struct Case {
    const char* name;
    int signal;
    bool lockIsAFolder;  // else a starting instance holds it and never answers
    bool withAlert;      // the signal comes while its alert shows
  };
  const Case cases[] = {
      {"Orvane cannot start", SIGTERM, true, true},
      {"waiting for the running Orvane", SIGINT, false, false},
      {"the running Orvane does not answer", SIGHUP, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartingInstance starting;
    if (c.lockIsAFolder) {
      ASSERT_TRUE(QDir().mkpath(runtimeFile("name.tirl.Orvane.lock")));
    } else {
      ASSERT_NO_FATAL_FAILURE(holdTheLockAsAStartingInstance(starting));
    }
    ASSERT_NO_FATAL_FAILURE(startApp({"orvane://show-key-bindings-window"}, false));
    if (c.withAlert) {
      // The running app's silence is told after the hand-over's bound (30 s).
      ASSERT_TRUE(waitFor([&] { return !alertLabels().isEmpty(); }, 90s)) << "no alert came up";
    } else {
      ASSERT_TRUE(waitFor([&] { return catchesTerminationSignals(app.processId()); }, 20s));
    }
    ASSERT_EQ(app.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(app.processId()), c.signal);
    EXPECT_TRUE(app.waitForFinished(5000)) << "the start went on after the signal";
    if (app.state() != QProcess::NotRunning) {
      app.kill();
      app.waitForFinished();
    }
    EXPECT_FALSE(spaceIsGrabbed()) << "the start went on";
    QDir(runtimeFile("name.tirl.Orvane.lock")).removeRecursively();
    QFile::remove(runtimeFile("name.tirl.Orvane.lock"));
  }
}

// A URL command waiting behind an open alert does not run once a signal has
// ended the app: the alert goes, and the app ends without running it.
TEST_F(SecondStart, ASignalDropsTheURLCommandsWaitingBehindAnAlert) {
  const QString list = runtimeFile("orvane-available-keys.txt");
  ASSERT_TRUE(testdesktop::textFilesOpenWith(home, "true"));
  ASSERT_NO_FATAL_FAILURE(startApp());
  EXPECT_EQ(secondStart({"orvane://show-preferences-window"}), 0);
  ASSERT_TRUE(waitFor([&] { return alertLabels().contains("This Orvane URL has changed."); }, 30s))
      << "no alert came up: " << alertLabels().toStdString();
  EXPECT_EQ(secondStart({"orvane://available-keys"}), 0);
  // Hand-overs are taken in order: once the window a later start asks for
  // is up, the command before it waits behind the alert.
  EXPECT_EQ(secondStart(), 0);
  ASSERT_TRUE(waitFor([&] { return editor().has_value(); }, 30s)) << "the later start was not taken";
  EXPECT_FALSE(QFileInfo::exists(list)) << "the command ran while the alert showed";
  ASSERT_TRUE(endApp(SIGTERM)) << "the app did not end";
  EXPECT_FALSE(QFileInfo::exists(list)) << "the command waiting behind the alert ran after the signal";
}

// A URL longer than the running app takes is not cut to fit and acted on:
// the start says it is too long and does nothing.
TEST_F(SecondStart, AURLTooLongToHandOverIsRefusedWhole) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString url = "orvane://show-key-bindings-window?" + QString(70000, QLatin1Char('x'));
  QProcess second;
  second.setProcessEnvironment(env);
  second.setProcessChannelMode(QProcess::MergedChannels);
  second.start(testsupport::builtProgram("orvane"), {url});
  ASSERT_TRUE(second.waitForStarted());
  std::optional<XWindow> alert;
  ASSERT_TRUE(waitFor([&] {
    for (const XWindow& window : viewableWindowsOf(second.processId())) {
      if (!window.overrideRedirect) alert = window;
    }
    return alert.has_value() || second.state() == QProcess::NotRunning;
  }, 60s));
  ASSERT_TRUE(alert.has_value()) << "the start ended without an alert: " << second.readAll().constData();
  QStringList labels;
  for (const auto& node : testatspi::insideWindow(testatspi::tree(second.processId(), 20), alert->geometry)) {
    if (node.role == "label") labels << node.name;
  }
  const QString text = labels.join(" | ");
  EXPECT_TRUE(text.contains("cannot take this URL") && text.contains("65536")) << text.toStdString();
  ASSERT_TRUE(focusWindow(alert->id));
  xdotool({"key", "Return"});
  ASSERT_TRUE(second.waitForFinished(20000)) << "the start stayed after its alert";
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_FALSE(editor().has_value()) << "the running app acted on the URL";
  EXPECT_EQ(app.state(), QProcess::Running);
}

// The app's runtime folder is moved while it runs, or another becomes the
// one a start chooses: a start from the menu still finds the app and hands
// over to it, the tool still sees it running and its changes reach it, and
// once it has quit the next start runs (no lock file left that refuses it).
TEST_F(SecondStart, ARuntimeFolderMovedWhileTheAppRunsKeepsItReachable) {
  const QString folder = home.filePath("runtime/orvane");
  const QString temp = home.filePath("tmp");
  const QString stem = QStringLiteral("orvane-%1").arg(::getuid());
  const QString marker = home.filePath("ran.txt");
  const auto squat = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
  };
  const auto exchange = [](const QString& a, const QString& b) {
    return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                       RENAME_EXCHANGE) == 0;
  };
  struct Case {
    const char* name;
    bool withRuntimeDir;
    std::function<bool()> before;  // readies the places before the app starts
    std::function<bool()> move;
  };
  const Case cases[] = {
      {"the runtime folder moved away", true, [] { return true; },
       [&] { return QDir(home.filePath("runtime")).rename("orvane", "other"); }},
      {"the runtime folder exchanged with a file", true, [] { return true; },
       [&] { return squat(home.filePath("runtime/other")) && exchange(home.filePath("runtime/other"), folder); }},
      {"the runtime folder exchanged with a link", true, [] { return true; },
       [&] {
         return QFile::link(temp, home.filePath("runtime/other")) && exchange(home.filePath("runtime/other"), folder);
       }},
      {"without a runtime folder: the temporary name another took is freed", false,
       [&] { return squat(temp + "/" + stem); }, [&] { return QFile::remove(temp + "/" + stem); }},
      {"without a runtime folder: the private temporary folder renamed away", false,
       [&] { return squat(temp + "/" + stem); },
       [&] {
         const QStringList made = QDir(temp).entryList({stem + ".*"}, QDir::Dirs | QDir::NoDotAndDotDot);
         return made.size() == 1 && QDir(temp).rename(made.first(), "elsewhere");
       }},
  };
  const QProcessEnvironment original = env;
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString key = QString::number(++round);
    env = original;
    QDir(folder).removeRecursively();
    QFile::remove(folder);
    QFile::remove(home.filePath("runtime/other"));
    QDir(home.filePath("runtime/other")).removeRecursively();
    QDir(temp).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(temp));
    env.insert("TMPDIR", temp);
    if (!c.withRuntimeDir) env.remove("XDG_RUNTIME_DIR");
    ASSERT_TRUE(c.before());
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(c.move());
    EXPECT_EQ(secondStart(), 0) << "the start from the menu did not hand over to the running app";
    EXPECT_TRUE(waitFor([&] { return editor().has_value(); }, 20s)) << "the running app did not show its window";
    expectTheToolsChangeToReachTheApp(key, marker);
    ASSERT_TRUE(endApp(SIGTERM));
    // Nothing left behind refuses the next start.
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(endApp(SIGTERM));
  }
  env = original;
}

// A file system mounted over the runtime folder, or over the folder above it,
// while the app runs (a session manager, sandbox or container tool setting up
// /run/user/<uid> again): the app takes its lock and makes its sockets on it
// within seconds, so the tool sees it and its changes reach it, and a start
// from the menu hands over to it instead of running beside it. The app, the
// tool and the start share a mount namespace of their own (unshare), where
// the mount is made.
TEST_F(SecondStart, AFileSystemMountedOverTheRuntimeFolderKeepsTheAppReachable) {
  {
    QProcess probe;
    probe.start("unshare", {"--user", "--map-root-user", "--mount", "--", "true"});
    ASSERT_TRUE(probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        << "this step needs a user and mount namespace (unshare --user --map-root-user --mount): "
        << probe.readAllStandardError().constData();
  }
  const QString uid = QString::number(::getuid());
  const QString gid = QString::number(::getgid());
  // As the caller's own user in a nested namespace: D-Bus checks who a client is.
  const QStringList asTheUser{"unshare", "--user", "--map-user=" + uid, "--map-group=" + gid, "--"};
  const QString marker = home.filePath("ran.txt");
  struct Case {
    const char* name;
    const char* mountedOver;  // relative to the home
  };
  const Case cases[] = {{"over the runtime folder", "runtime/orvane"}, {"over $XDG_RUNTIME_DIR", "runtime"}};
  const QStringList originalLauncher = launcher;
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString key = QString::number(++round);
    launcher = QStringList{"unshare", "--user", "--map-root-user", "--mount", "--"} + asTheUser;
    ASSERT_NO_FATAL_FAILURE(startApp());
    const QString appPid = QString::number(app.processId());
    // Root of the namespace that owns the app's mounts (the parent of the
    // app's own user namespace) may mount there.
    const int appUsers = ::open(QFile::encodeName("/proc/" + appPid + "/ns/user").constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(appUsers, 0);
    const int owner = ::ioctl(appUsers, NS_GET_PARENT);
    ::close(appUsers);
    ASSERT_GE(owner, 0) << std::strerror(errno);
    const auto closeOwner = qScopeGuard([owner] { ::close(owner); });
    const QStringList inTheAppsMounts{"nsenter",
                                      QStringLiteral("--user=/proc/%1/fd/%2").arg(::getpid()).arg(owner),
                                      "--mount=/proc/" + appPid + "/ns/mnt", "--"};
    const auto run = [&](const QStringList& command, QByteArray* out = nullptr) {
      QProcess process;
      process.setProcessEnvironment(env);
      process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
      process.start(command.first(), command.mid(1));
      if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
      }
      if (out) *out = process.readAllStandardOutput();
      return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    const QString runtime = home.filePath("runtime/orvane");
    const auto onTheMount = [&](const QString& name) { return "/proc/" + appPid + "/root" + runtime + "/" + name; };
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(onTheMount("name.tirl.Orvane.sock")); }, 20s));

    ASSERT_EQ(run(inTheAppsMounts + QStringList{"mount", "-t", "tmpfs", "-o", "mode=0700", "runtime",
                                                home.filePath(c.mountedOver)}),
              0);
    const auto changeSignalSockets = [&] {
      QStringList found;
      QDirIterator it(onTheMount("signals"), {"*.sock"}, QDir::System | QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) found << it.next();
      return found;
    };
    EXPECT_TRUE(waitFor(
        [&] {
          return QFileInfo::exists(onTheMount("name.tirl.Orvane.lock")) &&
                 QFileInfo::exists(onTheMount("name.tirl.Orvane.sock")) && !changeSignalSockets().isEmpty();
        },
        20s))
        << "the app did not take its lock and make its sockets on the file system mounted " << c.name;

    // The tool sees the app, and its change reaches it.
    QByteArray added;
    ASSERT_EQ(run(inTheAppsMounts + asTheUser +
                      QStringList{testsupport::builtProgram("orvane-cli"), "bindings", "add", "--leader-kind", "hold",
                                  "--leader-key", "space", "--trigger-keys", key, "--run-shell-command",
                                  QStringLiteral("echo ran >> '%1'").arg(marker)},
                  &added),
              0);
    EXPECT_TRUE(added.contains("detected running")) << "the tool did not see the app: " << added.constData();
    const int ran = lineCount(marker);
    holdSpaceAndType(key);
    EXPECT_TRUE(waitFor([&] { return lineCount(marker) > ran; }, 20s))
        << "the tool's change did not reach the app: " << added.constData();
    // A start from the menu hands over to the running app and leaves.
    EXPECT_EQ(run(inTheAppsMounts + asTheUser + QStringList{testsupport::builtProgram("orvane")}), 0)
        << "the start from the menu did not hand over to the running app";
    EXPECT_TRUE(waitFor([&] { return editor().has_value(); }, 20s)) << "the running app did not show its window";
    ASSERT_TRUE(endApp(SIGTERM));
  }
  launcher = originalLauncher;
}

// A runtime folder whose path leaves little of the 107 bytes a socket
// address holds: the app makes shorter socket names there, and a folder too
// long for any is not used, which the app says as it starts, using one in the
// temporary folder; with none usable it says so and does not start. Where it
// runs, the tool's changes reach it and a start from the menu hands over.
TEST_F(SecondStart, ALongRuntimeFolderPathKeepsTheAppReachable) {
  const QString marker = home.filePath("ran.txt");
  const QString said = home.filePath("said.txt");
  constexpr int kLongest = 107 - 24;  // of the runtime folder's path
  struct Case {
    const char* name;
    int runtimeBytes;  // of $XDG_RUNTIME_DIR/orvane
    bool longTemp;     // the temporary folder's path too long as well
  };
  const Case cases[] = {
      {"short names fit", kLongest, false},
      {"no name fits: the temporary folder is used", kLongest + 1, false},
      {"no name fits in either: no start", kLongest + 1, true},
  };
  const QProcessEnvironment original = env;
  const QStringList originalLauncher = launcher;
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString key = QString::number(++round);
    const QString base = home.filePath("long" + key);
    const QString runtime =
        base + "/" + QString(c.runtimeBytes - base.size() - int(sizeof("/") - 1 + sizeof("/orvane") - 1), 'r');
    const QString temp = base + (c.longTemp ? "/" + QString(kLongest, 't') : QStringLiteral("/t"));
    ASSERT_TRUE(QDir().mkpath(runtime) && QDir().mkpath(temp));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    env = original;
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("TMPDIR", temp);
    QFile::remove(said);
    // What the app says on standard error, kept.
    launcher = QStringList{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>>'" + said + "'"};
    const QString refused = "does not use the folder " + runtime + "/orvane";
    const auto saidLines = [&] {
      QFile file(said);
      return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    };
    if (c.longTemp) {
      ASSERT_NO_FATAL_FAILURE(startApp({}, false));
      ASSERT_TRUE(app.waitForFinished(60000));
      EXPECT_EQ(app.exitCode(), 1);
      EXPECT_TRUE(saidLines().contains(refused) && saidLines().contains("no private runtime folder can be made"))
          << saidLines().toStdString();
      continue;
    }
    ASSERT_NO_FATAL_FAILURE(startApp());
    expectTheToolsChangeToReachTheApp(key, marker);
    EXPECT_EQ(secondStart(), 0) << "the start from the menu did not hand over to the running app";
    EXPECT_TRUE(waitFor([&] { return editor().has_value(); }, 20s)) << "the running app did not show its window";
    ASSERT_TRUE(endApp(SIGTERM));
    EXPECT_EQ(saidLines().contains(refused), c.runtimeBytes > kLongest) << saidLines().toStdString();
  }
  env = original;
  launcher = originalLauncher;
}

// Without a tray the key-bindings window is the way to quit: its File menu's
// Quit Orvane, and Ctrl+Q.
TEST_F(SecondStart, BareDesktopTheWindowQuitsTheApp) {
  for (const bool byMenu : {true, false}) {
    SCOPED_TRACE(byMenu ? "File > Quit Orvane" : "Ctrl+Q");
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openByURL());
    if (byMenu) {
      click(waitForNode("menu item", "File"));
      // The menu is a window of its own.
      std::optional<testatspi::Node> found;
      ASSERT_TRUE(waitFor([&] {
        for (const auto& node : testatspi::tree(app.processId(), 20)) {
          if (node.showing && node.role == "menu item" && node.name == "Quit Orvane") found = node;
        }
        return found.has_value();
      })) << "the File menu offers no Quit Orvane";
      const testatspi::Node quit = *found;
      if (const auto window = editor()) saveWindowPicture(*window, "file-menu-open");
      click(quit);
    } else {
      ASSERT_NO_FATAL_FAILURE(focusEditor());
      xdotool({"key", "ctrl+q"});
    }
    ASSERT_TRUE(app.waitForFinished(20000)) << "the app did not quit";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_FALSE(spaceIsGrabbed()) << "the keyboard was left grabbed";
  }
}

}  // namespace
