#pragma once
// The shipped orvane program in the test desktop, used from outside as a
// person uses it: one fixture that starts it with a private home, the
// command-line tool beside it, the X server's view of keys, grabs and windows,
// and two keyboards: the person's own (user-keyboard) and the XTest device
// scripted tools type on (xdotool). Shared by every desktop test of the app.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <functional>
#include <algorithm>
#include <optional>
#include <vector>

#include "desktop/TestDesktop.h"

// Xlib last: its macros clash with Qt names.
#include "desktop/OrvaneInDesktop.h"
#include "support/BuildPaths.h"
#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

namespace orvanetest {

using testdesktop::waitFor;
using namespace std::chrono_literals;

// One connection to the X server for one question.
class XConnection {
 public:
  XConnection() : m_display(XOpenDisplay(nullptr)) {
    // Windows come and go while the tests look at them: an error about a
    // window that just went away is an answer, not a reason to exit.
    static const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    (void)previous;
  }
  ~XConnection() {
    if (m_display) XCloseDisplay(m_display);
  }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  Display* get() const { return m_display; }
  explicit operator bool() const { return m_display != nullptr; }

 private:
  Display* m_display;
};

// Keys held in the X server's keyboard state right now.
inline bool anyKeyDown() {
  XConnection x;
  if (!x) return true;
  char keys[32] = {};
  XQueryKeymap(x.get(), keys);
  for (char byte : keys) {
    if (byte) return true;
  }
  return false;
}

using testdesktop::Keyboard;
using testdesktop::typeOn;
using testdesktop::userKeyboard;
using testdesktop::holdSpace;
using testdesktop::holdSpaceAndType;
using testdesktop::keyboardIsFree;
using testdesktop::keyIsGrabbed;
using testdesktop::leadersFollowedTheFocus;
using testdesktop::spaceIsGrabbed;  // the app's hold leader, armed once the app is live

// A client window as the X server shows it right now.
struct XWindow {
  Window id = 0;
  QString name;
  qint64 pid = 0;     // _NET_WM_PID, 0 without one
  bool viewable = false;
  bool overrideRedirect = false;  // placed by its program, not the window manager (menus, tool tips)
  QRect geometry;     // in root coordinates
};

inline QString windowName(Display* display, Window window) {
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
          Success &&
      data) {
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(items));
    XFree(data);
    if (!name.isEmpty()) return name;
  }
  char* plain = nullptr;
  if (XFetchName(display, window, &plain) && plain) {
    const QString name = QString::fromLocal8Bit(plain);
    XFree(plain);
    return name;
  }
  return {};
}

inline qint64 windowPid(Display* display, Window window) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  qint64 pid = 0;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                         &data) == Success &&
      data) {
    if (items == 1 && format == 32) pid = static_cast<qint64>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
  }
  return pid;
}

// Every window below the root that has a name, with its state.
inline std::vector<XWindow> namedWindows() {
  std::vector<XWindow> found;
  XConnection x;
  if (!x) return found;
  Display* display = x.get();
  std::vector<Window> pending{DefaultRootWindow(display)};
  while (!pending.empty()) {
    const Window window = pending.back();
    pending.pop_back();
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
      for (unsigned int i = 0; i < count; ++i) pending.push_back(children[i]);
      if (children) XFree(children);
    }
    const QString name = windowName(display, window);
    if (name.isEmpty()) continue;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) continue;
    XWindow entry;
    entry.id = window;
    entry.name = name;
    entry.pid = windowPid(display, window);
    entry.viewable = attributes.map_state == IsViewable;
    entry.overrideRedirect = attributes.override_redirect;
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rootX, &rootY, &child);
    entry.geometry = QRect(rootX, rootY, attributes.width, attributes.height);
    found.push_back(entry);
  }
  return found;
}

// The viewable window called `name` (of process `pid` when given), if any.
inline std::optional<XWindow> viewableWindow(const QString& name, qint64 pid = 0) {
  for (const XWindow& window : namedWindows()) {
    if (window.viewable && window.name == name && (pid == 0 || window.pid == pid)) return window;
  }
  return std::nullopt;
}

// Viewable windows of process `pid`.
inline std::vector<XWindow> viewableWindowsOf(qint64 pid) {
  std::vector<XWindow> result;
  for (const XWindow& window : namedWindows()) {
    if (window.viewable && window.pid == pid) result.push_back(window);
  }
  return result;
}

// The window holding the keyboard focus.
inline Window inputFocus() {
  XConnection x;
  if (!x) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(x.get(), &focus, &revert);
  return focus;
}

// The active layout group of the core keyboard.
inline int keyboardGroup() {
  XConnection x;
  if (!x) return -1;
  XkbStateRec state{};
  if (XkbGetState(x.get(), XkbUseCoreKbd, &state) != Success) return -1;
  return state.group;
}

