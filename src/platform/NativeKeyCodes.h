#pragma once
// Configuration files name keys by macOS virtual key code. On Linux we
// translate through one fixed table of physical key positions (US ANSI as
// reference): stored key code <-> Linux evdev code. The desktop's native key
// codes (X11 and XKB key codes, QKeyEvent::nativeScanCode) are evdev + 8.
#include <optional>

namespace platform {

std::optional<int> evdevCodeForMacKeyCode(int macKeyCode);
std::optional<int> macKeyCodeForEvdevCode(int evdevCode);

// The stored key code of a native key code and back; none outside the table.
std::optional<int> nativeKeyCodeForKeyCode(int keyCode);
std::optional<int> keyCodeForNativeKeyCode(int nativeKeyCode);

}  // namespace platform
