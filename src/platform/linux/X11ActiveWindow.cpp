#include "platform/linux/X11ActiveWindow.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

namespace platform::linux_x11 {

namespace {

xcb_connection_t* qtConnection() {
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t activeWindow(xcb_connection_t* connection) {
  // Replies and errors come back as values on this connection: a window that
  // went away in between costs nothing but the answer.
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  static const char kActive[] = "_NET_ACTIVE_WINDOW";
  auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kActive - 1, kActive), nullptr);
  if (!atom) return XCB_WINDOW_NONE;
  const xcb_atom_t activeAtom = atom->atom;
  free(atom);
  if (activeAtom == XCB_ATOM_NONE) return XCB_WINDOW_NONE;
  auto* property = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root, activeAtom, XCB_ATOM_WINDOW, 0, 1), nullptr);
  xcb_window_t active = XCB_WINDOW_NONE;
  if (property && property->format == 32 && xcb_get_property_value_length(property) >= 4)
    active = *static_cast<xcb_window_t*>(xcb_get_property_value(property));
  free(property);
  return active;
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
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, active), nullptr);
  auto* origin = xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, active, root, 0, 0),
                                                 nullptr);
  std::optional<QRect> window;
  if (geometry && origin) window = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
  free(geometry);
  free(origin);
  return window;
}

}  // namespace platform::linux_x11
