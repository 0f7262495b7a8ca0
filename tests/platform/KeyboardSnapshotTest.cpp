// What the keyboard is under a keymap: the keys the engine takes for Ctrl,
// Shift, Alt, Super, Escape and the locks, and the key codes free to borrow.
#include <gtest/gtest.h>

#include <algorithm>

#include "Keymaps.h"
#include "platform/KeyEventPoster.h"
#include "platform/linux/KeyboardSnapshot.h"

using namespace platform;
using platform::linux_x11::KeyboardSnapshot;
using testkeymaps::Keymap;
using testkeymaps::keymapNamed;

namespace {

// X key codes of the evdev keymaps.
constexpr int kEscapeKey = 9, kLeftCtrl = 37, kA = 38, kLeftShift = 50, kLeftAlt = 64, kCapsKey = 66, kRightAlt = 108,
              kLeftWin = 133, kRightWin = 134;

KeyboardSnapshot snapshotOf(const Keymap& keymap) {
  return KeyboardSnapshot::of(keymap.get(), KeyboardSnapshot::modifierMapOf(keymap.get()));
}

}  // namespace

// Each key goes by what the keymap makes it: the stored key code of the
// modifier it holds (Command = Ctrl, Control = Super, Option = Alt), of
// Escape when it types Escape, of Caps Lock when it locks a modifier; other
// keys by position. AltGr holds no modifier the engine knows.
TEST(KeyboardSnapshot, KeysGoByWhatTheKeymapMakesThem) {
  struct Row {
    int xKeycode;
    std::optional<int> keyCode;
    bool changesFlags;
    std::uint64_t flags;
  };
  const std::uint64_t leftCtrl = kEventFlagCommand | kEventFlagLeftCommand;
  const std::uint64_t leftAlt = kEventFlagOption | kEventFlagLeftOption, rightAlt = kEventFlagOption | kEventFlagRightOption;
  const std::uint64_t leftSuper = kEventFlagControl | kEventFlagLeftControl;
  const std::uint64_t rightSuper = kEventFlagControl | kEventFlagRightControl;
  const struct Case {
    const char* layout;
    const char* options;
    std::vector<Row> rows;
  } cases[] = {
      {"us",
       "",
       {{kCapsKey, 57, true, 0},
        {kLeftCtrl, 55, true, leftCtrl},
        {kLeftShift, 56, true, kEventFlagShift | kEventFlagLeftShift},
        {kLeftAlt, 58, true, leftAlt},
        {kRightAlt, 61, true, rightAlt},
        {kLeftWin, 59, true, leftSuper},
        {kEscapeKey, 53, false, 0},
        {kA, 0, false, 0}}},
      {"de", "", {{kRightAlt, 63, true, kEventFlagFunction}, {kLeftAlt, 58, true, leftAlt}, {kCapsKey, 57, true, 0}}},
      {"no", "", {{kRightAlt, 63, true, kEventFlagFunction}}},
      {"ru", "", {{kCapsKey, 57, true, 0}, {kLeftAlt, 58, true, leftAlt}, {kA, 0, false, 0}}},
      {"us", "ctrl:nocaps", {{kCapsKey, 55, true, leftCtrl}, {kLeftCtrl, 55, true, leftCtrl}}},
      {"us",
       "altwin:swap_alt_win",
       {{kLeftAlt, 59, true, leftSuper},
        {kRightAlt, 62, true, rightSuper},
        {kLeftWin, 58, true, leftAlt},
        {kRightWin, 61, true, rightAlt}}},
      {"us", "caps:swapescape", {{kCapsKey, 53, false, 0}, {kEscapeKey, 57, true, 0}}},
      {"us", "caps:shiftlock", {{kCapsKey, 57, true, 0}, {kLeftShift, 56, true, kEventFlagShift | kEventFlagLeftShift}}},
      // Caps Lock typing BackSpace is neither a lock nor a modifier.
      {"us", "caps:backspace", {{kCapsKey, 51, false, 0}}},
      // Switching the layout acts as the key goes down, as a lock does.
      {"us,ru", "grp:caps_toggle", {{kCapsKey, 57, true, 0}, {kA, 0, false, 0}}},
  };
  for (const Case& c : cases) {
    const Keymap keymap = keymapNamed(c.layout, "", c.options);
    ASSERT_TRUE(keymap) << c.layout << " " << c.options;
    const KeyboardSnapshot keyboard = snapshotOf(keymap);
    for (const Row& row : c.rows) {
      SCOPED_TRACE(testing::Message() << c.layout << " " << c.options << ", key " << row.xKeycode);
      EXPECT_EQ(keyboard.engineKeyCode(row.xKeycode), row.keyCode);
      EXPECT_EQ(keyboard.changesFlags(row.xKeycode), row.changesFlags);
      EXPECT_EQ(keyboard.flagsWhileDown(row.xKeycode), row.flags);
    }
  }
}

