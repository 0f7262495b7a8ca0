#pragma once
// The one owner of "what the keyboard is" for one X connection: it reads the
// keymap in use (through xkbcommon) and the core modifier map, and publishes
// them as one immutable KeyboardSnapshot. Whoever reads that connection's
// events refreshes it on a mapping or keymap change notice; readers keep the
// snapshot they took for as long as they need one consistent answer.
#include <memory>

#include "platform/linux/KeyboardSnapshot.h"

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;

namespace platform::linux_x11 {

class X11KeyboardModel {
 public:
  // Reads through `connection` (not owned), which must outlive the model.
  explicit X11KeyboardModel(xcb_connection_t* connection);
  ~X11KeyboardModel();
  X11KeyboardModel(const X11KeyboardModel&) = delete;
  X11KeyboardModel& operator=(const X11KeyboardModel&) = delete;

  // Reads the keyboard again and publishes it. The snapshot before stays in
  // place when the server cannot be read.
  std::shared_ptr<const KeyboardSnapshot> refresh();
  // The last snapshot read; none before the first that succeeded.
  std::shared_ptr<const KeyboardSnapshot> snapshot() const { return m_snapshot; }
  // Whether the last refresh read the server.
  bool isCurrent() const { return m_current; }
  // The XKB keymap the snapshot was made of, for what needs its levels (the
  // keys that type a character); the model owns it until the next refresh.
  xkb_keymap* keymap() const { return m_keymap; }

  // The server's core modifier map.
  static KeyboardSnapshot::ModifierMap readModifierMap(xcb_connection_t* connection);

 private:
  xcb_connection_t* m_connection;
  bool m_extensionReady = false;
  bool m_current = false;
  xkb_context* m_context = nullptr;
  xkb_keymap* m_keymap = nullptr;
  std::shared_ptr<const KeyboardSnapshot> m_snapshot;
};

}  // namespace platform::linux_x11
