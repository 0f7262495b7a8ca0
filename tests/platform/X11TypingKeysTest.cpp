#include <gtest/gtest.h>

#include <algorithm>

#include "Keymaps.h"
#include "platform/linux/KeyboardSnapshot.h"
#include "platform/linux/X11TypingKeys.h"

namespace platform::linux_x11 {
void PrintTo(const TypingKey& key, std::ostream* out) {
  *out << "key " << key.keycode;
  for (const auto modifier : key.modifierKeys) *out << " + " << modifier;
}
}  // namespace platform::linux_x11

using platform::linux_x11::TypingKey;
using platform::linux_x11::X11TypingKeys;
using testkeymaps::Keymap;
using testkeymaps::keymapNamed;

namespace {

// X key codes of the evdev keymaps.
constexpr std::uint32_t kOne = 10, kSix = 15, kTab = 23, kQ = 24, kY = 29, kRightBracket = 35, kReturn = 36,
                        kA = 38, kGrave = 49, kLeftShift = 50, kZ = 52, kSpace = 65,
                        kLevel3 = 92;  // the first key giving ISO_Level3_Shift (AltGr)

std::optional<TypingKey> keyOf(xkb_keymap* keymap, std::uint32_t group, const QString& character) {
  using platform::linux_x11::KeyboardSnapshot;
  const auto keyboard = KeyboardSnapshot::of(keymap, KeyboardSnapshot::modifierMapOf(keymap));
  return X11TypingKeys(keymap, keyboard, group).keyFor(X11TypingKeys::keysymFor(character));
}

}  // namespace

// The key and the level a character is typed with, in the group in use; no
// key where the layout has none at a level Shift and AltGr reach (a dead
// key's accent, a Latin letter on a Cyrillic layout): never the key that
// types it on another layout.
TEST(X11TypingKeys, KeyAndLevelOfACharacterInTheGroupInUse) {
  struct Case {
    const char* what;
    Keymap keymap;
    std::uint32_t group;
    QString character;
    std::optional<TypingKey> key;
  };
  Case cases[] = {
      {"us: a letter", keymapNamed("us"), 0, "a", TypingKey{kA, {}}},
      {"us: a capital", keymapNamed("us"), 0, "A", TypingKey{kA, {kLeftShift}}},
      {"us: the backtick", keymapNamed("us"), 0, "`", TypingKey{kGrave, {}}},
      {"us: the caret", keymapNamed("us"), 0, "^", TypingKey{kSix, {kLeftShift}}},
      {"us: a line break", keymapNamed("us"), 0, "\n", TypingKey{kReturn, {}}},
      {"us: a tab", keymapNamed("us"), 0, "\t", TypingKey{kTab, {}}},
      {"us: a space", keymapNamed("us"), 0, " ", TypingKey{kSpace, {}}},
      {"de: Z where us has Y", keymapNamed("de"), 0, "z", TypingKey{kY, {}}},
      {"de: Y where us has Z", keymapNamed("de"), 0, "y", TypingKey{kZ, {}}},
      {"de: @ with AltGr", keymapNamed("de"), 0, "@", TypingKey{kQ, {kLevel3}}},
      {"de: ~ with AltGr", keymapNamed("de"), 0, "~", TypingKey{kRightBracket, {kLevel3}}},
      {"de: the backtick is only a dead key", keymapNamed("de"), 0, "`", std::nullopt},
      {"de: the caret is only a dead key", keymapNamed("de"), 0, "^", std::nullopt},
      {"ru: no Latin letter", keymapNamed("ru"), 0, "a", std::nullopt},
      {"ru: its own letter", keymapNamed("ru"), 0, QString::fromUtf8("\u0444"), TypingKey{kA, {}}},
      {"us,ru with Russian: no Latin letter", keymapNamed("us,ru"), 1, "a", std::nullopt},
      {"us,ru with English: the letter", keymapNamed("us,ru"), 0, "a", TypingKey{kA, {}}},
      {"us,ru with Russian: a one-group key wraps", testkeymaps::usRuWithOneGroupKeys(), 1, "1", TypingKey{kOne, {}}},
      {"us after us,ru: the stale group wraps to us", keymapNamed("us"), 1, "a", TypingKey{kA, {}}},
      {"fr: the digit row needs Shift", keymapNamed("fr"), 0, "1", TypingKey{kOne, {kLeftShift}}},
      {"not one code point", keymapNamed("us"), 0, QString::fromUtf8("e\u0301"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.keymap) << "the keymap did not compile";
    EXPECT_EQ(keyOf(c.keymap.get(), c.group, c.character), c.key);
  }
}

// The key codes the keyboard model lends to a character without a key: there
// are plenty, and none of them is a key that types anything in any group.
TEST(X11TypingKeys, BorrowableKeyCodesTypeNothing) {
  using platform::linux_x11::KeyboardSnapshot;
  for (const char* layouts : {"us", "de", "ru", "us,ru"}) {
    SCOPED_TRACE(layouts);
    const Keymap keymap = keymapNamed(layouts);
    ASSERT_TRUE(keymap);
    const auto keyboard = KeyboardSnapshot::of(keymap.get(), KeyboardSnapshot::modifierMapOf(keymap.get()));
    const auto& spare = keyboard.borrowableKeycodes();
    // A handful, which typing lends again and again.
    EXPECT_GE(spare.size(), 8u);
    for (std::uint32_t group : {0u, 1u}) {
      const X11TypingKeys keys(keymap.get(), keyboard, group);
      for (char32_t c = 0x20; c < 0x7f; ++c) {
        if (const auto key = keys.keyFor(X11TypingKeys::keysymFor(QString::fromUcs4(&c, 1)))) {
          EXPECT_EQ(std::count(spare.begin(), spare.end(), key->keycode), 0) << "U+" << std::hex << unsigned(c);
        }
      }
    }
  }
}
