#pragma once
// The X server's key codes for the stored key codes: the desktop's native key
// codes (platform/NativeKeyCodes.h), named for the X11 code that uses them.
#include "platform/NativeKeyCodes.h"

namespace platform::linux_x11 {

using platform::evdevCodeForMacKeyCode;
using platform::macKeyCodeForEvdevCode;
inline std::optional<int> xKeycodeForMacKeyCode(int macKeyCode) { return nativeKeyCodeForKeyCode(macKeyCode); }
inline std::optional<int> macKeyCodeForXKeycode(int xKeycode) { return keyCodeForNativeKeyCode(xKeycode); }

}  // namespace platform::linux_x11
