#include "platform/linux/X11ActiveWindow.h"
#include "platform/linux/XcbAtom.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace platform::linux_x11 {

namespace {

xcb_connection_t* qtConnection() {
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// Replies and errors come back as values on this connection: a window that
// went away in between costs nothing but the answer.

xcb_window_t rootOf(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// An atom that exists already (none otherwise: no window can carry it).
xcb_atom_t existingAtom(xcb_connection_t* connection, const char* name) { return internAtom(connection, name, true); }

// The 32-bit values of a property (at most `most`).
std::vector<uint32_t> values32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                               xcb_atom_t type, uint32_t most) {
  std::vector<uint32_t> values;
  if (property == XCB_ATOM_NONE) return values;
  auto* reply =
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, most), nullptr);
  if (reply && reply->format == 32) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  free(reply);
  return values;
}

xcb_window_t activeWindowOn(xcb_connection_t* connection, xcb_window_t root) {
  const auto active = values32(connection, root, existingAtom(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
  return active.empty() ? xcb_window_t{XCB_WINDOW_NONE} : active.front();
}

xcb_window_t activeWindow(xcb_connection_t* connection) { return activeWindowOn(connection, rootOf(connection)); }

// Whether the window manager lists the window among those it manages; false
// without such a list.
bool isListedAsManaged(xcb_connection_t* connection, xcb_window_t window) {
  constexpr uint32_t kMostWindows = 65536;
  const xcb_atom_t clientList = existingAtom(connection, "_NET_CLIENT_LIST");
  const auto listed = values32(connection, rootOf(connection), clientList, XCB_ATOM_WINDOW, kMostWindows);
  return std::find(listed.begin(), listed.end(), window) != listed.end();
}

std::optional<QRect> frameIn(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root) {
  auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
  auto* origin = xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, root, 0, 0),
                                                 nullptr);
  std::optional<QRect> frame;
  if (geometry && origin) frame = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
  free(geometry);
  free(origin);
  return frame;
}

// The root of the X screen holding the window with the input focus (none
// while the focus is nowhere or follows the pointer).
xcb_window_t inputFocusRoot(xcb_connection_t* connection) {
  auto* focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
  const xcb_window_t window = focus ? focus->focus : xcb_window_t{XCB_WINDOW_NONE};
  free(focus);
  if (window == XCB_WINDOW_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT) return XCB_WINDOW_NONE;
  auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
  const xcb_window_t root = tree ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
  free(tree);
  return root;
}

// Several X screens (each its own root) give several groups of monitors that
// are not each other's virtual siblings, all at 0,0 and alike in name.
bool severalXScreens() {
  const auto screens = QGuiApplication::screens();
  return !screens.isEmpty() && screens.front()->virtualSiblings().size() < screens.size();
}

// Qt tells no X screen apart but by the windows it makes there: a top-level
// window lives on its screen's root. An unmapped one is made once per group.
xcb_window_t rootOfScreen(xcb_connection_t* connection, QScreen* screen) {
  static std::vector<std::pair<QPointer<QScreen>, xcb_window_t>> known;
  for (const auto& [qscreen, root] : known) {
    if (qscreen == screen) return root;
  }
  QWindow probe;
  probe.setFlags(Qt::Tool | Qt::FramelessWindowHint);
  probe.setScreen(screen);
  probe.create();
  auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, static_cast<xcb_window_t>(probe.winId())),
                                    nullptr);
  const xcb_window_t root = tree ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
  free(tree);
  if (root == XCB_WINDOW_NONE) return root;
  std::erase_if(known, [](const auto& entry) { return entry.first.isNull(); });
  for (QScreen* sibling : screen->virtualSiblings()) known.emplace_back(sibling, root);
  return root;
}

}  // namespace

std::optional<quint32> activeWindowId() {
  xcb_connection_t* connection = qtConnection();
  if (!connection) return std::nullopt;
  const xcb_window_t active = activeWindow(connection);
  if (active == XCB_WINDOW_NONE) return std::nullopt;
  return active;
}

std::optional<QRect> activeWindowFrame() {
  xcb_connection_t* connection = qtConnection();
  if (!connection) return std::nullopt;
  const xcb_window_t active = activeWindow(connection);
  if (active == XCB_WINDOW_NONE) return std::nullopt;
  return frameIn(connection, active, rootOf(connection));
}

