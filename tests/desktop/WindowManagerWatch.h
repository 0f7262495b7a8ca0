#pragma once
// What a window manager makes of keymap changes: how many there were, and
// whether it has caught up with them (it reads the keymap again at each).
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "desktop/TestDesktop.h"

namespace testdesktop {

// Counts the keymap changes from its start on. A connection of its own
// without XKB: it gets the core notice of every change.
class KeymapChanges {
 public:
  KeymapChanges() : m_connection(xcb_connect(nullptr, nullptr)) {}
  ~KeymapChanges() { xcb_disconnect(m_connection); }
  KeymapChanges(const KeymapChanges&) = delete;
  KeymapChanges& operator=(const KeymapChanges&) = delete;

  // The changes the server has told of so far.
  int count() {
    // A round trip: every notice sent before it is in.
    free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
      if ((event->response_type & 0x7f) == XCB_MAPPING_NOTIFY &&
          reinterpret_cast<xcb_mapping_notify_event_t*>(event)->request == XCB_MAPPING_KEYBOARD) {
        ++m_count;
      }
      free(event);
    }
    return m_count;
  }
  // From now on: the changes told of so far are not counted.
  void reset() {
    count();
    m_count = 0;
  }

 private:
  xcb_connection_t* m_connection;
  int m_count = 0;
};

// Whether the window manager has handled every request made before this
// call, within `bound`: it answers a frame-extents request for a window of
// ours in order.
inline bool windowManagerCaughtUp(std::chrono::milliseconds bound) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  const auto atom = [c](const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
  };
  const xcb_atom_t request = atom("_NET_REQUEST_FRAME_EXTENTS");
  const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = request;
  xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
  bool answered = false;
  const bool done = waitFor([&] {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
          reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == extents) {
        answered = true;
      }
      free(event);
    }
    return answered;
  }, bound);
  xcb_disconnect(c);
  return done;
}

}  // namespace testdesktop
