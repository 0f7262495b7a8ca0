#include "platform/linux/DesktopApplicationControl.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/linux/X11Connection.h"
// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include "platform/linux/X11Properties.h"
#include "platform/linux/X11WindowProcess.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace platform::linux_x11 {
namespace {

struct GObjectDeleter {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

// Launch failures are answered as false; the message is of no use to the caller.
bool succeeded(gboolean ok, GError* error) {
  if (error) g_error_free(error);
  return ok;
}

bool isDesktopEntry(const QString& path) { return path.endsWith(QStringLiteral(".desktop")); }

// A started program that nobody waits for: GLib's intermediate child leaves
// it to init, so no zombie is left behind.
bool spawnDetached(const QStringList& argv) {
  std::vector<QByteArray> bytes;
  for (const QString& argument : argv) bytes.push_back(argument.toLocal8Bit());
  std::vector<gchar*> pointers;
  for (QByteArray& b : bytes) pointers.push_back(b.data());
  pointers.push_back(nullptr);
  GError* error = nullptr;
  const gboolean ok = g_spawn_async(nullptr, pointers.data(), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                                    nullptr, &error);
  return succeeded(ok, error);
}

// The argument an executable gets for a URL: a local path for a file.
QString argumentFor(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : url.toString(); }

// The entry's command line followed by the user's arguments. GIO expands the
// field codes (%f, %U, %c...) of the whole line before it splits it into
// words, so each argument is quoted and its '%' doubled: only the entry's own
// Exec has field codes, and an argument such as "50% off" or "%u" arrives as
// written.
QByteArray commandLineWithArguments(const char* exec, const QStringList& arguments) {
  QByteArray commandline(exec);
  for (const QString& argument : arguments) {
    gchar* quoted = g_shell_quote(argument.toUtf8().constData());
    commandline += ' ';
    commandline += QByteArray(quoted).replace('%', "%%");
    g_free(quoted);
  }
  return commandline;
}

// Sends an EWMH request about `window` to the window manager.
void sendRootMessage(Display* display, Window window, const char* type, long data0, long data1 = CurrentTime) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = data0;  // 2: a request on the user's behalf, as a pager makes it
  event.xclient.data.l[1] = data1;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// _NET_WM_DESKTOP of a window shown on every workspace.
constexpr unsigned long kAllWorkspaces = 0xFFFFFFFF;

// The X server time a startup notification id carries ("..._TIME<time>"), as
// launchers write it; CurrentTime without one.
unsigned long startupTimestamp(const QString& startupId) {
  const qsizetype at = startupId.lastIndexOf(QStringLiteral("_TIME"));
  if (at < 0) return CurrentTime;
  bool ok = false;
  const unsigned long time = startupId.mid(at + 5).toULong(&ok);
  return ok ? time : CurrentTime;
}

// Tells the launcher that the start `startupId` is done (its busy cursor or
// entry in a task bar ends), as the startup-notification protocol asks: a
// "remove" message in 20-byte pieces to the root window, from a window of ours.
void endStartupFeedback(Display* display, const QString& startupId) {
  QByteArray quoted = startupId.toUtf8();
  quoted.replace('\\', "\\\\").replace('"', "\\\"");
  const QByteArray message = "remove: ID=\"" + quoted + "\"";
  const Window root = DefaultRootWindow(display);
  const Window sender = XCreateSimpleWindow(display, root, -100, -100, 1, 1, 0, 0, 0);
  const Atom begin = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
  const Atom more = XInternAtom(display, "_NET_STARTUP_INFO", False);
  const QByteArray bytes = message + '\0';
  for (qsizetype at = 0; at < bytes.size(); at += 20) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = sender;
    event.xclient.message_type = at == 0 ? begin : more;
    event.xclient.format = 8;
    const QByteArray piece = bytes.mid(at, 20);
    std::memcpy(event.xclient.data.b, piece.constData(), static_cast<size_t>(piece.size()));
    XSendEvent(display, root, False, PropertyChangeMask, &event);
  }
  XDestroyWindow(display, sender);
}

// Runs `act` on an application's windows with the display held, then flushes
// the requests; false when there are no windows or no display.
template <typename Act>
bool onWindows(const std::vector<quint64>& found, Act act) {
  if (found.empty()) return false;
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display) return false;
  act(display, found);
  XFlush(display);
  return true;
}

}  // namespace

bool DesktopApplicationControl::open(const QUrl& url) {
  if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) return false;
  GError* error = nullptr;
  GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
  const QByteArray uri = url.toEncoded();
  const gboolean ok = g_app_info_launch_default_for_uri(uri.constData(), context.get(), &error);
  return succeeded(ok, error);
}

bool DesktopApplicationControl::open(const QUrl& url, const QString& applicationPath) {
  if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) return false;
  if (!isDesktopEntry(applicationPath)) {
    const QFileInfo program(applicationPath);
    if (!program.isFile() || !program.isExecutable()) return false;
    return spawnDetached({applicationPath, argumentFor(url)});
  }
  GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(QFile::encodeName(applicationPath).constData()));
  if (!info) return false;
  GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
  const QByteArray uri = url.toEncoded();
  GList* uris = g_list_append(nullptr, const_cast<char*>(uri.constData()));
  GError* error = nullptr;
  const gboolean ok = g_app_info_launch_uris(G_APP_INFO(info.get()), uris, context.get(), &error);
  g_list_free(uris);
  return succeeded(ok, error);
}