inline int xdotool(const QStringList& arguments) { return QProcess::execute("xdotool", arguments); }

// The window the window manager calls active (_NET_ACTIVE_WINDOW), 0 without one.
inline Window activeWindow() {
  XConnection x;
  if (!x) return 0;
  const Atom active = XInternAtom(x.get(), "_NET_ACTIVE_WINDOW", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  Window result = 0;
  if (XGetWindowProperty(x.get(), DefaultRootWindow(x.get()), active, 0, 1, False, XA_WINDOW, &type, &format, &items,
                         &after, &data) == Success &&
      data) {
    if (items == 1 && format == 32) result = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
  }
  return result;
}

// Whether the keyboard focus is in `window` or in a window inside it.
inline bool focusIsIn(Window window) {
  XConnection x;
  if (!x) return false;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(x.get(), &focus, &revert);
  while (focus != 0 && focus != PointerRoot) {
    if (focus == window) return true;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x.get(), focus, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root) return false;
    focus = parent;
  }
  return false;
}

// Brings `window` to the front with the keyboard focus, as a click on it
// would, and waits for the focus (asking again now and then).
inline bool focusWindow(Window window) {
  const bool focused = waitFor([&] {
    if (focusIsIn(window)) return true;
    xdotool({"windowactivate", QString::number(window)});
    return waitFor([&] { return focusIsIn(window); }, 1s);
  }, 15s);
  if (focused) leadersFollowedTheFocus();
  return focused;
}

// Makes `window` the active window until it says it has the focus
// (`focused`, a toolkit window's own word), asking again now and then.
inline bool activateUntilFocused(Window window, const std::function<bool()>& focused) {
  const QString id = QString::number(window);
  const bool active = waitFor([&] {
    if (focused() && activeWindow() == window) return true;
    xdotool({"windowactivate", id});
    return waitFor([&] { return focused() && activeWindow() == window; }, 1s);
  }, 20s);
  if (active) leadersFollowedTheFocus();
  return active;
}

// The 32-bit items of a property of `window` (a CARDINAL, WINDOW or ATOM list).
inline std::vector<unsigned long> longsProperty(Display* display, Window window, const char* name) {
  std::vector<unsigned long> items;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    if (format == 32) {
      const auto* values = reinterpret_cast<unsigned long*>(data);
      items.assign(values, values + count);
    }
    XFree(data);
  }
  return items;
}

// The outer frame of a client window: its place plus the decorations the
// window manager reports around it; none while it reports none.
inline std::optional<QRect> outerFrame(Window window) {
  XConnection x;
  if (!x) return std::nullopt;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(x.get(), window, &attributes)) return std::nullopt;
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(x.get(), window, DefaultRootWindow(x.get()), 0, 0, &rootX, &rootY, &child);
  const auto extents = longsProperty(x.get(), window, "_NET_FRAME_EXTENTS");
  if (extents.size() != 4) return std::nullopt;
  return QRect(int(rootX - extents[0]), int(rootY - extents[2]), int(attributes.width + extents[0] + extents[1]),
               int(attributes.height + extents[2] + extents[3]));
}

// The workspace the window manager shows (_NET_CURRENT_DESKTOP), -1 without one.
inline long currentWorkspace() {
  XConnection x;
  if (!x) return -1;
  const auto current = longsProperty(x.get(), DefaultRootWindow(x.get()), "_NET_CURRENT_DESKTOP");
  return current.empty() ? -1 : static_cast<long>(current.front());
}

// The workspace of a client window (_NET_WM_DESKTOP), -1 without one.
inline long workspaceOf(Window window) {
  XConnection x;
  if (!x) return -1;
  const auto desktop = longsProperty(x.get(), window, "_NET_WM_DESKTOP");
  return desktop.empty() ? -1 : static_cast<long>(desktop.front());
}

// The windows the window manager manages that are not part of the desktop
// itself (its docks, such as the tray) nor of this test program: what an
// earlier step left behind, on any workspace and in any state.
inline std::vector<XWindow> leftoverWindows() {
  std::vector<XWindow> found;
  XConnection x;
  if (!x) return found;
  Display* display = x.get();
  const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  const Atom desktop = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  for (unsigned long id : longsProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST")) {
    const auto window = static_cast<Window>(id);
    const auto types = longsProperty(display, window, "_NET_WM_WINDOW_TYPE");
    if (std::find(types.begin(), types.end(), dock) != types.end() ||
        std::find(types.begin(), types.end(), desktop) != types.end()) {
      continue;
    }
    XWindow entry;
    entry.id = window;
    entry.name = windowName(display, window);
    entry.pid = windowPid(display, window);
    if (entry.pid == QCoreApplication::applicationPid()) continue;
    found.push_back(entry);
  }
  return found;
}

