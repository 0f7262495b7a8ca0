#include "platform/linux/KeyboardSnapshot.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include <xkbcommon/xkbcommon.h>

#include "platform/NativeKeyCodes.h"
#include "platform/linux/X11KeyEventConverter.h"

namespace platform::linux_x11 {

namespace {

struct StateUnref {
  void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

constexpr unsigned kShiftBit = 1u << 0, kLockBit = 1u << 1, kControlBit = 1u << 2, kMod1Bit = 1u << 3,
                   kMod4Bit = 1u << 6;

// The stored key codes the engine knows a key's role by (Command = Ctrl,
// Control = Super, Option = Alt, as everywhere in the app).
constexpr int kEscape = 53, kCapsLock = 57, kFunction = 63;

int modifierKeyCode(KeyboardSnapshot::Modifier modifier, bool right) {
  using M = KeyboardSnapshot::Modifier;
  switch (modifier) {
    case M::ctrl: return right ? 54 : 55;
    case M::shift: return right ? 60 : 56;
    case M::alt: return right ? 61 : 58;
    case M::super: return right ? 62 : 59;
    case M::other: return kFunction;
    case M::none: break;
  }
  return 0;
}

// The stored key codes that name a role rather than only a position: a key
// whose position is one of them but that does something else goes by what
// it types instead.
bool namesARole(int keyCode) { return keyCode == kEscape || (keyCode >= 54 && keyCode <= kFunction); }

std::optional<int> keyCodeTyping(xkb_keysym_t sym) {
  switch (sym) {
    case XKB_KEY_Escape: return kEscape;
    case XKB_KEY_BackSpace: return 51;
    case XKB_KEY_Return: return 36;
    case XKB_KEY_Tab: return 48;
    default: return std::nullopt;
  }
}

// The keysym of the key's first level in the group in effect.
xkb_keysym_t firstSymbol(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t layout) {
  const xkb_keysym_t* syms = nullptr;
  return xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &syms) >= 1 ? syms[0] : XKB_KEY_NoSymbol;
}

bool hasAnySymbol(xkb_keymap* keymap, xkb_keycode_t key) {
  for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts_for_key(keymap, key); ++layout) {
    for (xkb_level_index_t level = 0; level < xkb_keymap_num_levels_for_key(keymap, key, layout); ++level) {
      const xkb_keysym_t* syms = nullptr;
      if (xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms) > 0) return true;
    }
  }
  return false;
}

// What pressing the key alone, from a state with nothing held or locked but
// the group, does to the modifiers: the action of its first level in that
// group, as the server runs it. `layout` is the key's own group there (a key
// with fewer groups than the keymap brings the group into its range).
struct Pressed {
  KeyboardSnapshot::Action action = KeyboardSnapshot::Action::none;
  unsigned mask = 0;
  xkb_keysym_t symbol = XKB_KEY_NoSymbol;
};

Pressed pressAlone(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t group = 0) {
  std::unique_ptr<xkb_state, StateUnref> state(xkb_state_new(keymap));
  if (!state) return {};
  if (group) xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, group);
  const xkb_layout_index_t lockedBefore = xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_LOCKED);
  const xkb_layout_index_t layout = xkb_state_key_get_layout(state.get(), key);
  const xkb_keysym_t symbol = layout == XKB_LAYOUT_INVALID ? XKB_KEY_NoSymbol : firstSymbol(keymap, key, layout);
  xkb_state_update_key(state.get(), key, XKB_KEY_DOWN);
  const unsigned depressed = xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED) & 0xff;
  const unsigned locked = xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LOCKED) & 0xff;
  // A key that switches the layout (grp:caps_toggle) acts at the server as
  // it goes down, as a lock key does; one held for another group shifts.
  const bool groupLocked = xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_LOCKED) != lockedBefore;
  const bool groupHeld = xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_DEPRESSED) != 0;
  xkb_state_update_key(state.get(), key, XKB_KEY_UP);
  const unsigned latched = xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LATCHED) & 0xff;
  using A = KeyboardSnapshot::Action;
  if (locked || groupLocked) return {A::lock, locked, symbol};
  if (latched) return {A::latch, latched, symbol};
  if (depressed || groupHeld) return {A::set, depressed, symbol};
  return {A::none, 0, symbol};
}

