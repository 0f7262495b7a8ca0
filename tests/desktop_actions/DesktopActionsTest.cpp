// The desktop operations of the actions against a real X server, window
// manager and GIO: input sources, launching from a desktop entry with
// arguments, activating instead of starting a second copy, switching back,
// hiding, opening with a named application and with a default handler.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <iostream>
#include <algorithm>
#include <set>
#include <thread>

#include "actions/DesktopActionOperations.h"
#include "desktop/TestDesktop.h"
#include "platform/linux/DesktopApplicationControl.h"
#include "platform/linux/X11ActivationMonitor.h"
#include "platform/linux/X11WindowControl.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/XkbInputSources.h"
#include "support/BuildPaths.h"
#include "support/RecordingActionBoundary.h"
// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11Properties.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

using namespace actions;

using namespace platform::linux_x11;
using platform::ApplicationInfo;

namespace {

const QString kTargetProgram = testsupport::builtProgram("desktop-target-app");

struct Start {
  qint64 pid = 0;
  QStringList arguments;
};

class DesktopActionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A private set of applications and default handlers, in place before GIO
    // first reads them.
    root = new QTemporaryDir;
    const QString share = root->path() + "/share";
    QDir().mkpath(share + "/applications");
    qputenv("XDG_DATA_DIRS", share.toUtf8());
    qputenv("ORVANE_TARGET_LOG", (root->path() + "/target.log").toUtf8());
    entryPath = share + "/applications/orvane-target.desktop";
    writeFile(entryPath, "[Desktop Entry]\nType=Application\nName=Orvane Target\nExec=" + kTargetProgram +
                             " --from-entry %U\nMimeType=x-scheme-handler/orvanetest;\n");
    writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/orvanetest=orvane-target.desktop\n");
    // A second program: a copy, so that it is not the desktop entry's application.
    otherProgram = root->path() + "/other-target";
    QFile::copy(kTargetProgram, otherProgram);
    QFile(otherProgram).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  static void TearDownTestSuite() {
    delete root;
    root = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(testdesktop::isRunningInTestDesktop()) << "run through tests/desktop/run-in-test-desktop.sh";
    m_seenStarts = starts().size();
  }
  void TearDown() override {
    for (const Start& s : starts()) ::kill(static_cast<pid_t>(s.pid), SIGTERM);
    for (const Start& s : starts()) {
      testdesktop::waitFor([&] { return ::kill(static_cast<pid_t>(s.pid), 0) != 0; }, std::chrono::seconds(5));
    }
    QFile::remove(root->path() + "/target.log");
  }

  static void writeFile(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
  }
  static std::vector<Start> starts() {
    std::vector<Start> out;
    QFile log(root->path() + "/target.log");
    if (!log.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : log.readAll().split('\n')) {
      if (!line.startsWith("start ")) continue;
      QStringList fields = QString::fromUtf8(line).split('\t');
      Start s;
      s.pid = fields.takeFirst().mid(6).toLongLong();
      s.arguments = fields;
      out.push_back(s);
    }
    return out;
  }
  // The next start after the ones seen so far, waited for.
  std::optional<Start> nextStart() {
    if (!testdesktop::waitFor([&] { return starts().size() > m_seenStarts; })) return std::nullopt;
    return starts()[m_seenStarts++];
  }
  static qint64 frontmostPID() {
    const auto front = X11Workspace().frontmostApplication();
    return front ? front->processId : 0;
  }
  bool waitUntilFrontmost(qint64 pid) {
    return testdesktop::waitFor([&] { return frontmostPID() == pid; });
  }
  // The application of the process once it is in front (its focus may move
  // while windows come and go, so it is read in the same step as the check).
  std::optional<ApplicationInfo> frontmostApplicationOf(qint64 pid) {
    std::optional<ApplicationInfo> found;
    testdesktop::waitFor([&] {
      found = workspace->frontmostApplication();
      return found && found->processId == pid;
    });
    if (found && found->processId != pid) found.reset();
    return found;
  }
  static quint64 activeWindow() {
    auto& x = X11Connection::shared();
    std::lock_guard lock(x.mutex);
    Display* display = x.get();
    return cardinalProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW").value_or(0);
  }
  // Whether the window is on screen: a window manager takes no activation
  // request for a window it has not shown yet.
  static bool isViewable(quint64 window) {
    auto& x = X11Connection::shared();
    std::lock_guard lock(x.mutex);
    XWindowAttributes attributes;
    return XGetWindowAttributes(x.get(), static_cast<Window>(window), &attributes) &&
           attributes.map_state == IsViewable;
  }
  static QString windowTitle(quint64 window) {
    auto& x = X11Connection::shared();
    std::lock_guard lock(x.mutex);
    char* name = nullptr;
    QString title;
    if (XFetchName(x.get(), static_cast<Window>(window), &name) && name) title = QString::fromLocal8Bit(name);
    if (name) XFree(name);
    return title + " class " + windowClass(x.get(), static_cast<Window>(window));
  }
  static bool isIconic(quint64 window) {
    auto& x = X11Connection::shared();
    std::lock_guard lock(x.mutex);
    Display* display = x.get();
    const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
    for (Atom state : atomListProperty(display, static_cast<Window>(window), "_NET_WM_STATE")) {
      if (state == hidden) return true;
    }
    return false;
  }