// A key's role is the one it has in the group in effect when it is pressed:
// key 108 is Alt in us and AltGr (no modifier the engine knows) in de. A
// group beyond the keymap's wraps, as the server wraps it; a key with fewer
// groups than the keymap keeps its own.
TEST(KeyboardSnapshot, KeysGoByTheGroupInEffect) {
  struct Row {
    int xKeycode;
    unsigned group;
    std::optional<int> keyCode;
    std::uint64_t flags;
  };
  const std::uint64_t leftAlt = kEventFlagOption | kEventFlagLeftOption, rightAlt = kEventFlagOption | kEventFlagRightOption;
  const std::uint64_t leftCtrl = kEventFlagCommand | kEventFlagLeftCommand;
  const struct Case {
    const char* layouts;
    const char* options;
    std::vector<Row> rows;
  } cases[] = {
      {"us,de",
       "",
       {{kRightAlt, 0, 61, rightAlt},
        {kRightAlt, 1, 63, kEventFlagFunction},
        {kRightAlt, 2, 61, rightAlt},
        {kLeftAlt, 1, 58, leftAlt},
        {kA, 1, 0, 0}}},
      // de gives the key one group (AltGr), us none: AltGr in both.
      {"de,us", "", {{kRightAlt, 0, 63, kEventFlagFunction}, {kRightAlt, 1, 63, kEventFlagFunction}}},
      {"us,ru", "ctrl:swapcaps", {{kCapsKey, 1, 55, leftCtrl}, {kLeftCtrl, 1, 57, 0}}},
  };
  for (const Case& c : cases) {
    const Keymap keymap = keymapNamed(c.layouts, "", c.options);
    ASSERT_TRUE(keymap) << c.layouts;
    const KeyboardSnapshot keyboard = snapshotOf(keymap);
    EXPECT_EQ(keyboard.groupCount(), 2u);
    for (const Row& row : c.rows) {
      SCOPED_TRACE(testing::Message() << c.layouts << " " << c.options << ", key " << row.xKeycode << " in group "
                                      << row.group);
      EXPECT_EQ(keyboard.engineKeyCode(row.xKeycode, row.group), row.keyCode);
      EXPECT_EQ(keyboard.flagsWhileDown(row.xKeycode, row.group), row.flags);
    }
  }
  const KeyboardSnapshot oneGroupKeys = snapshotOf(testkeymaps::usRuWithOneGroupKeys());
  EXPECT_EQ(oneGroupKeys.key(10, 1).symbol, std::uint32_t(XKB_KEY_1));  // the 1 key: one group for both
  EXPECT_EQ(oneGroupKeys.key(24, 1).symbol, std::uint32_t(XKB_KEY_Cyrillic_shorti));
}

// The key posted for a modifier sets it under the keymap in use, whatever
// sits at that modifier's usual place, in every group; the left-hand one.
TEST(KeyboardSnapshot, KeyThatSetsEachModifier) {
  using M = KeyboardSnapshot::Modifier;
  const struct Case {
    const char* layouts;
    const char* options;
    std::optional<int> ctrl, shift, alt, super;
  } cases[] = {
      {"us", "", kLeftCtrl, kLeftShift, kLeftAlt, kLeftWin},
      {"us", "ctrl:swapcaps", kCapsKey, kLeftShift, kLeftAlt, kLeftWin},
      {"us", "ctrl:swap_lalt_lctl", kLeftAlt, kLeftShift, kLeftCtrl, kLeftWin},
      {"us", "altwin:swap_alt_win", kLeftCtrl, kLeftShift, kLeftWin, kLeftAlt},
      {"us,de", "", kLeftCtrl, kLeftShift, kLeftAlt, kLeftWin},
      {"de", "", kLeftCtrl, kLeftShift, kLeftAlt, kLeftWin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layouts << " " << c.options);
    const Keymap keymap = keymapNamed(c.layouts, "", c.options);
    ASSERT_TRUE(keymap);
    const KeyboardSnapshot keyboard = snapshotOf(keymap);
    EXPECT_EQ(keyboard.keyThatSets(M::ctrl), c.ctrl);
    EXPECT_EQ(keyboard.keyThatSets(M::shift), c.shift);
    EXPECT_EQ(keyboard.keyThatSets(M::alt), c.alt);
    EXPECT_EQ(keyboard.keyThatSets(M::super), c.super);
  }
  EXPECT_EQ(KeyboardSnapshot::of(nullptr, {}).keyThatSets(M::ctrl), std::nullopt);

  // Shift and level three, by the bits they set in one group, for typing.
  const Keymap twoLayouts = keymapNamed("us,de", "", "");
  ASSERT_TRUE(twoLayouts);
  const KeyboardSnapshot keyboard = snapshotOf(twoLayouts);
  constexpr int kLevelThreeKey = 92;  // the first key giving ISO_Level3_Shift
  ASSERT_NE(keyboard.levelThreeMask(), 0u);
  EXPECT_EQ(keyboard.keyThatSetsMask(0x1, 1), kLeftShift);
  EXPECT_EQ(keyboard.keyThatSetsMask(keyboard.levelThreeMask(), 1), kLevelThreeKey);
  EXPECT_EQ(keyboard.keyThatSetsMask(0, 1), std::nullopt);
}

