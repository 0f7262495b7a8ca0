#include "platform/linux/X11KeyTyper.h"

#include <QHash>
#include <bit>
#include <vector>

#include "platform/KeyEventPoster.h"
#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/X11EventTap.h"

#include <xcb/xcb.h>
// xcb/xkb.h names a member `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace platform::linux_x11 {

namespace {

// A key and the modifier keys to hold for the level that gives a keysym.
struct KeyChoice {
  xkb_keycode_t keycode = 0;
  std::vector<xkb_keycode_t> modifierKeys;
};

}  // namespace

struct X11KeyTyper::Impl {
  xcb_connection_t* connection = nullptr;
  std::int32_t device = -1;
  std::uint8_t xkbEventBase = 0;
  xkb_context* context = nullptr;
  xkb_keymap* keymap = nullptr;
  bool stale = true;
  xkb_layout_index_t layout = 0;
  QHash<xkb_keysym_t, KeyChoice> keys;

  ~Impl() {
    if (keymap) xkb_keymap_unref(keymap);
    if (context) xkb_context_unref(context);
    if (connection) xcb_disconnect(connection);
  }

  bool open() {
    if (connection) return true;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      return false;
    }
    connection = c;
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkbEventBase,
                                     nullptr)) {
      return false;
    }
    device = xkb_x11_get_core_keyboard_device_id(connection);
    context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // A new keymap or a group switch makes the table stale.
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH |
                          XCB_XKB_STATE_PART_GROUP_LOCK;
    details.stateDetails = details.affectState;
    const std::uint16_t events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                   XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                   XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                   XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events_aux(connection, xcb_xkb_device_spec_t(device), events, 0, 0, mapParts, mapParts, &details);
    xcb_flush(connection);
    return context != nullptr && device >= 0;
  }

  void drainEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      if ((event->response_type & 0x7f) == xkbEventBase) stale = true;
      free(event);
    }
  }

  bool reload() {
    xkb_keymap* fresh = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!fresh) return false;
    xkb_state* state = xkb_x11_state_new_from_device(fresh, connection, device);
    if (!state) {
      xkb_keymap_unref(fresh);
      return false;
    }
    const xkb_layout_index_t layout = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    xkb_state_unref(state);
    if (keymap) xkb_keymap_unref(keymap);
    keymap = fresh;
    this->layout = layout;
    buildTable(layout);
    stale = false;
    return true;
  }

  // The key that produces a modifier keysym at its first level.
  std::optional<xkb_keycode_t> keyFor(xkb_keysym_t wanted, xkb_layout_index_t layout) const {
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(keymap); kc <= xkb_keymap_max_keycode(keymap); ++kc) {
      const xkb_keysym_t* syms = nullptr;
      if (xkb_keymap_key_get_syms_by_level(keymap, kc, layout, 0, &syms) == 1 && syms[0] == wanted) return kc;
    }
    return std::nullopt;
  }

  void buildTable(xkb_layout_index_t layout) {
    keys.clear();
    // The modifiers a level may need and the keys that set them.
    struct Holdable {
      xkb_mod_mask_t mask;
      xkb_keycode_t key;
    };
    std::vector<Holdable> holdable;
    const auto addModifier = [&](const char* name, xkb_keysym_t sym) {
      const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
      const auto key = keyFor(sym, layout);
      if (index != XKB_MOD_INVALID && key) holdable.push_back({xkb_mod_mask_t(1) << index, *key});
    };
    addModifier(XKB_MOD_NAME_SHIFT, XKB_KEY_Shift_L);
    addModifier("Mod5", XKB_KEY_ISO_Level3_Shift);
    xkb_mod_mask_t holdableMask = 0;
    for (const auto& h : holdable) holdableMask |= h.mask;

    QHash<xkb_keysym_t, int> cost;
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(keymap); kc <= xkb_keymap_max_keycode(keymap); ++kc) {
      const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, kc, layout);
      for (xkb_level_index_t level = 0; level < levels; ++level) {
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap, kc, layout, level, &syms) != 1) continue;
        xkb_mod_mask_t masks[16];
        const size_t count = xkb_keymap_key_get_mods_for_level(keymap, kc, layout, level, masks, 16);
        for (size_t i = 0; i < count; ++i) {
          if (masks[i] & ~holdableMask) continue;
          const int bits = std::popcount(masks[i]);
          const auto known = cost.constFind(syms[0]);
          if (known != cost.constEnd() && *known <= bits) continue;
          KeyChoice choice{kc, {}};
          for (const auto& h : holdable) {
            if (masks[i] & h.mask) choice.modifierKeys.push_back(h.key);
          }
          keys.insert(syms[0], choice);
          cost.insert(syms[0], bits);
        }
      }
    }
  }

  std::optional<KeyChoice> choiceFor(const QString& character) {
    if (!open()) return std::nullopt;
    drainEvents();
    if (stale && !reload()) return std::nullopt;
    const auto codePoints = character.toUcs4();
    if (codePoints.size() != 1) return std::nullopt;
    xkb_keysym_t sym;
    switch (codePoints.front()) {
      case '\n':
      case '\r': sym = XKB_KEY_Return; break;
      case '\t': sym = XKB_KEY_Tab; break;
      default: sym = xkb_utf32_to_keysym(codePoints.front());
    }
    const auto it = keys.constFind(sym);
    if (it == keys.constEnd()) return std::nullopt;
    return *it;
  }
};

