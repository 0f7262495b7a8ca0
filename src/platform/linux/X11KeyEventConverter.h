#pragma once
// Turns the X server's key events into tap events: the one place where X
// keycodes become macOS key codes and the keys held become event flags.
// It follows every key the server reports (held back by the tap or not), so
// the flags and key repeats it gives are those of the whole keyboard.
#include <cstdint>
#include <optional>
#include <set>

#include "platform/EventTap.h"

namespace platform::linux_x11 {

class X11KeyEventConverter {
 public:
  // The tap event for one press or release of an X keycode at a server time
  // (milliseconds). A modifier key gives a flags-changed event whose key code
  // is that physical key's; a press of a key already down is a key repeat.
  // Nothing for keys without a macOS key code (the table has no place for
  // them), and for the release of a key that is not down.
  std::optional<TapEvent> convert(int xKeycode, bool press, unsigned long serverTimeMs);

  // The event flags of the modifier keys down now.
  std::uint64_t flags() const { return m_flags; }
  bool isDown(int macKeyCode) const { return m_down.count(macKeyCode) > 0; }
  void reset();

  // The flag bits a modifier key contributes while down (0 for other keys).
  static std::uint64_t flagsOfModifierKey(int macKeyCode);
  static bool isModifierKey(int macKeyCode);

 private:
  std::set<int> m_down;  // macOS key codes
  std::uint64_t m_flags = 0;
};

}  // namespace platform::linux_x11
