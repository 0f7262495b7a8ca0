// X key events become tap events with macOS key codes and the flags of the
// modifier keys down.
#include <gtest/gtest.h>

#include "Keymaps.h"
#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/X11KeyEventConverter.h"

using namespace platform;
using platform::linux_x11::X11KeyEventConverter;

namespace {

int x(int macKeyCode) { return *linux_x11::xKeycodeForMacKeyCode(macKeyCode); }

TEST(X11KeyEventConverter, ModifierKeysGiveFlagsChangedWithTheirSideAndMapping) {
  // Command = Ctrl, Control = Super, Option = Alt, on either side.
  struct Case {
    int macKeyCode;
    std::uint64_t flags;
  } cases[] = {
      {55, kEventFlagCommand | kEventFlagLeftCommand},  {54, kEventFlagCommand | kEventFlagRightCommand},
      {56, kEventFlagShift | kEventFlagLeftShift},      {60, kEventFlagShift | kEventFlagRightShift},
      {58, kEventFlagOption | kEventFlagLeftOption},    {61, kEventFlagOption | kEventFlagRightOption},
      {59, kEventFlagControl | kEventFlagLeftControl},  {62, kEventFlagControl | kEventFlagRightControl},
  };
  for (const Case& c : cases) {
    X11KeyEventConverter converter;
    const auto down = converter.convert(x(c.macKeyCode), true, 1000);
    ASSERT_TRUE(down) << c.macKeyCode;
    EXPECT_EQ(down->type, kTapFlagsChanged);
    EXPECT_EQ(down->keyCode, c.macKeyCode);
    EXPECT_EQ(down->flags, c.flags) << c.macKeyCode;
    const auto up = converter.convert(x(c.macKeyCode), false, 1001);
    EXPECT_EQ(up->type, kTapFlagsChanged);
    EXPECT_EQ(up->flags, 0u);
  }
}

TEST(X11KeyEventConverter, ReleasingOneSideKeepsTheOtherSidesModifier) {
  X11KeyEventConverter converter;
  converter.convert(x(56), true, 1);
  converter.convert(x(60), true, 2);
  const auto up = converter.convert(x(56), false, 3);
  EXPECT_EQ(up->keyCode, 56);
  EXPECT_EQ(up->flags, kEventFlagShift | kEventFlagRightShift);
  // Keys carry the flags held, so Carbon masks follow.
  const auto a = converter.convert(x(0), true, 4);
  EXPECT_EQ(a->type, kTapKeyDown);
  EXPECT_EQ(carbonModifiers(a->flags), kCarbonShift);
}

TEST(X11KeyEventConverter, RepeatsTimesAndReleasesOfKeysNotDown) {
  X11KeyEventConverter converter;
  const auto first = converter.convert(x(49), true, 1500);
  EXPECT_FALSE(first->isAutoRepeat);
  EXPECT_EQ(first->timestampNs, 1'500'000'000u);
  EXPECT_TRUE(converter.convert(x(49), true, 1530)->isAutoRepeat);
  EXPECT_EQ(converter.convert(x(49), false, 1600)->type, kTapKeyUp);
  // A second release (XTest clients send them) and keys outside the table give nothing.
  EXPECT_FALSE(converter.convert(x(49), false, 1601));
  EXPECT_FALSE(converter.convert(255, true, 1602));
}

// Under a keymap that moves them, the modifiers and Escape the engine sees
// are the keymap's: Caps Lock as Ctrl holds Ctrl with the real Ctrl key (one
// let go keeps the other's), Escape on Caps Lock's key types, and every event
// names the X key that made it.
TEST(X11KeyEventConverter, KeysGoByTheKeymapInUse) {
  using linux_x11::KeyboardSnapshot;
  const auto snapshot = [](const char* options) {
    const testkeymaps::Keymap keymap = testkeymaps::keymapNamed("us", "", options);
    return std::make_shared<const KeyboardSnapshot>(
        KeyboardSnapshot::of(keymap.get(), KeyboardSnapshot::modifierMapOf(keymap.get())));
  };
  constexpr int kCapsKey = 66, kLeftCtrl = 37, kEscapeKey = 9;
  X11KeyEventConverter converter;
  converter.setKeyboard(snapshot("ctrl:nocaps"));
  const auto caps = converter.convert(kCapsKey, true, 1);
  ASSERT_TRUE(caps);
  EXPECT_EQ(caps->type, kTapFlagsChanged);
  EXPECT_EQ(caps->keyCode, 55);
  EXPECT_EQ(caps->nativeKeyCode, kCapsKey);
  converter.convert(kLeftCtrl, true, 2);
  EXPECT_EQ(converter.convert(kCapsKey, false, 3)->flags, kEventFlagCommand | kEventFlagLeftCommand);
  const auto j = converter.convert(x(38), true, 4);
  EXPECT_EQ(carbonModifiers(j->flags), kCarbonCommand);
  converter.reset();

  converter.setKeyboard(snapshot("caps:swapescape"));
  const auto escape = converter.convert(kCapsKey, true, 5);
  EXPECT_EQ(escape->type, kTapKeyDown);
  EXPECT_EQ(escape->keyCode, 53);
  EXPECT_EQ(escape->flags, 0u);
  // A keymap change while the key is down: its release goes by its press.
  converter.setKeyboard(snapshot(""));
  EXPECT_EQ(converter.convert(kCapsKey, false, 6)->keyCode, 53);
  const auto lock = converter.convert(kEscapeKey, true, 7);
  EXPECT_EQ(lock->type, kTapKeyDown);  // Escape's key types Escape again
  EXPECT_EQ(converter.convert(kCapsKey, true, 8)->type, kTapFlagsChanged);
}

// A key goes by the group in effect as it goes down, and is let go as it
// went down whatever the group is by then: us,de's key 108 is Alt in the
// first group and AltGr (fn, a modifier the engine does not lead with) in
// the second.
TEST(X11KeyEventConverter, KeysGoByTheGroupTheyArePressedIn) {
  using linux_x11::KeyboardSnapshot;
  const testkeymaps::Keymap keymap = testkeymaps::keymapNamed("us,de");
  X11KeyEventConverter converter;
  converter.setKeyboard(std::make_shared<const KeyboardSnapshot>(
      KeyboardSnapshot::of(keymap.get(), KeyboardSnapshot::modifierMapOf(keymap.get()))));
  constexpr int kRightAlt = 108;
  const auto altGr = converter.convert(kRightAlt, true, 1, 1);
  ASSERT_TRUE(altGr);
  EXPECT_EQ(altGr->type, kTapFlagsChanged);
  EXPECT_EQ(altGr->keyCode, 63);
  EXPECT_EQ(altGr->flags, kEventFlagFunction);
  const auto k = converter.convert(x(40), true, 2, 1);
  EXPECT_EQ(carbonModifiers(k->flags), 0u);
  EXPECT_EQ(k->flags, kEventFlagFunction);
  const auto released = converter.convert(kRightAlt, false, 3, 0);
  EXPECT_EQ(released->type, kTapFlagsChanged);
  EXPECT_EQ(released->keyCode, 63);
  EXPECT_EQ(released->flags, 0u);
  const auto alt = converter.convert(kRightAlt, true, 4, 0);
  EXPECT_EQ(alt->keyCode, 61);
  EXPECT_EQ(alt->flags, kEventFlagOption | kEventFlagRightOption);
}

}  // namespace
