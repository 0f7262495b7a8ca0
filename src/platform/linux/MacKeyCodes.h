#pragma once
// Configuration files name keys by macOS virtual key code. On X11 we translate
// through one fixed table of physical key positions (US ANSI as reference):
// mac key code <-> Linux evdev code (X11 keycode = evdev + 8).
#include <optional>

namespace platform::linux_x11 {

std::optional<int> evdevCodeForMacKeyCode(int macKeyCode);
std::optional<int> macKeyCodeForEvdevCode(int evdevCode);
inline std::optional<int> xKeycodeForMacKeyCode(int macKeyCode) {
  auto evdev = evdevCodeForMacKeyCode(macKeyCode);
  return evdev ? std::optional<int>(*evdev + 8) : std::nullopt;
}
inline std::optional<int> macKeyCodeForXKeycode(int xKeycode) { return macKeyCodeForEvdevCode(xKeycode - 8); }

}  // namespace platform::linux_x11
