#include "platform/linux/X11KeyboardLayout.h"

#include <memory>

#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/X11Connection.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace platform::linux_x11 {

namespace {

// A dead key types nothing by itself; with dead keys off it types its accent
// as a character of its own.
char32_t deadKeyAccent(xkb_keysym_t sym) {
  switch (sym) {
    case XKB_KEY_dead_grave: return U'`';
    case XKB_KEY_dead_acute: return U'\u00B4';
    case XKB_KEY_dead_circumflex: return U'^';
    case XKB_KEY_dead_tilde: return U'~';
    case XKB_KEY_dead_macron: return U'\u00AF';
    case XKB_KEY_dead_breve: return U'\u02D8';
    case XKB_KEY_dead_abovedot: return U'\u02D9';
    case XKB_KEY_dead_diaeresis: return U'\u00A8';
    case XKB_KEY_dead_abovering: return U'\u02DA';
    case XKB_KEY_dead_doubleacute: return U'\u02DD';
    case XKB_KEY_dead_caron: return U'\u02C7';
    case XKB_KEY_dead_cedilla: return U'\u00B8';
    case XKB_KEY_dead_ogonek: return U'\u02DB';
    case XKB_KEY_dead_iota: return U'\u037A';
    case XKB_KEY_dead_voiced_sound: return U'\u309B';
    case XKB_KEY_dead_semivoiced_sound: return U'\u309C';
    case XKB_KEY_dead_currency: return U'\u00A4';
    default: return 0;
  }
}

QString textOf(xkb_keysym_t sym) {
  if (const char32_t accent = deadKeyAccent(sym)) return QString::fromUcs4(&accent, 1);
  char buffer[16] = {};
  // The count includes the terminating NUL; 0 means the keysym has no text.
  if (xkb_keysym_to_utf8(sym, buffer, sizeof buffer) <= 1) return {};
  return QString::fromUtf8(buffer);
}

struct Unref {
  void operator()(xkb_context* p) const { xkb_context_unref(p); }
  void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
  void operator()(xkb_state* p) const { xkb_state_unref(p); }
  void operator()(xcb_connection_t* p) const { xcb_disconnect(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

}  // namespace

bool X11KeyboardLayout::hasLayoutData() const {
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  return x.get() != nullptr;
}

KeyTranslation X11KeyboardLayout::translate(int macKeyCode) const { return translateAll({macKeyCode}).front(); }

std::vector<KeyTranslation> X11KeyboardLayout::translateAll(const std::vector<int>& macKeyCodes) const {
  const std::vector<KeyTranslation> unavailable(macKeyCodes.size(), KeyTranslation{-50, {}});
  // A connection of its own for the moment it takes: xkbcommon reads the
  // keymap through XCB, and the names are read once per run.
  Owned<xcb_connection_t> connection(xcb_connect(nullptr, nullptr));
  if (xcb_connection_has_error(connection.get())) return unavailable;
  if (!xkb_x11_setup_xkb_extension(connection.get(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
    return unavailable;
  }
  const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection.get());
  if (device < 0) return unavailable;
  Owned<xkb_context> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  if (!context) return unavailable;
  Owned<xkb_keymap> keymap(
      xkb_x11_keymap_new_from_device(context.get(), connection.get(), device, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) return unavailable;
  Owned<xkb_state> state(xkb_x11_state_new_from_device(keymap.get(), connection.get(), device));
  if (!state) return unavailable;
  // The server may report a group the keymap no longer has (right after a
  // keymap with fewer layouts came in); xkbcommon brings it into range.
  const xkb_layout_index_t group = xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE);
  return translate(keymap.get(), group, macKeyCodes);
}

std::vector<KeyTranslation> X11KeyboardLayout::translate(xkb_keymap* keymap, std::uint32_t group,
                                                         const std::vector<int>& macKeyCodes) {
  std::vector<KeyTranslation> out;
  out.reserve(macKeyCodes.size());
  Owned<xkb_state> state(keymap ? xkb_state_new(keymap) : nullptr);
  if (!state) return std::vector<KeyTranslation>(macKeyCodes.size(), KeyTranslation{-50, {}});
  // No modifier: only the group, locked, which the state wraps into the keymap's range.
  xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, group);
  for (int macKeyCode : macKeyCodes) {
    const auto keycode = xKeycodeForMacKeyCode(macKeyCode);
    if (!keycode) {
      out.push_back({-50, {}});
      continue;
    }
    const auto key = static_cast<xkb_keycode_t>(*keycode);
    // The key's own group: the effective group brought into the key's range.
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state.get(), key);
    if (layout == XKB_LAYOUT_INVALID) {
      out.push_back({0, {}});
      continue;
    }
    const xkb_level_index_t level = xkb_state_key_get_level(state.get(), key, layout);
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms);
    QString text;
    for (int i = 0; i < count; ++i) text += textOf(syms[i]);
    out.push_back({0, text});
  }
  return out;
}

}  // namespace platform::linux_x11