xkb_keycode_t firstKeycode(xkb_keymap* keymap) { return std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap), 8); }
xkb_keycode_t lastKeycode(xkb_keymap* keymap) { return std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255); }

}  // namespace

KeyboardSnapshot::ModifierMap KeyboardSnapshot::modifierMapOf(xkb_keymap* keymap) {
  ModifierMap map;
  if (!keymap) return map;
  for (xkb_keycode_t key = firstKeycode(keymap); key <= lastKeycode(keymap); ++key) {
    const Pressed pressed = pressAlone(keymap, key);
    for (int row = 0; row < 8; ++row) {
      if (pressed.mask & (1u << row)) map[static_cast<size_t>(row)].push_back(static_cast<int>(key));
    }
  }
  return map;
}

KeyboardSnapshot KeyboardSnapshot::of(xkb_keymap* keymap, const ModifierMap& modifierMap) {
  KeyboardSnapshot snapshot;
  for (const auto& row : modifierMap) {
    for (int code : row) {
      if (code <= 0 || code >= 256) continue;
      for (Key& k : snapshot.m_keys[static_cast<size_t>(code)]) k.inModifierMap = true;
    }
  }
  if (!keymap) return snapshot;
  snapshot.m_groupCount = std::clamp<unsigned>(xkb_keymap_num_layouts(keymap), 1, kGroups);

  // The masks first: a key is Alt or Super by the modifier the Alt and Super
  // keys set, whichever row of the map that is under this keymap.
  unsigned alt = 0, super = 0;
  std::array<std::array<Pressed, kGroups>, 256> pressed{};
  for (xkb_keycode_t key = firstKeycode(keymap); key <= lastKeycode(keymap); ++key) {
    const bool hasSymbols = hasAnySymbol(keymap, key);
    for (unsigned group = 0; group < snapshot.m_groupCount; ++group) {
      snapshot.m_keys[key][group].hasSymbols = hasSymbols;
      const Pressed p = pressed[key][group] = pressAlone(keymap, key, group);
      if (p.action == Action::none) continue;
      switch (p.symbol) {
        case XKB_KEY_Alt_L:
        case XKB_KEY_Alt_R: alt |= p.mask; break;
        case XKB_KEY_Super_L:
        case XKB_KEY_Super_R: super |= p.mask; break;
        case XKB_KEY_ISO_Level3_Shift: snapshot.m_levelThreeMask |= p.mask; break;
        case XKB_KEY_Num_Lock: snapshot.m_numLockMask |= p.mask; break;
        case XKB_KEY_Scroll_Lock: snapshot.m_scrollLockMask |= p.mask; break;
        default: break;
      }
      if (p.action == Action::lock) snapshot.m_lockableMask |= p.mask;
    }
  }
  // Nothing but the modifier bits proper (Ctrl, Shift, Caps Lock never name Alt).
  const unsigned proper = ~(kShiftBit | kLockBit | kControlBit);
  snapshot.m_altMask = (alt & proper) ? (alt & proper) : kMod1Bit;
  snapshot.m_superMask = (super & proper) ? (super & proper) : kMod4Bit;
  snapshot.m_lockMask = kLockBit;

  for (xkb_keycode_t key = firstKeycode(keymap); key <= lastKeycode(keymap); ++key) {
    bool meansNothing = true;
    for (unsigned group = 0; group < snapshot.m_groupCount; ++group) {
      Key& k = snapshot.m_keys[key][group];
      const Pressed& p = pressed[key][group];
      k.action = p.action;
      k.mask = static_cast<std::uint8_t>(p.mask);
      k.symbol = p.symbol;
      k.escape = p.symbol == XKB_KEY_Escape;
      if (p.action == Action::set || p.action == Action::latch) {
        if (p.mask & kControlBit) k.modifier = Modifier::ctrl;
        else if (p.mask & kShiftBit) k.modifier = Modifier::shift;
        else if (p.mask & snapshot.m_altMask) k.modifier = Modifier::alt;
        else if (p.mask & snapshot.m_superMask) k.modifier = Modifier::super;
        else k.modifier = Modifier::other;
        char name[64] = {};
        xkb_keysym_get_name(p.symbol, name, sizeof name);
        const std::string_view text(name);
        k.right = text.size() > 2 && text.substr(text.size() - 2) == "_R";
      }
      if (k.action != Action::none || k.inModifierMap) snapshot.m_modifierKeycodes.insert(static_cast<int>(key));
      if (k.action == Action::lock) snapshot.m_lockKeycodes.insert(static_cast<int>(key));
      if (k.modifier == Modifier::alt || k.modifier == Modifier::super) {
        snapshot.m_loneTapKeycodes.insert(static_cast<int>(key));
      }
      meansNothing = meansNothing && !k.hasSymbols && !k.inModifierMap && k.action == Action::none;
    }
    if (meansNothing) {
      if (!snapshot.m_keyOfNoMeaning) snapshot.m_keyOfNoMeaning = static_cast<int>(key);
      else snapshot.m_borrowable.push_back(key);
    }
  }
  return snapshot;
}

