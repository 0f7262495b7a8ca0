/*
 * Checks the text that macOS key codes give under named xkb keymaps. Keymap and group go straight
 * into the static translate, so no layout object is made here. The first test asks for one key at
 * a time through textOf and compares the exact text. The second hands over the whole key list in
 * one call, asks only that each key has some text, and ends with the inputs that must give a
 * nonzero status.
 */
#include <gtest/gtest.h>

#include "Keymaps.h"
#include "platform/linux/X11KeyboardLayout.h"

using platform::KeyTranslation;
using platform::linux_x11::X11KeyboardLayout;
using testkeymaps::Keymap;
using testkeymaps::keymapNamed;
using testkeymaps::usRuWithOneGroupKeys;

namespace {

// Asks for one key and expects one answer with status 0. These expectations do not stop the test,
// so an empty answer becomes a marker text: front() is then not called on an empty result, and the
// caller's comparison fails visibly.
QString textOf(xkb_keymap* keymap, std::uint32_t group, int macKeyCode) {
  const auto translations = X11KeyboardLayout::translate(keymap, group, {macKeyCode});
  EXPECT_EQ(translations.size(), 1u);
  if (translations.empty()) return QStringLiteral("<none>");
  EXPECT_EQ(translations.front().status, 0) << macKeyCode;
  return translations.front().text;
}

// Letters, digits and punctuation: the keys whose names the layout gives.
const std::vector<int> kLayoutKeys = {0,  11, 8,  2,  14, 3,  5,  4,  34, 38, 40, 37, 46, 45, 31, 35,
                                      12, 15, 1,  17, 32, 9,  13, 7,  16, 6,  29, 18, 19, 20, 21, 23,
                                      22, 26, 28, 25, 50, 24, 27, 30, 33, 39, 41, 42, 43, 44, 47};

}  // namespace

// What a key types, as the names of keys need it: the group the server reports
// brought into range for the keymap and for each key, dead keys by their accent.
TEST(X11KeyboardLayout, KeysOfRealKeymapsInTheActiveGroup) {
  struct Case {
    const char* what;
    Keymap keymap;
    std::uint32_t group;
    int macKeyCode;
    QString text;
  };
  // The group is passed as a server might report it, beyond the keymap's last group too. Group 2
  // of the two-group us,de comes back to group 0, so key 16 is expected as y, the us letter, where
  // German would give z.
  Case cases[] = {
      {"us: a letter", keymapNamed("us"), 0, 0, "a"},
      {"us: the key left of 1", keymapNamed("us"), 0, 50, "`"},
      {"de: the dead ^ left of 1", keymapNamed("de"), 0, 50, "^"},
      {"de: the dead \u00B4 left of Backspace", keymapNamed("de"), 0, 24, "\u00B4"},
      {"de: a letter of its own", keymapNamed("de"), 0, 41, "\u00F6"},
      {"de: Y and Z change places", keymapNamed("de"), 0, 16, "z"},
      {"fr: the dead ^ right of P", keymapNamed("fr"), 0, 33, "^"},
      {"fr: the digit row types signs", keymapNamed("fr"), 0, 18, "&"},
      {"fr: A where us has Q", keymapNamed("fr"), 0, 12, "a"},
      {"us,ru with Russian: a letter", keymapNamed("us,ru"), 1, 0, "\u0444"},
      {"us,ru with Russian: a digit", keymapNamed("us,ru"), 1, 18, "1"},
      {"us,ru with Russian: a one-group key wraps", usRuWithOneGroupKeys(), 1, 18, "1"},
      {"us,ru with Russian: another one-group key", usRuWithOneGroupKeys(), 1, 24, "="},
      {"us,ru with Russian: a two-group key", usRuWithOneGroupKeys(), 1, 0, "\u0444"},
      {"us after us,ru: the stale group 1 wraps to us", keymapNamed("us"), 1, 0, "a"},
      {"us,de: a group beyond the last wraps", keymapNamed("us,de"), 2, 16, "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // ASSERT returns from the test body, so a keymap that is null ends the whole test and is not
    // handed on as a null pointer.
    ASSERT_TRUE(c.keymap) << "the keymap did not compile";
    EXPECT_EQ(textOf(c.keymap.get(), c.group, c.macKeyCode), c.text);
  }
}

// Every letter, digit and punctuation key types something in these layouts,
// so each has a name of the layout; keys no keymap has and codes no keyboard
// sends give no text.
TEST(X11KeyboardLayout, EveryLayoutKeyHasAText) {
  struct Case {
    const char* what;
    Keymap keymap;
    std::uint32_t group;
  };
  Case cases[] = {
      {"us", keymapNamed("us"), 0},
      {"de", keymapNamed("de"), 0},
      {"fr", keymapNamed("fr"), 0},
      {"us,ru with Russian", keymapNamed("us,ru"), 1},
      {"us,ru with Russian, one-group keys", usRuWithOneGroupKeys(), 1},
      {"us with a stale group", keymapNamed("us"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.keymap) << "the keymap did not compile";
    // All 47 keys go in one call and the answers are matched to them by position, so the sizes
    // have to agree before the loop indexes both.
    const auto translations = X11KeyboardLayout::translate(c.keymap.get(), c.group, kLayoutKeys);
    ASSERT_EQ(translations.size(), kLayoutKeys.size());
    for (size_t i = 0; i < kLayoutKeys.size(); ++i) {
      EXPECT_EQ(translations[i].status, 0) << kLayoutKeys[i];
      // Trimming makes a text of nothing but spaces count as no text.
      EXPECT_FALSE(translations[i].text.trimmed().isEmpty()) << "no text for key " << kLayoutKeys[i];
    }
  }
  // The temporary keymap lives until the end of this statement, which covers the call that borrows
  // its pointer.
  const auto none = X11KeyboardLayout::translate(keymapNamed("us").get(), 0, {300});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_NE(none.front().status, 0);
  // Without a keymap there is still one answer for the key asked about, and its status tells the
  // failure.
  const auto noKeymap = X11KeyboardLayout::translate(nullptr, 0, {0});
  ASSERT_EQ(noKeymap.size(), 1u);
  EXPECT_NE(noKeymap.front().status, 0);
}
