/*
 * Keeps one table of the keys held, m_down, and derives every tap event from it. The first press
 * of a key looks up its code, flag bits and kind, in the keyboard snapshot or else the fixed
 * table, and records them; repeats and the release read that record instead of looking again.
 * convert() then rebuilds m_flags from the table, so the queries answer as of the last event
 * converted, and presses and releases must be passed in the order they happened.
 */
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
  // Code 57 has no bits in flagsOfModifierKey, so the flag test alone would take it for a typing
  // key.
  return macKeyCode == 57 || flagsOfModifierKey(macKeyCode) != 0;  // Caps Lock changes flags too
}

std::optional<int> X11KeyEventConverter::keyCodeOf(int xKeycode, unsigned group) const {
  return m_keyboard ? m_keyboard->engineKeyCode(xKeycode, group) : macKeyCodeForXKeycode(xKeycode);
}

bool X11KeyEventConverter::changesFlags(int xKeycode) const {
  const auto held = m_down.find(xKeycode);
  return held != m_down.end() ? held->second.changesFlags : changesFlags(xKeycode, 0);
}

bool X11KeyEventConverter::changesFlags(int xKeycode, unsigned group) const {
  if (m_keyboard) return m_keyboard->changesFlags(xKeycode, group);
  const auto keyCode = macKeyCodeForXKeycode(xKeycode);
  return keyCode && isModifierKey(*keyCode);
}

std::uint64_t X11KeyEventConverter::flagsWhileDown(int xKeycode, int keyCode, unsigned group) const {
  return m_keyboard ? m_keyboard->flagsWhileDown(xKeycode, group) : flagsOfModifierKey(keyCode);
}

bool X11KeyEventConverter::isDown(int keyCode) const {
  // The table is keyed by X keycode, hence the search by value; if two held keys share a code, it
  // stays down until both are up.
  for (const auto& [xKeycode, down] : m_down) {
    if (down.keyCode == keyCode) return true;
  }
  return false;
}

std::optional<int> X11KeyEventConverter::keyCodeOfDown(int xKeycode) const {
  const auto held = m_down.find(xKeycode);
  return held == m_down.end() ? std::nullopt : std::optional(held->second.keyCode);
}

void X11KeyEventConverter::reset() {
  // A key still held across a reset counts as new: its next press is no repeat, and its release
  // alone gives no event.
  m_down.clear();
  m_flags = 0;
}

std::optional<TapEvent> X11KeyEventConverter::convert(int xKeycode, bool press, unsigned long serverTimeMs,
                                                      unsigned group) {
  bool repeat = false;
  int keyCode = 0;
  bool modifierOrLock = false;
  if (press) {
    // A repeat goes by what its first press went by, whatever changed since.
    const auto held = m_down.find(xKeycode);
    repeat = held != m_down.end();
    if (repeat) {
      keyCode = held->second.keyCode;
      modifierOrLock = held->second.changesFlags;
    } else {
      const auto code = keyCodeOf(xKeycode, group);
      // Leaves before anything is recorded, so the release of such a key gives no event either.
      if (!code) return std::nullopt;
      keyCode = *code;
      modifierOrLock = changesFlags(xKeycode, group);
      m_down[xKeycode] = {keyCode, flagsWhileDown(xKeycode, keyCode, group), modifierOrLock};
    }
  } else {
    const auto held = m_down.find(xKeycode);
    // The server reports the release of a key that is not down (XTest
    // clients send such releases); nothing changed.
    if (held == m_down.end()) return std::nullopt;
    keyCode = held->second.keyCode;
    modifierOrLock = held->second.changesFlags;
    m_down.erase(held);
  }
  // Recomputed from the keys down, so that releasing one of a pair keeps the
  // side-independent bit while the other side is held.
  m_flags = 0;
  // With 56 and 60 both down, releasing 60 leaves kEventFlagShift | kEventFlagLeftShift from 56.
  for (const auto& [code, down] : m_down) m_flags |= down.flags;

  TapEvent event;
  event.keyCode = keyCode;
  event.nativeKeyCode = xKeycode;
  event.flags = m_flags;
  // Widened before multiplying: 5000 ms is 5,000,000,000 ns, too much for 32 bits.
  event.timestampNs = static_cast<std::uint64_t>(serverTimeMs) * 1'000'000u;
  if (modifierOrLock) {
    // Press and release look alike here; only the flags tell them apart, and a repeat is not
    // marked.
    event.type = kTapFlagsChanged;
  } else {
    event.type = press ? kTapKeyDown : kTapKeyUp;
    event.isAutoRepeat = repeat;
  }
  return event;
}

}  // namespace platform::linux_x11