std::optional<FocusedWindowPlace> focusedWindowPlace() {
  xcb_connection_t* connection = qtConnection();
  if (!connection) return std::nullopt;
  const xcb_window_t root = severalXScreens() ? inputFocusRoot(connection) : xcb_window_t{XCB_WINDOW_NONE};
  FocusedWindowPlace place;
  if (root != XCB_WINDOW_NONE) {
    for (QScreen* screen : QGuiApplication::screens()) {
      if (rootOfScreen(connection, screen) == root) place.screens.append(screen);
    }
  }
  if (place.screens.isEmpty()) {
    const auto frame = activeWindowFrame();
    if (!frame) return std::nullopt;
    return FocusedWindowPlace{*frame, {}};
  }
  // Each X screen has its own window manager and its own active window.
  const xcb_window_t active = activeWindowOn(connection, root);
  if (active != XCB_WINDOW_NONE) {
    if (const auto frame = frameIn(connection, active, root)) place.frame = *frame;
  }
  return place;
}

bool hasKeyboardFocus(quint32 window) {
  xcb_connection_t* connection = qtConnection();
  if (!connection || window == XCB_WINDOW_NONE) return false;
  auto* focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
  xcb_window_t inside = focus ? focus->focus : xcb_window_t{XCB_WINDOW_NONE};
  free(focus);
  while (inside != XCB_WINDOW_NONE && inside != XCB_INPUT_FOCUS_POINTER_ROOT) {
    if (inside == window) return true;
    auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, inside), nullptr);
    const xcb_window_t parent = tree && tree->parent != tree->root ? tree->parent : xcb_window_t{XCB_WINDOW_NONE};
    free(tree);
    inside = parent;
  }
  return false;
}

bool isWindowInView(quint32 window) {
  xcb_connection_t* connection = qtConnection();
  if (!connection || window == XCB_WINDOW_NONE) return false;
  // Viewable only while the window and every ancestor (its frame) are mapped:
  // window managers unmap minimized windows and those of hidden workspaces.
  auto* attributes = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
  const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  free(attributes);
  if (!viewable) return false;
  // Some keep a minimized window mapped and say so in its state.
  const xcb_atom_t hidden = existingAtom(connection, "_NET_WM_STATE_HIDDEN");
  if (hidden != XCB_ATOM_NONE) {
    const auto states = values32(connection, window, existingAtom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 64);
    if (std::find(states.begin(), states.end(), hidden) != states.end()) return false;
  }
  constexpr uint32_t kAllWorkspaces = 0xFFFFFFFF;
  const auto current =
      values32(connection, rootOf(connection), existingAtom(connection, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 1);
  const auto on = values32(connection, window, existingAtom(connection, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 1);
  if (current.empty() || on.empty() || on.front() == kAllWorkspaces || on.front() == current.front()) return true;
  // With a workspace per monitor (i3, awesome, herbstluftwm, bspwm) the
  // current one is only the focused monitor's: the others show too, their
  // windows viewable in the normal state. A window manager that keeps a
  // hidden workspace's windows mapped (for previews) marks them iconic.
  const xcb_atom_t wmState = existingAtom(connection, "WM_STATE");
  const auto state = values32(connection, window, wmState, wmState, 1);
  constexpr uint32_t kNormalState = 1;
  return !state.empty() && state.front() == kNormalState;
}

void afterWindowManagerLetsGo(quint32 window, int boundMs, std::function<void()> then) {
  xcb_connection_t* connection = qtConnection();
  if (!connection || window == XCB_WINDOW_NONE || !isListedAsManaged(connection, window)) {
    then();
    return;
  }
  // Its list changes in the same turn as it takes the window's frame down,
  // and the pointer crossings that go with that reach it before any request
  // sent from then on. Asked often: the wait is a few milliseconds.
  constexpr int kIntervalMs = 10;
  auto* poll = new QTimer(qGuiApp);
  poll->setInterval(kIntervalMs);
  const QDeadlineTimer deadline(boundMs);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, window, deadline, then = std::move(then)] {
    xcb_connection_t* now = qtConnection();
    if (now && isListedAsManaged(now, window) && !deadline.hasExpired()) return;
    poll->stop();
    poll->deleteLater();
    then();
  });
  poll->start();
}

}  // namespace platform::linux_x11
