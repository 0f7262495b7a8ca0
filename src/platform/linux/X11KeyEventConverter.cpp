#include "platform/linux/X11KeyEventConverter.h"

#include "platform/linux/MacKeyCodes.h"

namespace platform::linux_x11 {

std::uint64_t X11KeyEventConverter::flagsOfModifierKey(int macKeyCode) {
  // Command = Ctrl, Control = Super, Option = Alt (the design's mapping).
  switch (macKeyCode) {
    case 55: return kEventFlagCommand | kEventFlagLeftCommand;
    case 54: return kEventFlagCommand | kEventFlagRightCommand;
    case 56: return kEventFlagShift | kEventFlagLeftShift;
    case 60: return kEventFlagShift | kEventFlagRightShift;
    case 58: return kEventFlagOption | kEventFlagLeftOption;
    case 61: return kEventFlagOption | kEventFlagRightOption;
    case 59: return kEventFlagControl | kEventFlagLeftControl;
    case 62: return kEventFlagControl | kEventFlagRightControl;
    case 63: return kEventFlagFunction;
    default: return 0;
  }
}

bool X11KeyEventConverter::isModifierKey(int macKeyCode) {
  return macKeyCode == 57 || flagsOfModifierKey(macKeyCode) != 0;  // Caps Lock changes flags too
}

void X11KeyEventConverter::reset() {
  m_down.clear();
  m_flags = 0;
}

std::optional<TapEvent> X11KeyEventConverter::convert(int xKeycode, bool press, unsigned long serverTimeMs) {
  const auto mac = macKeyCodeForXKeycode(xKeycode);
  if (!mac) return std::nullopt;
  bool repeat = false;
  if (press) {
    repeat = !m_down.insert(*mac).second;
  } else if (m_down.erase(*mac) == 0) {
    // The server reports the release of a key that is not down (XTest
    // clients send such releases); nothing changed.
    return std::nullopt;
  }
  // Recomputed from the keys down, so that releasing one of a pair keeps the
  // side-independent bit while the other side is held.
  m_flags = 0;
  for (int code : m_down) m_flags |= flagsOfModifierKey(code);

  TapEvent event;
  event.keyCode = *mac;
  event.flags = m_flags;
  event.timestampNs = static_cast<std::uint64_t>(serverTimeMs) * 1'000'000u;
  if (isModifierKey(*mac)) {
    event.type = kTapFlagsChanged;
  } else {
    event.type = press ? kTapKeyDown : kTapKeyUp;
    event.isAutoRepeat = repeat;
  }
  return event;
}

}  // namespace platform::linux_x11
