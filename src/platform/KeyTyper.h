#pragma once
// Typing characters as the keyboard layout in use produces them: the key and
// shift level that give the character, with the modifier keys that level
// needs, posted as the app's own (marked) events.
#include <QString>
#include <cstdint>

namespace platform {

class KeyTyper {
 public:
  virtual ~KeyTyper() = default;
  // Types one character. When the current layout has no key for it, posts the
  // fallback key (macOS virtual key code and event flags, US positions)
  // instead. False when posting failed.
  virtual bool typeCharacter(const QString& character, int fallbackMacKeyCode, std::uint64_t fallbackFlags) = 0;
  // Presses a shortcut: the modifiers of the event flags (Command, Control,
  // Option, Shift) held around the key that types `character` unshifted in the
  // current layout, as applications match shortcuts by the character. Falls
  // back to the key at the macOS virtual key code. False when posting failed.
  virtual bool pressShortcut(const QString& character, std::uint64_t modifierFlags, int fallbackMacKeyCode) = 0;
};

}  // namespace platform