// Brings the desktop back to how a step finds it: no notification on screen
// (one could cover what the step clicks), no window left by an earlier step,
// the keyboard held by nobody, the first workspace showing. Returns what could
// not be put right, empty when all is well.
inline QString cleanUpDesktop() {
  QStringList problems;
  testdesktop::closeNotificationsAndStartHistory();
  if (!waitFor([] { return !viewableWindow("Dunst").has_value(); }, 10s)) problems << "a notification stays on screen";
  if (currentWorkspace() > 0) {
    xdotool({"set_desktop", "0"});
    if (!waitFor([] { return currentWorkspace() == 0; }, 10s)) problems << "the first workspace does not show";
  }
  // Windows of processes that are ending go by themselves; the others are
  // ended with their connection to the X server.
  if (!waitFor([] { return leftoverWindows().empty(); }, 5s)) {
    for (const XWindow& window : leftoverWindows()) xdotool({"windowkill", QString::number(window.id)});
    if (!waitFor([] { return leftoverWindows().empty(); }, 10s)) {
      for (const XWindow& window : leftoverWindows()) {
        problems << QStringLiteral("the window \"%1\" of process %2 stays").arg(window.name).arg(window.pid);
      }
    }
  }
  if (!waitFor([] { return keyboardIsFree(); }, 10s)) problems << "another program holds the keyboard";
  return problems.join("; ");
}

// Processes whose parent is `pid`.
inline QList<qint64> childProcesses(qint64 pid) {
  QList<qint64> children;
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile file(tasks.filePath(task + "/children"));
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& word : file.readAll().split(' ')) {
      bool ok = false;
      const qint64 child = word.trimmed().toLongLong(&ok);
      if (ok) children << child;
    }
  }
  return children;
}

// Whether a process exists and has not ended (a zombie has ended).
inline bool processRuns(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close > 0 && text.size() > close + 2 && text.at(close + 2) != 'Z' && text.at(close + 2) != 'X';
}

// The toolkit application the tests type into (tests/desktop_actions/target):
// a main window with a menu bar and a text field, reporting the field's text
// and focus through a state file.
class TargetApp {
 public:
  ~TargetApp() { stop(); }

