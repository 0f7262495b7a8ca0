#pragma once
// The modifiers held right now, as event flags.
#include <cstdint>

namespace ui {

std::uint64_t currentModifierEventFlags();

}  // namespace ui
