#pragma once
// Turns the X server's key events into tap events: the one place where X
// keycodes become the key codes and flags the engine decides by.
// It follows every key the server reports (held back by the tap or not), so
// the flags and key repeats it gives are those of the whole keyboard.
//
// What a key is comes from the keymap in use (KeyboardSnapshot), in the
// layout group in effect as it goes down: a key that sets Ctrl is Ctrl
// wherever it sits, the key that types Escape is Escape, a key that locks a
// modifier is a lock. Other keys go by their position in the fixed table, as
// bindings store them. A key keeps what it went down as until its release.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/EventTap.h"
#include "platform/linux/KeyboardSnapshot.h"

namespace platform::linux_x11 {

class X11KeyEventConverter {
 public:
  // The keyboard keys are read under from now on. Until one is set, keys go
  // by their positions alone (Caps Lock's key is a lock, Alt's is Alt).
  void setKeyboard(std::shared_ptr<const KeyboardSnapshot> keyboard) { m_keyboard = std::move(keyboard); }

  // The tap event for one press or release of an X keycode at a server time
  // (milliseconds), in the keyboard group in effect then (the server's
  // effective group, from 0). A modifier or lock key gives a flags-changed event whose
  // key code is that of the modifier it holds (of Caps Lock for a lock); a
  // press of a key already down is a key repeat. The event carries the X
  // keycode as its native key code. Nothing for keys the engine has no code
  // for, and for the release of a key that is not down.
  std::optional<TapEvent> convert(int xKeycode, bool press, unsigned long serverTimeMs, unsigned group = 0);

  // The event flags of the modifier keys down now.
  std::uint64_t flags() const { return m_flags; }
  // Whether a key the engine knows by this code is down.
  bool isDown(int keyCode) const;
  bool isXKeyDown(int xKeycode) const { return m_down.count(xKeycode) > 0; }
  // The key code a key that is down went by; none when it is up.
  std::optional<int> keyCodeOfDown(int xKeycode) const;
  // Whether the key changes the flags (a modifier or a lock) rather than
  // typing: as it went down when it is down, else in the first group.
  bool changesFlags(int xKeycode) const;
  void reset();

  // The flag bits a modifier key contributes while down (0 for other keys),
  // by the key code the engine knows it by.
  static std::uint64_t flagsOfModifierKey(int macKeyCode);
  static bool isModifierKey(int macKeyCode);

 private:
  std::optional<int> keyCodeOf(int xKeycode, unsigned group) const;
  bool changesFlags(int xKeycode, unsigned group) const;
  std::uint64_t flagsWhileDown(int xKeycode, int keyCode, unsigned group) const;

  struct Down {
    int keyCode;
    std::uint64_t flags;
    bool changesFlags;
  };
  std::shared_ptr<const KeyboardSnapshot> m_keyboard;
  std::map<int, Down> m_down;  // by X keycode, as each went down
  std::uint64_t m_flags = 0;
};

}  // namespace platform::linux_x11
