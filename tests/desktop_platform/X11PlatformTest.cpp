// The X11 services against the test desktop's X server.
#include <gtest/gtest.h>

#include "desktop/TestDesktop.h"
#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/X11Platform.h"

#include <X11/Xlib.h>

using namespace platform::linux_x11;

namespace {

class X11PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testdesktop::isRunningInTestDesktop()) << "run through tests/desktop/run-in-test-desktop.sh";
  }
};

TEST_F(X11PlatformTest, KeyNamesComeFromTheServersLayout) {
  X11KeyboardLayout layout;
  ASSERT_TRUE(layout.hasLayoutData());
  EXPECT_EQ(layout.translate(0).text, "a");
  EXPECT_EQ(layout.translate(12).text, "q");
  EXPECT_EQ(layout.translate(44).text, "/");
  EXPECT_EQ(layout.translate(29).text, "0");
  EXPECT_EQ(layout.translate(0).status, 0);
}

TEST_F(X11PlatformTest, PostedKeysGoDownAndUpOnTheServer) {
  XTestKeyEventPoster poster;
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  auto isDown = [&](int xKeycode) {
    char keys[32];
    XQueryKeymap(d, keys);
    return (keys[xKeycode / 8] & (1 << (xKeycode % 8))) != 0;
  };
  const int a = *xKeycodeForMacKeyCode(0);
  ASSERT_TRUE(poster.postKeyEvent(0, true, 0));
  EXPECT_TRUE(isDown(a));
  ASSERT_TRUE(poster.postKeyEvent(0, false, 0));
  EXPECT_FALSE(isDown(a));
  EXPECT_FALSE(poster.postKeyEvent(300, true, 0));  // no such key
  XCloseDisplay(d);
}

}  // namespace
