#pragma once
// Gives several key codes new keysyms in one XKB request: every client
// (the window manager re-reads its key bindings each time) hears of one
// keymap change however many key codes it rewrites. The key codes between
// them keep exactly what they carry: the request sends them back as read,
// inside a server grab.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

typedef struct xcb_connection_t xcb_connection_t;

namespace platform::linux_x11 {

struct KeyLevels {
  // The keysyms of one group's levels; none: the key code carries nothing.
  std::vector<std::uint32_t> keysyms;
  std::uint8_t keyType = 0;  // index of the key type with that many levels
};

// False when the server refused it (nothing changed then).
bool rewriteKeySyms(xcb_connection_t* connection, std::uint16_t device,
                    const std::map<std::uint32_t, KeyLevels>& keys);

// The index of the keymap's key type of that name ("TWO_LEVEL", "FOUR_LEVEL").
std::optional<std::uint8_t> keyTypeIndex(xcb_connection_t* connection, std::uint16_t device, const char* name);

}  // namespace platform::linux_x11
