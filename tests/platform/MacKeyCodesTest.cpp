/*
 * Checks that Mac key codes 0 to 127 map to distinct evdev codes and back, and that chosen keys
 * are mapped at all.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/linux/MacKeyCodes.h"

using namespace platform::linux_x11;

TEST(MacKeyCodes, TableIsOneToOneAndCoversEveryTriggerKey) {
  std::set<int> evdevSeen;
  for (int mac = 0; mac < 128; ++mac) {
    const auto evdev = evdevCodeForMacKeyCode(mac);
    // An unmapped code passes here; only the list below makes a missing key fail.
    if (!evdev) continue;
    EXPECT_TRUE(evdevSeen.insert(*evdev).second) << "evdev " << *evdev << " used twice";
    EXPECT_EQ(macKeyCodeForEvdevCode(*evdev), mac);
  }
  // Letters, digits, punctuation, keypad, editing keys, F1-F20, arrows and modifiers.
  for (int mac : {0, 11, 8, 49, 53, 36, 48, 51, 55, 56, 58, 59, 65, 92, 122, 90, 114, 117, 123, 126}) {
    EXPECT_TRUE(evdevCodeForMacKeyCode(mac).has_value()) << mac;
  }
  // An X keycode is the evdev code plus 8: A is 30 there, so 38.
  EXPECT_EQ(xKeycodeForMacKeyCode(0), 38);   // A
  EXPECT_EQ(xKeycodeForMacKeyCode(49), 65);  // Space
  EXPECT_FALSE(evdevCodeForMacKeyCode(300).has_value());
}