  // Starts it (or a copy of it at `program`, another application to the
  // desktop) and waits until its field has the focus.
  bool start(const QString& folder, const QString& program = testsupport::builtProgram("desktop-target-app")) {
    m_statePath = QDir(folder).filePath("target-state.json");
    m_keyLogPath = QDir(folder).filePath("target-keys.log");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, {"--state", m_statePath, "--key-log", m_keyLogPath});
    if (!m_process.waitForStarted()) return false;
    return activate();
  }

  void stop() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.closeWriteChannel();
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) m_process.kill();
  }

  qint64 pid() const { return m_process.processId(); }

  // One command line on its standard input ("clear", ...).
  void command(const QByteArray& line) {
    m_process.write(line + '\n');
    m_process.waitForBytesWritten(5000);
  }

  QJsonObject state() const {
    QFile file(m_statePath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
  }
  QString text() const { return state().value("text").toString(); }
  bool focused() const { return state().value("focused").toBool(); }

  // The key events its field got, one line each (see the target's --key-log).
  QStringList keyLog() const {
    QFile file(m_keyLogPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }

  std::optional<XWindow> window() const { return viewableWindow("Desktop Target", pid()); }

  // Brings it to the front as a click on it would, and waits for its field's focus.
  // Its own word alone can be late (a focus just taken away it has not heard
  // of yet), so the window manager must name it the active window too, where
  // there is one.
  bool activate() {
    if (!waitFor([&] { return window().has_value(); }, 20s)) return false;
    const auto inFront = [&] {
      const auto own = window();
      if (!focused() || !own) return false;
      const Window active = activeWindow();
      return active == 0 || active == own->id;  // 0: no window manager names one
    };
    return waitFor([&] {
      if (inFront()) return true;
      xdotool({"windowactivate", QString::number(window()->id)});
      return waitFor(inFront, 1s);
    }, 20s);
  }

 private:
  QProcess m_process;
  QString m_statePath;
  QString m_keyLogPath;
};

// Base of the app's desktop tests: a private home with its own configuration,
// preferences and runtime folder, and the app started from it.
class OrvaneAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
    ASSERT_TRUE(home.isValid());
    env = testdesktop::orvaneEnvironment(home);
    // Keys the app posts itself and the test's keys never leave one held.
    ASSERT_TRUE(waitFor([] { return !anyKeyDown(); })) << "a key is held before the test";
    // Every step starts from the same desktop, whatever ran before it.
    const QString unclean = cleanUpDesktop();
    ASSERT_TRUE(unclean.isEmpty()) << "the desktop is not clean before the test: " << unclean.toStdString();
  }

  void TearDown() override {
    if (app.state() != QProcess::NotRunning) {
      app.terminate();
      if (!app.waitForFinished(20000)) app.kill();
    }
    // Every key the test pressed is up again for the next one, on either keyboard.
    for (const Keyboard keyboard : {Keyboard::xtest, Keyboard::user}) {
      typeOn(keyboard, {"keyup", "space", "keyup", "shift", "keyup", "ctrl", "keyup", "alt", "keyup", "super"});
    }
  }

  QString configPath() const { return home.filePath("data/Orvane/config.json"); }
  QString preferencesPath() const { return home.filePath("config/Orvane/name.tirl.Orvane.json"); }

  // Starts the app; with `waitLive`, waits until its hold leader is armed.
  void startApp(const QStringList& arguments = {}, bool waitLive = true) {
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList hide =
        hideKeyBindingsWindowAtStart ? QStringList{"--debug-hide-key-bindings-window"} : QStringList{};
    const QStringList command = launcher + QStringList{testsupport::builtProgram("orvane")} + hide + arguments;
    app.start(command.first(), command.mid(1));
    ASSERT_TRUE(app.waitForStarted());
    if (waitLive) {
      ASSERT_TRUE(waitFor([] { return spaceIsGrabbed(); }, 30s)) << "the app never grabbed Space";
    }
  }

  // Waits for the app to end after `signal`, bounded; false when it had
  // already ended (it has no pid then, and kill(0) would end this test's group).
  bool endApp(int signal) {
    if (app.processId() <= 0) return false;
    ::kill(static_cast<pid_t>(app.processId()), signal);
    return app.waitForFinished(20000);
  }

  // Runs orvane-cli with the test's home; the run must succeed.
  QByteArray cli(const QStringList& arguments) {
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(testsupport::builtProgram("orvane-cli"), arguments);
    EXPECT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
    return tool.readAllStandardOutput();
  }

  // Adds a binding (leader given as orvane-cli options) whose shell command
  // appends a line to `marker`; what the tool printed.
  QByteArray addShellBinding(const QStringList& leader, const QString& triggerKeys, const QString& marker,
                             const QString& description = {}) {
    QStringList arguments{"bindings", "add"};
    arguments << leader << "--trigger-keys" << triggerKeys << "--run-shell-command"
              << QStringLiteral("echo ran >> '%1'").arg(marker);
    if (!description.isEmpty()) arguments << "--description" << description;
    return cli(arguments);
  }
  QByteArray addShellBinding(const QString& triggerKeys, const QString& marker, const QString& description = {}) {
    return addShellBinding({"--leader-kind", "hold", "--leader-key", "space"}, triggerKeys, marker, description);
  }

  // Turns the binding whose shell command writes to `marker` into one that
  // inserts `text` in `mode` ("typing" or "pasting").
  void insertTextInstead(const QString& marker, const QString& mode, const QString& text) {
    QFile file(configPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject config = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    int changed = 0;
    std::function<QJsonValue(const QJsonValue&)> change = [&](const QJsonValue& value) -> QJsonValue {
      if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& item : value.toArray()) array.append(change(item));
        return array;
      }
      if (!value.isObject()) return value;
      QJsonObject object = value.toObject();
      if (object.value("runShellCommand").toObject().value("command").toString().contains(marker)) {
        object.remove("runShellCommand");
        object.insert("insertText", QJsonObject{{"mode", mode}, {"text", text}});
        ++changed;
        return object;
      }
      for (auto it = object.begin(); it != object.end(); ++it) it.value() = change(it.value());
      return object;
    };
    config = change(config).toObject();
    ASSERT_GT(changed, 0);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(config).toJson());
  }

  // Stores preferences before the app starts (merged into what is there).
  void setPreferences(const QJsonObject& values) {
    QDir().mkpath(QFileInfo(preferencesPath()).path());
    QFile file(preferencesPath());
    QJsonObject object;
    if (file.open(QIODevice::ReadOnly)) object = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    for (auto it = values.begin(); it != values.end(); ++it) object.insert(it.key(), it.value());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(object).toJson());
  }

  QJsonObject preferences() const {
    QFile file(preferencesPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
  }

  static int lineCount(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return static_cast<int>(f.readAll().count('\n'));
  }

  QTemporaryDir home;
  QProcessEnvironment env;
  QProcess app;
  // Off: the app decides at start whether its key-bindings window opens.
  bool hideKeyBindingsWindowAtStart = true;
  // A program (and its arguments) that starts the app by exec, keeping its
  // process id, such as the small file system's script; none by default.
  QStringList launcher;
};

}  // namespace orvanetest