const KeyboardSnapshot::Key& KeyboardSnapshot::key(int xKeycode, unsigned group) const {
  static const Key none;
  if (xKeycode < 0 || xKeycode >= 256) return none;
  return m_keys[static_cast<size_t>(xKeycode)][group % m_groupCount];
}

std::optional<int> KeyboardSnapshot::keyThatSets(Modifier modifier) const {
  std::optional<int> rightHand;
  for (int code = 0; code < 256; ++code) {
    bool sets = true;
    for (unsigned group = 0; group < m_groupCount && sets; ++group) {
      const Key& k = key(code, group);
      sets = k.action == Action::set && k.modifier == modifier;
    }
    if (!sets) continue;
    if (!key(code).right) return code;
    if (!rightHand) rightHand = code;
  }
  return rightHand;
}

std::optional<int> KeyboardSnapshot::keyThatSetsMask(unsigned mask, unsigned group) const {
  if (mask == 0) return std::nullopt;
  std::optional<int> rightHand;
  for (int code = 0; code < 256; ++code) {
    const Key& k = key(code, group);
    if (k.action != Action::set || k.mask != mask) continue;
    if (!k.right) return code;
    if (!rightHand) rightHand = code;
  }
  return rightHand;
}

std::optional<int> KeyboardSnapshot::keyToPost(int keyCode) const {
  switch (keyCode) {
    case 55:
    case 54: return keyThatSets(Modifier::ctrl);
    case 56:
    case 60: return keyThatSets(Modifier::shift);
    case 58:
    case 61: return keyThatSets(Modifier::alt);
    case 59:
    case 62: return keyThatSets(Modifier::super);
    default: return nativeKeyCodeForKeyCode(keyCode);
  }
}

std::optional<int> KeyboardSnapshot::engineKeyCode(int xKeycode, unsigned group) const {
  const Key& k = key(xKeycode, group);
  switch (k.action) {
    case Action::set:
    case Action::latch: return modifierKeyCode(k.modifier, k.right);
    case Action::lock: return kCapsLock;
    case Action::none: break;
  }
  if (k.escape) return kEscape;
  // A key at the place of a modifier or of Escape that only types there
  // (Caps Lock as BackSpace) goes by what it types, or the engine does not
  // see it: it is no modifier and no Escape.
  const auto position = keyCodeForNativeKeyCode(xKeycode);
  if (position && !namesARole(*position)) return position;
  return keyCodeTyping(k.symbol);
}

bool KeyboardSnapshot::changesFlags(int xKeycode, unsigned group) const {
  return key(xKeycode, group).action != Action::none;
}

std::uint64_t KeyboardSnapshot::flagsWhileDown(int xKeycode, unsigned group) const {
  const Key& k = key(xKeycode, group);
  if (k.action != Action::set && k.action != Action::latch) return 0;
  return X11KeyEventConverter::flagsOfModifierKey(modifierKeyCode(k.modifier, k.right));
}

}  // namespace platform::linux_x11
