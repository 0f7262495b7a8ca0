#include "platform/linux/XTestKeyEventPoster.h"

#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/X11EventTap.h"

namespace platform::linux_x11 {

bool XTestKeyEventPoster::postKeyEvent(int macKeyCode, bool keyDown, std::uint64_t) {
  // Modifier state travels as separate modifier key events; the flags are not needed here.
  const auto keyboard = m_keyboard ? m_keyboard() : nullptr;
  const auto keycode = keyboard ? keyboard->keyToPost(macKeyCode) : xKeycodeForMacKeyCode(macKeyCode);
  if (!keycode) return false;
  return X11EventTap::postOwnKeys({{*keycode, keyDown}});
}

}  // namespace platform::linux_x11