// The masks, the lock keys and the Alt and Super keys follow the keys that
// set them, whichever row of the modifier map that is.
TEST(KeyboardSnapshot, MasksLocksAndLoneTapKeys) {
  const struct Case {
    const char* layout;
    const char* options;
    std::set<int> locks;
    unsigned lockable;
    std::set<int> loneTap;
  } cases[] = {
      {"us", "", {kCapsKey, 77}, 0x2 | 0x10, {kLeftAlt, kRightAlt, kLeftWin, kRightWin}},
      {"de", "", {kCapsKey, 77}, 0x2 | 0x10, {kLeftAlt, kLeftWin, kRightWin}},
      {"us", "ctrl:nocaps", {77}, 0x10, {kLeftAlt, kRightAlt, kLeftWin, kRightWin}},
      {"us", "caps:swapescape", {kEscapeKey, 77}, 0x2 | 0x10, {kLeftAlt, kRightAlt, kLeftWin, kRightWin}},
      {"us", "caps:shiftlock", {kCapsKey, 77}, 0x1 | 0x10, {kLeftAlt, kRightAlt, kLeftWin, kRightWin}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layout << " " << c.options);
    const Keymap keymap = keymapNamed(c.layout, "", c.options);
    ASSERT_TRUE(keymap);
    const KeyboardSnapshot keyboard = snapshotOf(keymap);
    EXPECT_EQ(keyboard.lockKeycodes(), c.locks);
    EXPECT_EQ(keyboard.lockableMask(), c.lockable);
    EXPECT_EQ(keyboard.loneTapKeycodes(), c.loneTap);
    EXPECT_EQ(keyboard.altMask(), 0x8u);    // Mod1
    EXPECT_EQ(keyboard.superMask(), 0x40u);  // Mod4
    EXPECT_EQ(keyboard.numLockMask(), 0x10u);
    for (int key : c.locks) EXPECT_TRUE(keyboard.modifierKeycodes().count(key));
  }
  const Keymap de = keymapNamed("de");
  EXPECT_EQ(snapshotOf(de).levelThreeMask(), 0x80u);  // Mod5
}

// The key of no meaning is the lowest code with no symbol and no modifier;
// the codes free to borrow are the others, never one the modifier map names
// (xmodmap can add a key with no symbol to a row).
TEST(KeyboardSnapshot, KeyOfNoMeaningAndBorrowableCodes) {
  for (const char* layouts : {"us", "de", "ru", "us,ru"}) {
    SCOPED_TRACE(layouts);
    const Keymap keymap = keymapNamed(layouts);
    ASSERT_TRUE(keymap);
    KeyboardSnapshot::ModifierMap map = KeyboardSnapshot::modifierMapOf(keymap.get());
    const KeyboardSnapshot keyboard = KeyboardSnapshot::of(keymap.get(), map);
    const int keyOfNoMeaning = keyboard.keyOfNoMeaning();
    ASSERT_GT(keyOfNoMeaning, 0);
    EXPECT_FALSE(keyboard.key(keyOfNoMeaning).hasSymbols);
    const auto& borrowable = keyboard.borrowableKeycodes();
    EXPECT_GE(borrowable.size(), 8u);
    EXPECT_LE(borrowable.back(), 255u);  // X key codes only
    EXPECT_TRUE(std::is_sorted(borrowable.begin(), borrowable.end()));
    EXPECT_GT(borrowable.front(), std::uint32_t(keyOfNoMeaning));
    for (std::uint32_t code : borrowable) EXPECT_FALSE(keyboard.key(int(code)).hasSymbols) << code;

    map[5].push_back(keyOfNoMeaning);  // mod3
    map[5].push_back(int(borrowable.back()));
    const KeyboardSnapshot moved = KeyboardSnapshot::of(keymap.get(), map);
    EXPECT_NE(moved.keyOfNoMeaning(), keyOfNoMeaning);
    EXPECT_EQ(moved.keyOfNoMeaning(), int(borrowable.front()));
    EXPECT_TRUE(moved.modifierKeycodes().count(keyOfNoMeaning));
    EXPECT_EQ(std::count(moved.borrowableKeycodes().begin(), moved.borrowableKeycodes().end(), borrowable.back()), 0);
  }
  const KeyboardSnapshot none = KeyboardSnapshot::of(nullptr, {});
  EXPECT_EQ(none.keyOfNoMeaning(), 0);
  EXPECT_TRUE(none.borrowableKeycodes().empty());
}
