#pragma once
// Typing characters as the keyboard layout in use produces them: the key and
// shift level that give the character, with the modifier keys that level
// needs, posted as the app's own (marked) events.
#include <QString>
#include <cstdint>

namespace platform {

class KeyTyper {
 public:
  enum class Result {
    typed,
    // Nothing was typed: the keyboard has no way to type this character.
    noKey,
    postFailed,
  };

  virtual ~KeyTyper() = default;
  // Types one character as itself, never another character in its place.
  virtual Result typeCharacter(const QString& character) = 0;
  // Presses a shortcut: the modifiers of the event flags (Command, Control,
  // Option, Shift) held around the key that types `character` unshifted in the
  // current layout, as applications match shortcuts by the character. Falls
  // back to the key at the macOS virtual key code. False when posting failed.
  virtual bool pressShortcut(const QString& character, std::uint64_t modifierFlags, int fallbackMacKeyCode) = 0;
};

}  // namespace platform
