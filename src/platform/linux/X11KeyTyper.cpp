#include "platform/linux/X11KeyTyper.h"

#include <QTimer>
#include <algorithm>
#include <vector>

#include "platform/KeyEventPoster.h"
#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/X11EventTap.h"
#include "platform/linux/X11TypingKeys.h"

#include <xcb/xcb.h>
// xcb/xkb.h names a member `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace platform::linux_x11 {

struct X11KeyTyper::Impl {
  xcb_connection_t* connection = nullptr;
  std::int32_t device = -1;
  std::uint8_t xkbEventBase = 0;
  xkb_context* context = nullptr;
  xkb_keymap* keymap = nullptr;
  bool stale = true;
  X11TypingKeys keys;
  // Spare key codes lent a keysym, the one used longest ago first.
  struct Loan {
    xkb_keycode_t keycode;
    xkb_keysym_t keysym;
  };
  std::vector<Loan> loans;
  QTimer loanTime;

  Impl() {
    loanTime.setSingleShot(true);
    loanTime.setInterval(kLoanTime);
    QObject::connect(&loanTime, &QTimer::timeout, [this] { returnLoans(); });
  }

  ~Impl() {
    if (connection) returnLoans();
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
    keys = X11TypingKeys(keymap, layout);
    // A keymap put in since (another layout chosen) took the loans back.
    std::erase_if(loans, [&](const Loan& loan) { return !lentHere(loan); });
    stale = false;
    return true;
  }

  bool lentHere(const Loan& loan) const {
    const xkb_keysym_t* syms = nullptr;
    return xkb_keymap_key_get_syms_by_level(keymap, loan.keycode, 0, 0, &syms) == 1 && syms[0] == loan.keysym;
  }

  // Ready to type in the keymap and group in use now.
  bool current() {
    if (!open()) return false;
    drainEvents();
    return !stale || reload();
  }

  // A key code now typing `keysym` whatever the group: a spare one not lent
  // yet, else the one lent longest ago.
  std::optional<xkb_keycode_t> lend(xkb_keysym_t keysym) {
    const auto& spare = keys.spareKeycodes();
    std::optional<xkb_keycode_t> keycode;
    if (!spare.empty()) keycode = spare.back();
    if (!keycode && !loans.empty()) {
      keycode = loans.front().keycode;
      loans.erase(loans.begin());
    }
    if (!keycode || !map(*keycode, keysym)) return std::nullopt;
    loans.push_back({*keycode, keysym});
    loanTime.start();
    return keycode;
  }

  // Marks a lent key code as used just now.
  void used(xkb_keycode_t keycode) {
    const auto it = std::find_if(loans.begin(), loans.end(), [&](const Loan& loan) { return loan.keycode == keycode; });
    if (it == loans.end()) return;
    std::rotate(it, it + 1, loans.end());
    loanTime.start();
  }

  // Both levels carry the keysym, so Shift held changes nothing. The round
  // trip has the server carry it out (and tell every client) before any key
  // posted after it.
  bool map(xkb_keycode_t keycode, xkb_keysym_t keysym) {
    const xcb_keysym_t syms[2] = {keysym, keysym};
    const auto cookie = xcb_change_keyboard_mapping_checked(connection, 1, xcb_keycode_t(keycode), 2, syms);
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
      free(error);
      return false;
    }
    stale = true;
    return true;
  }

  void returnLoans() {
    loanTime.stop();
    if (loans.empty() || !current()) return;
    for (const Loan& loan : loans) {
      if (lentHere(loan)) map(loan.keycode, XKB_KEY_NoSymbol);
    }
    loans.clear();
  }
};

X11KeyTyper::X11KeyTyper() : d(std::make_unique<Impl>()) {}
X11KeyTyper::~X11KeyTyper() = default;

namespace {

// Posts the modifier key-downs, the key, and the modifier key-ups in reverse,
// as one run of the app's own keys.
bool post(const TypingKey& choice) {
  std::vector<X11EventTap::OwnKey> keys;
  for (const auto key : choice.modifierKeys) keys.push_back({static_cast<int>(key), true});
  keys.push_back({static_cast<int>(choice.keycode), true});
  keys.push_back({static_cast<int>(choice.keycode), false});
  for (auto it = choice.modifierKeys.rbegin(); it != choice.modifierKeys.rend(); ++it) {
    keys.push_back({static_cast<int>(*it), false});
  }
  return X11EventTap::postOwnKeys(keys);
}

}  // namespace

KeyTyper::Result X11KeyTyper::typeCharacter(const QString& character) {
  const xkb_keysym_t keysym = X11TypingKeys::keysymFor(character);
  if (keysym == XKB_KEY_NoSymbol) return Result::noKey;
  if (!d->current()) return Result::postFailed;
  std::optional<TypingKey> key = d->keys.keyFor(keysym);
  if (key) {
    d->used(key->keycode);
  } else if (const auto lent = d->lend(keysym)) {
    key = TypingKey{*lent, {}};
  } else {
    return Result::noKey;
  }
  return post(*key) ? Result::typed : Result::postFailed;
}

bool X11KeyTyper::pressShortcut(const QString& character, std::uint64_t modifierFlags, int fallbackMacKeyCode) {
  std::optional<TypingKey> choice;
  if (d->current()) choice = d->keys.keyFor(X11TypingKeys::keysymFor(character));
  // Only a key that gives the character on its own level names the shortcut.
  if (!choice || !choice->modifierKeys.empty()) {
    const auto keycode = xKeycodeForMacKeyCode(fallbackMacKeyCode);
    if (!keycode) return false;
    choice = TypingKey{std::uint32_t(*keycode), {}};
  }
  // The modifier keys at their macOS key codes: Command, Control, Option, Shift.
  const std::pair<std::uint64_t, int> modifiers[] = {
      {kEventFlagCommand, 55}, {kEventFlagControl, 59}, {kEventFlagOption, 58}, {kEventFlagShift, 56}};
  for (const auto& [flag, macKeyCode] : modifiers) {
    if (!(modifierFlags & flag)) continue;
    const auto keycode = xKeycodeForMacKeyCode(macKeyCode);
    if (!keycode) return false;
    choice->modifierKeys.push_back(std::uint32_t(*keycode));
  }
  return post(*choice);
}

}  // namespace platform::linux_x11
