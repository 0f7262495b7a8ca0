// The repeats of held keys the event tap cannot read, worked out as the X
// server makes them, from the raw events' server times.
#include <gtest/gtest.h>

#include "platform/linux/KeyRepeatModel.h"

namespace {

using platform::linux_x11::KeyRepeatModel;

constexpr int kKeyboard = 3, kOtherKeyboard = 4;
constexpr int kA = 38, kB = 56, kShift = 50;

KeyRepeatModel model() {
  KeyRepeatModel::Controls controls;
  controls.on = true;
  controls.delayMs = 660;
  controls.intervalMs = 40;
  controls.perKey.set(kA);
  controls.perKey.set(kB);  // Shift does not repeat
  KeyRepeatModel repeats;
  repeats.setControls(controls);
  return repeats;
}

std::optional<unsigned long> lastRepeat(KeyRepeatModel& repeats, unsigned long before, int key = kA) {
  const auto repeat = repeats.lastRepeatBefore(before);
  if (!repeat) return std::nullopt;
  EXPECT_EQ(repeat->xKeycode, key);
  return repeat->time;
}

// A held at 1000 repeats at 1660, 1700, ...; each repeat is told once, and the
// one at the very time of the next event is not known to come first.
TEST(KeyRepeatModel, TellsTheLastRepeatBeforeEachEventOnce) {
  KeyRepeatModel repeats = model();
  repeats.press(kKeyboard, kA, 1000, true);
  EXPECT_EQ(lastRepeat(repeats, 1660), std::nullopt);
  EXPECT_EQ(lastRepeat(repeats, 1661), 1660u);
  EXPECT_EQ(lastRepeat(repeats, 1700), std::nullopt);
  EXPECT_EQ(lastRepeat(repeats, 1900), 1860u);
  repeats.told(1900);  // read from a grab of ours
  EXPECT_EQ(lastRepeat(repeats, 1930), std::nullopt);
  EXPECT_EQ(lastRepeat(repeats, 1950), 1940u);
  repeats.release(kKeyboard, kA);
  EXPECT_EQ(lastRepeat(repeats, 5000), std::nullopt);
}

// The server repeats the last key pressed that repeats, per keyboard: a key
// that does not repeat (Shift) leaves it be, a key on another keyboard too.
TEST(KeyRepeatModel, FollowsTheKeyEachKeyboardRepeats) {
  KeyRepeatModel repeats = model();
  repeats.press(kKeyboard, kA, 1000, true);
  repeats.press(kKeyboard, kShift, 1100, true);
  repeats.press(kOtherKeyboard, kB, 1200, true);
  EXPECT_EQ(lastRepeat(repeats, 1750), 1740u);
  repeats.press(kKeyboard, kB, 1800, true);  // A stops repeating
  repeats.release(kOtherKeyboard, kB);
  repeats.release(kKeyboard, kA);             // not the key repeating there
  EXPECT_EQ(lastRepeat(repeats, 2400), std::nullopt);
  EXPECT_EQ(lastRepeat(repeats, 2500, kB), 2460u);
}

TEST(KeyRepeatModel, NoRepeatsOfKeysTheUserDoesNotHoldOrWhenRepeatIsOff) {
  KeyRepeatModel repeats = model();
  repeats.press(kKeyboard, kA, 1000, false);  // posted by the app for itself
  EXPECT_EQ(lastRepeat(repeats, 3000), std::nullopt);
  KeyRepeatModel::Controls off;
  off.perKey.set(kA);
  repeats.setControls(off);
  repeats.press(kKeyboard, kA, 4000, true);
  EXPECT_EQ(lastRepeat(repeats, 6000), std::nullopt);
}

// The controls change while A repeats: as the server does, A keeps
// repeating whatever they say now (repeat off, a longer delay), and a new
// interval counts from the repeat already due.
TEST(KeyRepeatModel, AKeyAlreadyRepeatingGoesOnAsTheServerKeepsIt) {
  const auto changed = [](auto change) {
    KeyRepeatModel::Controls controls;
    controls.on = true;
    controls.delayMs = 660;
    controls.intervalMs = 40;
    controls.perKey.set(kA);
    controls.perKey.set(kB);
    change(controls);
    return controls;
  };
  {
    SCOPED_TRACE("a slower rate");
    KeyRepeatModel repeats = model();
    repeats.press(kKeyboard, kA, 1000, true);
    repeats.setControls(changed([](auto& c) { c.intervalMs = 100; }), 1710);
    EXPECT_EQ(lastRepeat(repeats, 1800), 1740u);
    EXPECT_EQ(lastRepeat(repeats, 1900), 1840u);
  }
  {
    SCOPED_TRACE("repeat off");
    KeyRepeatModel repeats = model();
    repeats.press(kKeyboard, kA, 1000, true);
    repeats.setControls(changed([](auto& c) { c.on = false; }), 1710);
    EXPECT_EQ(lastRepeat(repeats, 2001), 1980u);
    repeats.press(kKeyboard, kB, 2100, true);  // does not repeat now, nor stop A
    EXPECT_EQ(lastRepeat(repeats, 2201), 2180u);
  }
  {
    SCOPED_TRACE("a longer delay before the first repeat");
    KeyRepeatModel repeats = model();
    repeats.press(kKeyboard, kA, 1000, true);
    repeats.setControls(changed([](auto& c) { c.delayMs = 3000; }), 1200);
    EXPECT_EQ(lastRepeat(repeats, 1700), 1660u);
    repeats.release(kKeyboard, kA);
    repeats.press(kKeyboard, kA, 2000, true);  // pressed again: the new delay
    EXPECT_EQ(lastRepeat(repeats, 4900), std::nullopt);
    EXPECT_EQ(lastRepeat(repeats, 5001), 5000u);
  }
}

}  // namespace
