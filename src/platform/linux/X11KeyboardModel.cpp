/*
 * Reads the keymap and modifier map over one X connection and swaps them in as a new snapshot. A
 * refresh first marks the model out of date, then sets up the XKB extension and the context if an
 * earlier call has not, and reads the rest afresh. Any step that fails returns the previous
 * snapshot, which is null until a first read succeeds.
 */
#include "platform/linux/X11KeyboardModel.h"

#include <cstdlib>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace platform::linux_x11 {

X11KeyboardModel::X11KeyboardModel(xcb_connection_t* connection) : m_connection(connection) {}

X11KeyboardModel::~X11KeyboardModel() {
  if (m_keymap) xkb_keymap_unref(m_keymap);
  if (m_context) xkb_context_unref(m_context);
}

KeyboardSnapshot::ModifierMap X11KeyboardModel::readModifierMap(xcb_connection_t* connection) {
  KeyboardSnapshot::ModifierMap map;
  if (!connection) return map;
  xcb_get_modifier_mapping_reply_t* reply =
      xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
  if (!reply) return map;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
  const int perModifier = reply->keycodes_per_modifier;
  // The reply is eight rows of `perModifier` codes, one row per modifier; with 4 per row, row 2
  // and k 1 read codes[9]. Code 0 marks an unused slot and is left out.
  for (int row = 0; row < 8; ++row) {
    for (int k = 0; k < perModifier; ++k) {
      if (const xcb_keycode_t code = codes[row * perModifier + k]) map[static_cast<size_t>(row)].push_back(code);
    }
  }
  std::free(reply);
  return map;
}

std::shared_ptr<const KeyboardSnapshot> X11KeyboardModel::refresh() {
  m_current = false;
  if (!m_connection || xcb_connection_has_error(m_connection)) return m_snapshot;
  if (!m_extensionReady) {
    m_extensionReady = xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                                   XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                                   nullptr, nullptr, nullptr, nullptr);
    if (!m_extensionReady) return m_snapshot;
  }
  const std::int32_t device = xkb_x11_get_core_keyboard_device_id(m_connection);
  if (device < 0) return m_snapshot;
  if (!m_context) {
    m_context = xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!m_context) return m_snapshot;
  }
  xkb_keymap* keymap = xkb_x11_keymap_new_from_device(m_context, m_connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) return m_snapshot;
  // Replaced only once the new keymap is in hand, so a failed read leaves snapshot and keymap
  // matching.
  m_snapshot = std::make_shared<const KeyboardSnapshot>(KeyboardSnapshot::of(keymap, readModifierMap(m_connection)));
  // From here on, a pointer taken earlier from keymap() no longer holds a reference of the
  // model's.
  if (m_keymap) xkb_keymap_unref(m_keymap);
  m_keymap = keymap;
  m_current = true;
  return m_snapshot;
}

}  // namespace platform::linux_x11