  DesktopActionOperations operations(std::shared_ptr<AppActivationHistory> history) {
    DesktopActionOperations::Dependencies deps;
    deps.workspace = workspace;
    deps.applications = control;
    deps.notifier = notifier;
    deps.errors = std::make_shared<RuntimeErrorPresenter>(RuntimeErrorPresenter::Dependencies{notifier, {}, {}});
    deps.activationHistory = std::move(history);
    deps.ownProcessId = QCoreApplication::applicationPid();
    return DesktopActionOperations(std::move(deps));
  }

  static inline QTemporaryDir* root = nullptr;
  static inline QString entryPath;
  static inline QString otherProgram;
  std::size_t m_seenStarts = 0;
  std::shared_ptr<X11Workspace> workspace = std::make_shared<X11Workspace>();
  std::shared_ptr<DesktopApplicationControl> control = std::make_shared<DesktopApplicationControl>();
  std::shared_ptr<testing_support::RecordingActionNotifier> notifier =
      std::make_shared<testing_support::RecordingActionNotifier>();
};

TEST_F(DesktopActionsTest, InputSourcesAreTheXkbGroups) {
  ASSERT_EQ(QProcess::execute("setxkbmap", {"-layout", "us,de", "-variant", ",nodeadkeys"}), 0);
  XkbInputSources sources;
  std::vector<QString> ids;
  for (const auto& source : sources.enabledKeyboardSources()) {
    ids.push_back(source.id);
    EXPECT_FALSE(source.name.isEmpty());
  }
  EXPECT_EQ(ids, (std::vector<QString>{"us", "de(nodeadkeys)"}));

  EXPECT_TRUE(sources.select("de(nodeadkeys)"));
  EXPECT_EQ(sources.currentSourceID(), "de(nodeadkeys)");
  EXPECT_FALSE(sources.select("DE(nodeadkeys)"));  // exact identifiers only
  EXPECT_EQ(sources.currentSourceID(), "de(nodeadkeys)");
  EXPECT_TRUE(sources.select("us"));
  EXPECT_EQ(sources.currentSourceID(), "us");
  QProcess::execute("setxkbmap", {"-layout", "us"});
}

TEST_F(DesktopActionsTest, LaunchingAnEntryPassesItsArgumentsAfterItsOwn) {
  ASSERT_TRUE(control->launch(entryPath, {"a b", "--flag", "$HOME"}));
  const auto started = nextStart();
  ASSERT_TRUE(started);
  EXPECT_EQ(started->arguments, (QStringList{"--from-entry", "a b", "--flag", "$HOME"}));
  EXPECT_FALSE(control->launch(root->path() + "/share/applications/missing.desktop", {}));
}

