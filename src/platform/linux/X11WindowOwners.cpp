/*
 * Collects the client windows with their process and class, then reduces them to one entry per
 * process. The first pass uses a private XCB connection, opened on demand and kept between calls,
 * and sends its requests in a batch. Windows still without a process are then looked up through
 * the shared Xlib connection. Each connection has its own mutex, and the first is released before
 * the second is taken. Windows whose process stays unknown are dropped at the end.
 */
#include "platform/linux/X11WindowOwners.h"
#include "platform/linux/XcbAtom.h"

#include <QtGlobal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include <algorithm>

#include <xcb/xcb.h>

#include "platform/linux/X11Connection.h"
// Xlib last: its macros (None, Bool, Status) clash with other names.
#include "platform/linux/X11WindowProcess.h"

namespace platform::linux_x11 {
namespace {

// The connection with the root and atoms read from it, kept for later calls. The mutex guards
// these fields, and a caller keeps it while it uses the connection.
struct Connection {
  std::mutex mutex;
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t clientList = 0;
  xcb_atom_t wmPid = 0;
  bool tried = false;

  xcb_atom_t atom(const char* name) { return internAtom(connection, name); }

  // Call with the mutex held.
  bool open() {
    if (connection && !xcb_connection_has_error(connection)) return true;
    // A failed attempt leaves the pointer null, so later calls give up here without trying again.
    // A connection that worked and then broke is not null: it goes on, is closed and is opened
    // anew.
    if (tried && !connection) return false;
    tried = true;
    if (connection) xcb_disconnect(connection);
    connection = nullptr;
    if (!qEnvironmentVariableIsSet("DISPLAY")) return false;
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect gives an object even when it fails, so the error has to be asked for, and the
    // failed object still has to be disconnected.
    if (xcb_connection_has_error(connection)) {
      xcb_disconnect(connection);
      connection = nullptr;
      return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The number comes from the display name: for ":0.1" it is 1, and the iterator moves on once
    // to the second screen.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    root = it.data ? it.data->root : 0;
    // Atoms hold only for the server that gave them, so they are asked for again with each new
    // connection.
    clientList = atom("_NET_CLIENT_LIST");
    wmPid = atom("_NET_WM_PID");
    return root != 0;
  }
};

Connection& shared() {
  static Connection connection;
  return connection;
}

}  // namespace

namespace {

// WM_CLASS holds the instance name, a NUL, the class name and a NUL.
QString classOf(const xcb_get_property_reply_t* cls) {
  if (!cls || cls->format != 8) return {};
  const auto* text = static_cast<const char*>(xcb_get_property_value(cls));
  const int length = xcb_get_property_value_length(cls);
  // Bounded by the length, as the property need not end in a NUL. For "xterm", NUL, "XTerm", NUL
  // the length is 12 and firstEnd 5, so the class starts at 6. With the instance name alone, 5 + 1
  // reaches the length of 6 and the class is empty.
  const int firstEnd = static_cast<int>(strnlen(text, static_cast<std::size_t>(length)));
  if (firstEnd + 1 >= length) return {};
  return QString::fromLocal8Bit(
      text + firstEnd + 1,
      static_cast<qsizetype>(strnlen(text + firstEnd + 1, static_cast<std::size_t>(length - firstEnd - 1))));
}

}  // namespace

std::optional<std::vector<WindowOwner>> clientWindowOwners() {
  struct Found {
    xcb_window_t window = 0;
    qint64 processId = 0;  // 0: the window does not name its process
    QString windowClass;
  };
  std::vector<Found> found;
  {
    Connection& x = shared();
    std::lock_guard lock(x.mutex);
    if (!x.open()) return std::nullopt;
    xcb_connection_t* c = x.connection;

    std::vector<xcb_window_t> windows;
    if (xcb_get_property_reply_t* list = xcb_get_property_reply(
            c, xcb_get_property(c, 0, x.root, x.clientList, XCB_ATOM_WINDOW, 0, 65536), nullptr)) {
      if (list->format == 32) {
        const auto* items = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
        // The value length is in bytes and a window id takes four, so 12 bytes are three windows.
        // The limit in the request counts 32-bit units instead.
        windows.assign(items, items + xcb_get_property_value_length(list) / 4);
      }
      std::free(list);
    }

    // Every request first, then every reply: one round trip for all windows.
    std::vector<xcb_get_property_cookie_t> pids, classes;
    pids.reserve(windows.size());
    classes.reserve(windows.size());
    for (xcb_window_t w : windows) {
      pids.push_back(xcb_get_property(c, 0, w, x.wmPid, XCB_ATOM_CARDINAL, 0, 1));
      classes.push_back(xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256));
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
      // A window that closed meanwhile answers with an error: it is left out.
      xcb_get_property_reply_t* pid = xcb_get_property_reply(c, pids[i], nullptr);
      xcb_get_property_reply_t* cls = xcb_get_property_reply(c, classes[i], nullptr);
      // A window without a class still gets a reply, only an empty one, and is kept with an empty
      // class. Both replies are fetched and freed in either case; freeing a null one does nothing.
      if (cls) {
        Found entry{windows[i], 0, classOf(cls)};
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid) >= 4) {
          entry.processId = *static_cast<const quint32*>(xcb_get_property_value(pid));
        }
        found.push_back(std::move(entry));
      }
      std::free(pid);
      std::free(cls);
    }
  }

  // Windows of older toolkits do not name their process: the X server knows it.
  if (std::any_of(found.begin(), found.end(), [](const Found& f) { return f.processId <= 0; })) {
    auto& x = X11Connection::shared();
    std::lock_guard lock(x.mutex);
    if (Display* display = x.get()) {
      for (Found& f : found) {
        if (f.processId <= 0) f.processId = clientProcessId(display, f.window).value_or(0);
      }
    }
  }

  std::vector<WindowOwner> owners;
  std::set<qint64> seen;
  for (const Found& f : found) {
    // The first window of a process gives the class. Process ids 40, 0, 40, 52 give two entries,
    // 40 and 52, in that order.
    if (f.processId > 0 && seen.insert(f.processId).second) owners.push_back(WindowOwner{f.processId, f.windowClass});
  }
  return owners;
}

}  // namespace platform::linux_x11
