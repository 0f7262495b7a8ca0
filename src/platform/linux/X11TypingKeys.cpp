/*
 * Fills a table from keysym to typing key by walking the key codes and levels of one keymap group,
 * and answers lookups from that table alone. The constructor first finds the keys that hold Shift
 * and level three, since a level needing another modifier cannot be reached. keysymFor turns a
 * character into the keysym that keyFor then looks up. Without a keymap or a state the table stays
 * empty, and keyFor finds nothing.
 */
#include "platform/linux/X11TypingKeys.h"

#include "platform/linux/KeyboardSnapshot.h"

#include <bit>
#include <memory>

#include <xkbcommon/xkbcommon.h>

namespace platform::linux_x11 {

namespace {

struct StateUnref {
  void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

}  // namespace

X11TypingKeys::X11TypingKeys(xkb_keymap* keymap, const KeyboardSnapshot& keyboard, std::uint32_t group) {
  if (!keymap) return;
  std::unique_ptr<xkb_state, StateUnref> state(xkb_state_new(keymap));
  if (!state) return;
  // Only the group, locked: the state brings it into range for each key.
  xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, group);
  const auto layoutOf = [&](xkb_keycode_t key) { return xkb_state_key_get_layout(state.get(), key); };
  const auto firstSymbol = [&](xkb_keycode_t key, xkb_layout_index_t layout, xkb_level_index_t level) {
    const xkb_keysym_t* syms = nullptr;
    // Only a level that gives exactly one keysym counts: an empty level and one that gives several
    // both read as no symbol and are skipped.
    return xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms) == 1 ? syms[0] : XKB_KEY_NoSymbol;
  };

  // The modifiers a level may need, and the keys that set them. The eight
  // real modifiers have the core bits as their masks.
  struct Holdable {
    xkb_mod_mask_t mask;
    xkb_keycode_t key;
  };
  std::vector<Holdable> holdable;
  const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
  const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
  const auto addModifier = [&](unsigned mask) {
    // A modifier that no key sets is left out of the list, so the mask test below drops the levels
    // that need it.
    if (const auto key = keyboard.keyThatSetsMask(mask, group)) holdable.push_back({mask, xkb_keycode_t(*key)});
  };
  constexpr unsigned kShiftMask = 1u << 0;
  addModifier(kShiftMask);
  addModifier(keyboard.levelThreeMask());
  xkb_mod_mask_t holdableMask = 0;
  for (const auto& h : holdable) holdableMask |= h.mask;

  // The fewest modifier keys win: a plain key before a shifted one.
  QHash<xkb_keysym_t, int> cost;
  for (xkb_keycode_t key = first; key <= last; ++key) {
    const xkb_layout_index_t layout = layoutOf(key);
    if (layout == XKB_LAYOUT_INVALID) continue;
    for (xkb_level_index_t level = 0; level < xkb_keymap_num_levels_for_key(keymap, key, layout); ++level) {
      const xkb_keysym_t sym = firstSymbol(key, layout, level);
      if (sym == XKB_KEY_NoSymbol) continue;
      xkb_mod_mask_t masks[16];
      const size_t count = xkb_keymap_key_get_mods_for_level(keymap, key, layout, level, masks, 16);
      for (size_t i = 0; i < count; ++i) {
        // With Shift at 0x01 and level three at 0x80, say, the holdable mask is 0x81: a level
        // reached by 0x81 passes, one that needs 0x02 does not.
        if (masks[i] & ~holdableMask) continue;
        const int bits = std::popcount(masks[i]);
        const auto known = cost.constFind(sym);
        // On a tie the first one found stays, which is the lower key code. A keysym found with
        // mask 0x01 (cost 1) is replaced by a later key that gives it with mask 0 (cost 0).
        if (known != cost.constEnd() && *known <= bits) continue;
        TypingKey choice{key, {}};
        for (const auto& h : holdable) {
          if (masks[i] & h.mask) choice.modifierKeys.push_back(h.key);
        }
        m_keys.insert(sym, choice);
        cost.insert(sym, bits);
      }
    }
  }
}

std::optional<TypingKey> X11TypingKeys::keyFor(std::uint32_t keysym) const {
  const auto it = m_keys.constFind(keysym);
  if (it == m_keys.constEnd()) return std::nullopt;
  return *it;
}

std::uint32_t X11TypingKeys::keysymFor(const QString& character) {
  const auto codePoints = character.toUcs4();
  // Counted in code points, not UTF-16 units: a surrogate pair passes as one, while a letter
  // followed by a combining accent is two and gives no keysym.
  if (codePoints.size() != 1) return XKB_KEY_NoSymbol;
  switch (codePoints.front()) {
    case '\n':
    case '\r': return XKB_KEY_Return;
    case '\t': return XKB_KEY_Tab;
    default: return xkb_utf32_to_keysym(codePoints.front());
  }
}

}  // namespace platform::linux_x11