// Field codes belong to the entry's Exec alone: the user's arguments arrive as
// written, '%' and all, and the entry's own %% still means one '%'.
TEST_F(DesktopActionsTest, PercentSignsInArgumentsArriveAsWritten) {
  const QString percentEntry = root->path() + "/share/applications/orvane-percent.desktop";
  writeFile(percentEntry, "[Desktop Entry]\nType=Application\nName=Percent\nExec=" + kTargetProgram +
                              " --share=100%% %U\n");
  const QStringList arguments{"50% off", "%u", "%%", "100%", "%c %k"};
  const bool launched = control->launch(percentEntry, arguments);
  // A second entry for the same program would name the target's application.
  QFile::remove(percentEntry);
  ASSERT_TRUE(launched);
  const auto started = nextStart();
  ASSERT_TRUE(started);
  EXPECT_EQ(started->arguments, QStringList{"--share=100%"} + arguments);
}

// After the app started, the user adds a layout: switching to it works at once.
TEST_F(DesktopActionsTest, ALayoutAddedWhileRunningIsSelectable) {
  ASSERT_EQ(QProcess::execute("setxkbmap", {"-layout", "us"}), 0);
  auto sources = std::make_shared<XkbInputSources>();
  InputSourceManager manager(sources);
  manager.initialize();
  ASSERT_EQ(manager.sources().size(), 1u);
  ASSERT_EQ(QProcess::execute("setxkbmap", {"-layout", "us,fr"}), 0);
  EXPECT_TRUE(manager.select("fr"));
  EXPECT_EQ(sources->currentSourceID(), "fr");
  EXPECT_EQ(manager.sources().size(), 2u);
  ASSERT_EQ(QProcess::execute("setxkbmap", {"-layout", "us"}), 0);
  EXPECT_FALSE(manager.select("fr"));
  EXPECT_EQ(manager.sources().size(), 1u);
}

