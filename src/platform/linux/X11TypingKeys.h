#pragma once
// Which key types a character in one group of an XKB keymap, as a typing tool
// needs it: the key and the modifier keys held for the level that gives the
// character (Shift and AltGr, the levels a layout reaches for text). A
// character no such level gives (a dead key's accent, a Latin letter on a
// Cyrillic layout) has no key here; the typer then lends it a spare key code,
// one the keymap leaves without symbols.
#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/linux/KeyboardSnapshot.h"

struct xkb_keymap;

namespace platform::linux_x11 {

struct TypingKey {
  std::uint32_t keycode = 0;                 // X key code
  std::vector<std::uint32_t> modifierKeys;   // held around it, in order
  bool operator==(const TypingKey&) const = default;
};

class X11TypingKeys {
 public:
  X11TypingKeys() = default;
  // The keys of `group` (brought into the keymap's range as XKB does), and
  // the spare key codes of the keyboard `modifierMap` completes (the
  // server's core modifier map; without it, the one the keymap implies).
  X11TypingKeys(xkb_keymap* keymap, std::uint32_t group);
  X11TypingKeys(xkb_keymap* keymap, std::uint32_t group, const KeyboardSnapshot::ModifierMap& modifierMap);

  std::optional<TypingKey> keyFor(std::uint32_t keysym) const;
  // Key codes with no symbol in any group, lowest first: the key of no
  // meaning (the tap's, never lent), then the codes free to borrow (see
  // KeyboardSnapshot), so that all but the first may be lent.
  const std::vector<std::uint32_t>& spareKeycodes() const { return m_spare; }

  // The keysym a character is typed as; 0 when it is not one code point.
  static std::uint32_t keysymFor(const QString& character);

 private:
  QHash<std::uint32_t, TypingKey> m_keys;
  std::vector<std::uint32_t> m_spare;
};

}  // namespace platform::linux_x11
