// The repeats of a held key the event tap makes itself, with the time passed
// in: when each is due, and which key events end them.
#include <gtest/gtest.h>

#include "platform/linux/KeyRepeatDriver.h"

namespace {

using platform::linux_x11::KeyRepeatDriver;
using namespace std::chrono_literals;

const KeyRepeatDriver::TimePoint t0{};
constexpr int kA = 38, kB = 56;

// The times at which a caller that asks every millisecond up to `until` is
// told a repeat is due.
std::vector<std::chrono::milliseconds> repeatsUpTo(KeyRepeatDriver& driver, std::chrono::milliseconds until) {
  std::vector<std::chrono::milliseconds> times;
  for (auto now = 0ms; now <= until; now += 1ms) {
    if (driver.due(t0 + now)) times.push_back(now);
  }
  return times;
}

TEST(KeyRepeatDriver, RepeatsAtTheIntervalFromTheRepeatPassedOn) {
  KeyRepeatDriver driver;
  EXPECT_FALSE(driver.nextAt()) << "no key repeats yet";
  ASSERT_TRUE(driver.start(kA, t0 + 10ms, 30ms));
  EXPECT_EQ(driver.nextAt(), t0 + 40ms);
  EXPECT_EQ(repeatsUpTo(driver, 135ms), (std::vector{40ms, 70ms, 100ms, 130ms}));
  EXPECT_EQ(driver.nextAt(), t0 + 160ms);
}

// A reader that wakes late makes up the repeats it missed one at a time, each
// time it asks, and keeps to the interval after that.
TEST(KeyRepeatDriver, ALateCallerCatchesUpOneRepeatAtEachCall) {
  KeyRepeatDriver driver;
  ASSERT_TRUE(driver.start(kA, t0, 30ms));
  EXPECT_FALSE(driver.due(t0 + 29ms));
  EXPECT_TRUE(driver.due(t0 + 100ms));  // due at 30
  EXPECT_TRUE(driver.due(t0 + 100ms));  // 60
  EXPECT_TRUE(driver.due(t0 + 100ms));  // 90
  EXPECT_FALSE(driver.due(t0 + 100ms));
  EXPECT_EQ(driver.nextAt(), t0 + 120ms);
}

TEST(KeyRepeatDriver, NoRepeatsWithoutAPositiveInterval) {
  KeyRepeatDriver driver;
  EXPECT_FALSE(driver.start(kA, t0, 0ms));
  EXPECT_EQ(repeatsUpTo(driver, 200ms), std::vector<std::chrono::milliseconds>{});
  // A key repeating already goes on.
  ASSERT_TRUE(driver.start(kA, t0, 50ms));
  EXPECT_FALSE(driver.start(kB, t0, 0ms));
  EXPECT_EQ(driver.nextAt(), t0 + 50ms);
}

// The user's keys end the repeats as the server's own end: any key pressed
// (the same key too), or the key repeating let go; another key's release
// leaves it repeating. A new repeat passed on takes over.
TEST(KeyRepeatDriver, TheUsersKeysEndTheRepeatsAsTheServersOwnEnd) {
  const struct {
    const char* name;
    int key;
    bool press;
    bool ends;
  } cases[] = {
      {"another key pressed", kB, true, true},
      {"the key pressed again", kA, true, true},
      {"the key let go", kA, false, true},
      {"another key let go", kB, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyRepeatDriver driver;
    ASSERT_TRUE(driver.start(kA, t0, 30ms));
    EXPECT_TRUE(driver.due(t0 + 30ms));
    driver.userKey(c.key, c.press);
    EXPECT_EQ(driver.nextAt().has_value(), !c.ends);
    EXPECT_EQ(driver.due(t0 + 1s), !c.ends);
  }
  KeyRepeatDriver driver;
  ASSERT_TRUE(driver.start(kA, t0, 30ms));
  ASSERT_TRUE(driver.start(kB, t0 + 100ms, 40ms));
  driver.userKey(kA, false);  // no longer the key repeating
  EXPECT_EQ(driver.nextAt(), t0 + 140ms);
  driver.stop();
  EXPECT_FALSE(driver.due(t0 + 1s));
  EXPECT_FALSE(driver.nextAt());
}

}  // namespace
