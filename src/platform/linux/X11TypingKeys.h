#pragma once
// Which key types a character in one group of an XKB keymap, as a typing tool
// needs it: the key and the modifier keys held for the level that gives the
// character (Shift and AltGr, the levels a layout reaches for text). A
// character no such level gives (a dead key's accent, a Latin letter on a
// Cyrillic layout) has no key here; the typer then lends it a key code the
// keyboard model names free to borrow.
#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

struct xkb_keymap;

namespace platform::linux_x11 {

class KeyboardSnapshot;

struct TypingKey {
  std::uint32_t keycode = 0;                 // X key code
  std::vector<std::uint32_t> modifierKeys;   // held around it, in order
  bool operator==(const TypingKey&) const = default;
};

class X11TypingKeys {
 public:
  X11TypingKeys() = default;
  // The keys of `group` (brought into the keymap's range as XKB does), with
  // Shift and level three held by the keys `keyboard` (the same keymap's)
  // names for them.
  X11TypingKeys(xkb_keymap* keymap, const KeyboardSnapshot& keyboard, std::uint32_t group);

  std::optional<TypingKey> keyFor(std::uint32_t keysym) const;
  // The keysym a character is typed as; 0 when it is not one code point.
  static std::uint32_t keysymFor(const QString& character);

 private:
  QHash<std::uint32_t, TypingKey> m_keys;
};

}  // namespace platform::linux_x11
