#pragma once
// The keyboard as the user set it up, read from the X server: which keys are
// modifiers under the keymap in use, and how held keys repeat.
#include <set>

#include "platform/linux/KeyRepeatModel.h"

struct _XDisplay;

namespace platform::linux_x11 {

// The keys that change the modifier state. The core modifier map alone misses
// some: AltGr on most European layouts (ISO_Level3_Shift sets Mod5 through its
// XKB action, while the map names a key of no position), and fixed tables of
// positions miss keys an option turns into modifiers (Caps Lock as Ctrl).
// Read again whenever the mapping changes.
struct KeymapModifierKeys {
  // Every X keycode in the core modifier map or whose XKB action, pressed
  // alone, sets, latches or locks a modifier.
  std::set<int> all;
  // Those that lock a modifier (Caps Lock, Num Lock, Shift Lock): the server
  // turns the lock as they are typed.
  std::set<int> locking;
};

KeymapModifierKeys readKeymapModifierKeys(_XDisplay* display);

// The repeat delay, interval and the keys that repeat, of the core keyboard
// (the server applies them to every keyboard attached to it).
KeyRepeatModel::Controls readKeyRepeatControls(_XDisplay* display);

}  // namespace platform::linux_x11
