#pragma once
// What a loan of a spare key code leaves in an XKB keymap: the lent keysyms on
// the two or four levels of one group (the first one again where the text
// needs fewer), and nothing else; and which key codes listed as lent by a process that ended may be
// emptied again. A letter key of the layout looks like a loan of two keysyms,
// so a key code that carries what the layout itself puts there is never
// taken for a loan.
#include <cstdint>
#include <set>
#include <vector>

#include "platform/linux/TypingLoansFile.h"

struct xkb_keymap;

namespace platform::linux_x11 {

bool carriesOnlyLoan(xkb_keymap* keymap, std::uint32_t keycode, const LevelKeysyms& keysyms);

// The key codes of `loans` to empty in `current`: those that carry exactly
// what the loan left, or what the key code carried before it (a process
// killed between its file and the keymap), unless `layout` (the keymap the
// layout's names compile to) puts just that on the key; no key code below
// the lowest one `current` leaves empty (the key of no meaning, never lent),
// and no modifier key.
// Without `layout`, only a loan of one keysym on both levels is told apart
// from a key of the layout.
std::vector<std::uint32_t> keycodesToReturn(xkb_keymap* current, xkb_keymap* layout,
                                            const std::set<int>& modifierKeys, int keyOfNoMeaning,
                                            const std::vector<TypingLoan>& loans);

}  // namespace platform::linux_x11
