#pragma once
// The keyboard as it is right now: held modifiers as event flags, and whether
// a key (mac key code) is down, asked of the X server when there is one.
#include <cstdint>

namespace ui {

std::uint64_t currentModifierEventFlags();
bool isMacKeyDown(int macKeyCode);

}  // namespace ui