X11KeyTyper::X11KeyTyper() : d(std::make_unique<Impl>()) {}
X11KeyTyper::~X11KeyTyper() = default;

namespace {

// Posts the modifier key-downs, the key, and the modifier key-ups in reverse,
// as one run of the app's own keys.
bool post(const KeyChoice& choice) {
  std::vector<X11EventTap::OwnKey> keys;
  for (const auto key : choice.modifierKeys) keys.push_back({static_cast<int>(key), true});
  keys.push_back({static_cast<int>(choice.keycode), true});
  keys.push_back({static_cast<int>(choice.keycode), false});
  for (auto it = choice.modifierKeys.rbegin(); it != choice.modifierKeys.rend(); ++it) {
    keys.push_back({static_cast<int>(*it), false});
  }
  return X11EventTap::postOwnKeys(keys);
}

constexpr int kMacShiftKeyCode = 56;

}  // namespace

bool X11KeyTyper::typeCharacter(const QString& character, int fallbackMacKeyCode, std::uint64_t fallbackFlags) {
  std::optional<KeyChoice> choice = d->choiceFor(character);
  if (!choice) {
    // The layout has no key for it: the key at its US position is the best left.
    const auto keycode = xKeycodeForMacKeyCode(fallbackMacKeyCode);
    const auto shift = xKeycodeForMacKeyCode(kMacShiftKeyCode);
    if (!keycode) return false;
    choice = KeyChoice{xkb_keycode_t(*keycode), {}};
    if ((fallbackFlags & kEventFlagShift) && shift) choice->modifierKeys.push_back(xkb_keycode_t(*shift));
  }
  return post(*choice);
}

bool X11KeyTyper::pressShortcut(const QString& character, std::uint64_t modifierFlags, int fallbackMacKeyCode) {
  std::optional<KeyChoice> choice = d->choiceFor(character);
  // Only a key that gives the character on its own level names the shortcut.
  if (!choice || !choice->modifierKeys.empty()) {
    const auto keycode = xKeycodeForMacKeyCode(fallbackMacKeyCode);
    if (!keycode) return false;
    choice = KeyChoice{xkb_keycode_t(*keycode), {}};
  }
  // The modifier keys at their macOS key codes: Command, Control, Option, Shift.
  const std::pair<std::uint64_t, int> modifiers[] = {
      {kEventFlagCommand, 55}, {kEventFlagControl, 59}, {kEventFlagOption, 58}, {kEventFlagShift, kMacShiftKeyCode}};
  for (const auto& [flag, macKeyCode] : modifiers) {
    if (!(modifierFlags & flag)) continue;
    const auto keycode = xKeycodeForMacKeyCode(macKeyCode);
    if (!keycode) return false;
    choice->modifierKeys.push_back(xkb_keycode_t(*keycode));
  }
  return post(*choice);
}

}  // namespace platform::linux_x11
