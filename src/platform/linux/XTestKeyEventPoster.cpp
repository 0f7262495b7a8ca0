#include "platform/linux/XTestKeyEventPoster.h"

#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/X11KeyEventConverter.h"

#include <utility>

namespace platform::linux_x11 {

bool XTestKeyEventPoster::postKeyEvent(int macKeyCode, bool keyDown, std::uint64_t) {
  // Modifier state travels as separate modifier key events; the flags are not needed here.
  const auto keyboard = m_keyboard ? m_keyboard() : nullptr;
  const auto keycode = keyboard ? keyboard->keyToPost(macKeyCode) : xKeycodeForMacKeyCode(macKeyCode);
  if (!keycode) return false;
  if (keyDown && X11KeyEventConverter::flagsOfModifierKey(macKeyCode)) {
    m_modifiersDown.push_back({*keycode, true});
    return true;
  }
  std::vector<OwnKeyPoster::OwnKey> run = std::exchange(m_modifiersDown, {});
  run.push_back({*keycode, keyDown});
  return m_keys.postOwnKeys(run, std::nullopt);
}

}  // namespace platform::linux_x11
