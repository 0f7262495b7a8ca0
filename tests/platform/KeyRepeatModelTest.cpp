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

}  // namespace
