#pragma once
// Typing characters as the keyboard layout in use produces them: the key and
// shift level that give the character, with the modifier keys that level
// needs, posted as the app's own (marked) events.
#include <QString>
#include <QStringList>
#include <functional>
#include <cstdint>

namespace platform {

class KeyTyper {
 public:
  enum class Result {
    typed,
    // Nothing was typed: the keyboard has no way to type this character.
    noKey,
    postFailed,
    // Nothing was typed yet: the keys typed before must reach the focused
    // application first. Wait for whenReady, then type the character again.
    notYet,
  };

  virtual ~KeyTyper() = default;
  // Types one character as itself, never another character in its place.
  virtual Result typeCharacter(const QString& character) = 0;
  // Presses a shortcut: the modifiers of the event flags (Command, Control,
  // Option, Shift) held around the key that types `character` unshifted in the
  // current layout, as applications match shortcuts by the character. Falls
  // back to the key at the macOS virtual key code. False when posting failed.
  // How many of the characters, from the first, are sure to be typed as
  // themselves in the focused application; the rest would need it to confirm
  // that it has read earlier keys, which it cannot.
  virtual qsizetype typeableLength(const QStringList& characters) { return characters.size(); }
  // The characters about to be typed, in order, so that the typer can
  // prepare for those ahead.
  virtual void willType(const QStringList& characters) { (void)characters; }
  // The text begun by willType has ended, typed whole or not.
  virtual void didType() {}
  // Runs `done` once typing may go on after notYet (true), or when it cannot
  // (false: the application did not confirm in time). Main thread.
  virtual void whenReady(std::function<void(bool ready)> done) { done(true); }
  virtual bool pressShortcut(const QString& character, std::uint64_t modifierFlags, int fallbackMacKeyCode) = 0;
};

}  // namespace platform