bool DesktopApplicationControl::launch(const QString& applicationPath, const QStringList& arguments) {
  if (!isDesktopEntry(applicationPath)) {
    const QFileInfo program(applicationPath);
    if (!program.isFile() || !program.isExecutable()) return false;
    return spawnDetached(QStringList{applicationPath} + arguments);
  }
  GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(QFile::encodeName(applicationPath).constData()));
  if (!info) return false;
  GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
  GError* error = nullptr;
  if (arguments.isEmpty()) {
    return succeeded(g_app_info_launch(G_APP_INFO(info.get()), nullptr, context.get(), &error), error);
  }
  const char* exec = g_app_info_get_commandline(G_APP_INFO(info.get()));
  if (!exec || !*exec) return false;
  const QByteArray commandline = commandLineWithArguments(exec, arguments);
  const bool terminal = g_desktop_app_info_get_boolean(info.get(), "Terminal");
  GObjectPtr<GAppInfo> withArguments(g_app_info_create_from_commandline(
      commandline.constData(), g_app_info_get_name(G_APP_INFO(info.get())),
      terminal ? G_APP_INFO_CREATE_NEEDS_TERMINAL : G_APP_INFO_CREATE_NONE, &error));
  if (!withArguments) return succeeded(false, error);
  return succeeded(g_app_info_launch(withArguments.get(), nullptr, context.get(), &error), error);
}

std::vector<quint64> DesktopApplicationControl::windows(const ApplicationInfo& application) {
  std::vector<quint64> out;
  if (application.processId <= 0) return out;
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display) return out;
  const std::vector<Window> stacking = windowListProperty(display, "_NET_CLIENT_LIST_STACKING");
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
    const auto pid = windowProcessId(display, *it);
    if (!pid || static_cast<qint64>(*pid) != application.processId) continue;
    if (std::find(out.begin(), out.end(), *it) == out.end()) out.push_back(*it);
  }
  // The focused window counts as the front one even where the window manager
  // focused it without raising it.
  const auto active = cardinalProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW");
  if (const auto focused = active ? std::find(out.begin(), out.end(), *active) : out.end(); focused != out.end()) {
    std::rotate(out.begin(), focused, focused + 1);
  }
  return out;
}

bool DesktopApplicationControl::activate(const ApplicationInfo& application) {
  return onWindows(windows(application), [](Display* display, const std::vector<quint64>& found) {
    // Back to front, so the application's frontmost window ends up focused.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
      sendRootMessage(display, static_cast<Window>(*it), "_NET_ACTIVE_WINDOW", 2);
    }
  });
}

bool DesktopApplicationControl::hide(const ApplicationInfo& application) {
  return onWindows(windows(application), [](Display* display, const std::vector<quint64>& found) {
    for (quint64 window : found) XIconifyWindow(display, static_cast<Window>(window), DefaultScreen(display));
  });
}

bool DesktopApplicationControl::activateWindow(quint64 window) {
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display || window == 0) return false;
  sendRootMessage(display, static_cast<Window>(window), "_NET_ACTIVE_WINDOW", 2);
  XFlush(display);
  return true;
}

bool DesktopApplicationControl::presentOwnWindow(quint64 window, const QString& startupId) {
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display) return false;
  const Window root = DefaultRootWindow(display);
  if (window != 0) {
    // On another workspace the window manager would only mark the window as
    // wanting attention: it comes to the one that shows first.
    const auto current = cardinalProperty(display, root, "_NET_CURRENT_DESKTOP");
    const auto on = cardinalProperty(display, static_cast<Window>(window), "_NET_WM_DESKTOP");
    if (current && on && *on != *current && *on != kAllWorkspaces) {
      sendRootMessage(display, static_cast<Window>(window), "_NET_WM_DESKTOP", static_cast<long>(*current), 2);
    }
    sendRootMessage(display, static_cast<Window>(window), "_NET_ACTIVE_WINDOW", 2,
                    static_cast<long>(startupTimestamp(startupId)));
  }
  if (!startupId.isEmpty()) endStartupFeedback(display, startupId);
  XFlush(display);
  return true;
}

bool DesktopApplicationControl::openFileManager() {
  const QString home = QDir::homePath();
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString service = QStringLiteral("org.freedesktop.FileManager1");
  if (bus.isConnected() && bus.interface() &&
      (bus.interface()->isServiceRegistered(service).value() ||
       bus.interface()->activatableServiceNames().value().contains(service))) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowFolders"));
    call << QStringList{QUrl::fromLocalFile(home).toString()} << QString();
    if (bus.send(call)) return true;
  }
  return open(QUrl::fromLocalFile(home));
}

}  // namespace platform::linux_x11