// A client of an older toolkit names no process on its window: the X server's
// record of the client finds it, so it counts as running and frontmost.
TEST_F(DesktopActionsTest, AWindowWithoutItsProcessIdIsTracedToItsClient) {
  Display* own = XOpenDisplay(nullptr);
  ASSERT_TRUE(own);
  const Window window = XCreateSimpleWindow(own, DefaultRootWindow(own), 10, 10, 200, 100, 0, 0, 0);
  XClassHint hint{const_cast<char*>("plain"), const_cast<char*>("PlainXlib")};
  XSetClassHint(own, window, &hint);
  XStoreName(own, window, "plain xlib");
  XMapWindow(own, window);
  XSync(own, False);
  const qint64 self = QCoreApplication::applicationPid();
  const auto activate = [&] {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(own, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    XSendEvent(own, DefaultRootWindow(own), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(own, False);
  };
  ASSERT_TRUE(testdesktop::waitFor([&] {
    activate();
    return activeWindow() == window;
  }));
  {
    auto& x = X11Connection::shared();
    std::lock_guard lock(x.mutex);
    ASSERT_FALSE(cardinalProperty(x.get(), window, "_NET_WM_PID"));
  }
  EXPECT_EQ(frontmostPID(), self);
  const auto running = workspace->runningApplications();
  EXPECT_TRUE(std::any_of(running.begin(), running.end(), [&](const ApplicationInfo& app) {
    return app.processId == self;
  }));
  const ApplicationInfo app{"", "", "", self};
  EXPECT_EQ(control->windows(app), std::vector<quint64>{window});
  EXPECT_EQ(X11WindowControl().focusedWindow(self), window);
  XDestroyWindow(own, window);
  XCloseDisplay(own);
}

TEST_F(DesktopActionsTest, OpenAppActivatesSwitchesBackAndHides) {
  auto history = std::make_shared<AppActivationHistory>();
  auto ops = operations(history);

  ops.openApp(entryPath, false, std::nullopt, std::nullopt);
  const auto a = nextStart();
  ASSERT_TRUE(a);
  const auto frontA = frontmostApplicationOf(a->pid);
  ASSERT_TRUE(frontA);
  const ApplicationInfo appA = *frontA;
  EXPECT_EQ(appA.path, entryPath);
  // The same application whether named by its entry or by its executable.
  EXPECT_TRUE(workspace->isSame(appA, entryPath));
  EXPECT_TRUE(workspace->isSame(appA, kTargetProgram));
  EXPECT_FALSE(workspace->isSame(appA, otherProgram));

  ASSERT_TRUE(control->launch(otherProgram, {}));
  const auto b = nextStart();
  ASSERT_TRUE(b);
  const auto frontB = frontmostApplicationOf(b->pid);
  ASSERT_TRUE(frontB);
  const ApplicationInfo appB = *frontB;
  EXPECT_TRUE(workspace->isSame(appB, otherProgram));
  EXPECT_FALSE(workspace->isSame(appB, entryPath));

  // Elsewhere, the binding brings the running application forward; no second copy starts.
  ops.openApp(entryPath, false, std::nullopt, std::nullopt);
  EXPECT_TRUE(waitUntilFrontmost(a->pid));
  history->recordActivation(appB);
  history->recordActivation(appA);

  // Pressed again while it is in front: back to the one used before.
  ops.openApp(entryPath, false, std::nullopt, true);
  EXPECT_TRUE(waitUntilFrontmost(b->pid));
  history->recordActivation(appB);

  ops.openApp(entryPath, true, std::nullopt, std::nullopt);
  EXPECT_TRUE(waitUntilFrontmost(a->pid));
  history->recordActivation(appA);

  // With the hide option it hides instead.
  const std::vector<quint64> windowsOfA = control->windows(appA);
  ASSERT_EQ(windowsOfA.size(), 1u);
  ops.openApp(entryPath, true, std::nullopt, std::nullopt);
  EXPECT_TRUE(testdesktop::waitFor([&] { return isIconic(windowsOfA[0]); }));

  EXPECT_EQ(starts().size(), m_seenStarts);
  EXPECT_TRUE(notifier->posted().empty());
}

TEST_F(DesktopActionsTest, OpeningWithANamedApplicationOrTheDefaultHandler) {
  const QString note = root->path() + "/note.txt";
  writeFile(note, "hello");
  ASSERT_TRUE(control->open(QUrl::fromLocalFile(note), entryPath));
  const auto withEntry = nextStart();
  ASSERT_TRUE(withEntry);
  EXPECT_EQ(withEntry->arguments.value(0), "--from-entry");
  EXPECT_TRUE(withEntry->arguments.value(1).endsWith("/note.txt")) << withEntry->arguments.join(' ').toStdString();

  ASSERT_TRUE(control->open(QUrl::fromLocalFile(note), otherProgram));
  const auto withProgram = nextStart();
  ASSERT_TRUE(withProgram);
  EXPECT_EQ(withProgram->arguments, QStringList{note});

  ASSERT_TRUE(control->open(QUrl("orvanetest://hello/world")));
  const auto byScheme = nextStart();
  ASSERT_TRUE(byScheme);
  EXPECT_EQ(byScheme->arguments, (QStringList{"--from-entry", "orvanetest://hello/world"}));

  EXPECT_FALSE(control->open(QUrl::fromLocalFile(root->path() + "/missing.txt")));
  EXPECT_FALSE(control->open(QUrl::fromLocalFile(note), root->path() + "/no-such-program"));
}

TEST_F(DesktopActionsTest, SwitchWindowFocusesTheSecondWindowOfTheFrontApplication) {
  ASSERT_TRUE(control->launch(otherProgram, {"--windows", "2"}));
  const auto started = nextStart();
  ASSERT_TRUE(started);
  const ApplicationInfo app{otherProgram, "", "", started->pid};
  // Both windows are managed and shown, and one of them has the focus.
  const auto settled = [&] {
    const auto windows = control->windows(app);
    return windows.size() == 2 && isViewable(windows[0]) && isViewable(windows[1]) &&
           (activeWindow() == windows[0] || activeWindow() == windows[1]);
  };
  ASSERT_TRUE(testdesktop::waitFor(settled));
  auto ops = operations(std::make_shared<AppActivationHistory>());
  std::set<quint64> focused;
  for (int round = 0; round < 3; ++round) {
    // The binding is pressed while the application is in front.
    ASSERT_TRUE(testdesktop::waitFor([&] { return frontmostPID() == app.processId; }));
    // The window manager restacks a moment after the focus moves: wait until the
    // application's front window is the focused one.
    ASSERT_TRUE(testdesktop::waitFor([&] {
      const auto windows = control->windows(app);
      return windows.size() == 2 && activeWindow() == windows[0];
    })) << "round " << round;
    const std::vector<quint64> before = control->windows(app);
    ASSERT_GE(before.size(), 2u);
    if (before.size() != 2) {
      for (quint64 w : before) std::cerr << "window " << w << " " << windowTitle(w).toStdString() << "\n";
    }
    ops.switchWindow();
    EXPECT_TRUE(testdesktop::waitFor([&] { return activeWindow() == before[1]; })) << "round " << round;
    focused.insert(before[1]);
  }
  EXPECT_EQ(focused.size(), 2u);  // the focus went back and forth
}

TEST_F(DesktopActionsTest, FrontmostChangesArriveInOrder) {
  X11ActivationMonitor monitor;
  std::vector<qint64> activated;
  std::vector<double> times;  // the server's, which the key events carry too
  monitor.setListener([&](const ApplicationInfo& app, std::optional<double> changedAt) {
    activated.push_back(app.processId);
    times.push_back(changedAt.value_or(-1));
  });
  // Each change is waited for before the next, as a user's would be.
  const auto reported = [&](qint64 pid) {
    return testdesktop::waitFor([&] { return !activated.empty() && activated.back() == pid; });
  };

  ASSERT_TRUE(control->launch(otherProgram, {}));
  const auto a = nextStart();
  ASSERT_TRUE(a && reported(a->pid));
  ASSERT_TRUE(control->launch(otherProgram, {}));
  const auto b = nextStart();
  ASSERT_TRUE(b && reported(b->pid));
  const ApplicationInfo appA{otherProgram, "", "", a->pid};
  const ApplicationInfo appB{otherProgram, "", "", b->pid};
  ASSERT_TRUE(control->activate(appA));
  ASSERT_TRUE(reported(a->pid));
  ASSERT_TRUE(control->activate(appB));
  ASSERT_TRUE(reported(b->pid));
  ASSERT_TRUE(control->activate(appA));
  ASSERT_TRUE(reported(a->pid));

  EXPECT_EQ(activated, (std::vector<qint64>{a->pid, b->pid, a->pid, b->pid, a->pid}));
  EXPECT_GT(times.front(), 0) << "a change came without its time";
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << "the changes' times go back";
  monitor.setListener(nullptr);
}

// A window active for a moment while the main thread was busy (reading no X
// connection, running only work already handed to it) is still reported, in
// its place before the next.
TEST_F(DesktopActionsTest, AnActiveWindowIsReportedThoughTheMainThreadWasBusyMeanwhile) {
  X11ActivationMonitor monitor;
  std::vector<quint64> reported;
  monitor.setActiveWindowListener([&](quint64 window) { reported.push_back(window); });
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  const Window root = DefaultRootWindow(x);
  const Atom active = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
  const auto before = cardinalProperty(x, root, "_NET_ACTIVE_WINDOW");
  const Window first = XCreateSimpleWindow(x, root, 0, 0, 10, 10, 0, 0, 0);
  const Window second = XCreateSimpleWindow(x, root, 0, 0, 10, 10, 0, 0, 0);
  const auto name = [&](Window window) {
    XChangeProperty(x, root, active, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&window),
                    1);
    XSync(x, False);
  };
  const auto has = [&](quint64 window) { return std::find(reported.begin(), reported.end(), window) != reported.end(); };

  name(first);
  QDeadlineTimer deadline(std::chrono::seconds(30));
  while (!has(first) && !deadline.hasExpired()) {
    QCoreApplication::sendPostedEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  name(second);
  EXPECT_TRUE(testdesktop::waitFor([&] { return !reported.empty() && reported.back() == second; }))
      << "the last change was not reported";
  const auto firstAt = std::find(reported.begin(), reported.end(), first);
  EXPECT_TRUE(firstAt != reported.end() && std::find(firstAt, reported.end(), second) != reported.end())
      << "the window active in between went unseen";

  name(before.value_or(0));
  XDestroyWindow(x, first);
  XDestroyWindow(x, second);
  XCloseDisplay(x);
  monitor.setActiveWindowListener(nullptr);
}

}  // namespace
