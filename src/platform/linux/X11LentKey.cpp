/*
 * Decides whether a key code still holds a loan by comparing the keymap's keysyms, level by level,
 * with those recorded for it. Each recorded loan is tried with its lent and its earlier keysyms,
 * and is dropped if the layout itself accounts for them.
 */
#include "platform/linux/X11LentKey.h"

#include <algorithm>

#include <xkbcommon/xkbcommon.h>

namespace platform::linux_x11 {

bool carriesOnlyLoan(xkb_keymap* keymap, std::uint32_t keycode, const LevelKeysyms& keysyms) {
  // A keysym in the third or fourth place means four levels, otherwise two. Each level in use must
  // be filled: {a, A, b, NoSymbol} counts as four levels and is refused, as is an empty entry.
  const xkb_level_index_t levels = keysyms[2] != XKB_KEY_NoSymbol || keysyms[3] != XKB_KEY_NoSymbol ? 4 : 2;
  if (!keymap || std::count(keysyms.begin(), keysyms.begin() + levels, XKB_KEY_NoSymbol) > 0) return false;
  if (!xkb_keycode_is_legal_x11(keycode)) return false;
  if (keycode < xkb_keymap_min_keycode(keymap) || keycode > xkb_keymap_max_keycode(keymap)) return false;
  if (xkb_keymap_num_layouts_for_key(keymap, keycode) != 1 ||
      xkb_keymap_num_levels_for_key(keymap, keycode, 0) != levels) {
    return false;
  }
  for (xkb_level_index_t level = 0; level < levels; ++level) {
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, level, &syms) != 1 || syms[0] != keysyms[level]) {
      return false;
    }
  }
  return true;
}

}  // namespace platform::linux_x11

namespace platform::linux_x11 {

namespace {

// The keysyms of the first four levels of the key's first group.
LevelKeysyms levelKeysyms(xkb_keymap* keymap, xkb_keycode_t keycode) {
  LevelKeysyms keysyms{};
  if (keycode < xkb_keymap_min_keycode(keymap) || keycode > xkb_keymap_max_keycode(keymap)) return keysyms;
  for (xkb_level_index_t level = 0; level < 4 && level < xkb_keymap_num_levels_for_key(keymap, keycode, 0); ++level) {
    const xkb_keysym_t* syms = nullptr;
    // A level with no keysym or several stays NoSymbol (0), the same filler a two-level loan has
    // in its last two places, so whole arrays can be compared.
    if (xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, level, &syms) == 1) keysyms[level] = syms[0];
  }
  return keysyms;
}

}  // namespace

std::vector<std::uint32_t> keycodesToReturn(xkb_keymap* current, xkb_keymap* layout,
                                            const std::set<int>& modifierKeys, int keyOfNoMeaning,
                                            const std::vector<TypingLoan>& loans) {
  std::vector<std::uint32_t> result;
  if (!current) return result;
  for (const TypingLoan& loan : loans) {
    if (modifierKeys.count(static_cast<int>(loan.keycode))) continue;
    // A negative `keyOfNoMeaning` turns into a huge unsigned number here, so no loan gets past
    // this line.
    if (loan.keycode <= static_cast<std::uint32_t>(keyOfNoMeaning)) continue;
    bool ours = false;
    for (const LevelKeysyms& keysyms : {loan.lent, loan.before}) {
      const bool oneKeysym = std::all_of(keysyms.begin() + 1, keysyms.end(), [&](std::uint32_t keysym) {
        return keysym == keysyms[0] || keysym == XKB_KEY_NoSymbol;
      });
      // Without the layout, {a, A} could be an ordinary letter key and is passed over, while {a,
      // a} is still checked.
      if (!layout && !oneKeysym) continue;
      // What the layout itself puts on the key is the user's key.
      if (layout && levelKeysyms(layout, loan.keycode) == keysyms) continue;
      ours = ours || carriesOnlyLoan(current, loan.keycode, keysyms);
    }
    // A key code listed in several loans is returned once.
    if (ours && std::find(result.begin(), result.end(), loan.keycode) == result.end()) result.push_back(loan.keycode);
  }
  return result;
}

}  // namespace platform::linux_x11
