/*
 * Tests the key code table without a server, then the keyboard layout and the XTest poster against
 * an Xvfb process. The suite setup starts the server, waits until a connection opens and only then
 * sets DISPLAY, which code opening the default display reads. The process and the ready flag are
 * static, so the fixture's tests share one server, and they skip when it did not come up.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <set>

#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/X11Platform.h"

#include <X11/Xlib.h>

using namespace platform::linux_x11;

TEST(MacKeyCodes, TableIsOneToOneAndCoversEveryTriggerKey) {
  std::set<int> evdevSeen;
  for (int mac = 0; mac < 128; ++mac) {
    const auto evdev = evdevCodeForMacKeyCode(mac);
    if (!evdev) continue;
    // insert reports false for a value already in the set, so two macOS codes sharing one evdev
    // code fail here, while the next check makes the way back lead to the same macOS code.
    EXPECT_TRUE(evdevSeen.insert(*evdev).second) << "evdev " << *evdev << " used twice";
    EXPECT_EQ(macKeyCodeForEvdevCode(*evdev), mac);
  }
  // Letters, digits, punctuation, keypad, editing keys, F1-F20, arrows and modifiers.
  for (int mac : {0, 11, 8, 49, 53, 36, 48, 51, 55, 56, 58, 59, 65, 92, 122, 90, 114, 117, 123, 126}) {
    EXPECT_TRUE(evdevCodeForMacKeyCode(mac).has_value()) << mac;
  }
  // X key codes lie 8 above the evdev ones: A is 30 there and 38 here, Space is 57 and 65.
  EXPECT_EQ(xKeycodeForMacKeyCode(0), 38);   // A
  EXPECT_EQ(xKeycodeForMacKeyCode(49), 65);  // Space
  EXPECT_FALSE(evdevCodeForMacKeyCode(300).has_value());
}

// Runs a private X server for the tests below, when Xvfb is installed.
class X11Session : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) return;
    // Gives a display from :200 to :699 by process id, so that test programs running side by side
    // seldom meet. Process 12345 takes :545.
    const QString display = QStringLiteral(":%1").arg(200 + QCoreApplication::applicationPid() % 500);
    server = new QProcess;
    server->start(xvfb, {display, "-nolisten", "tcp", "-screen", "0", "640x480x24"});
    if (!server->waitForStarted()) return;
    // Up to 200 tries with a wait of 25 ms each, about five seconds. The wait for the process to
    // finish doubles as the pause between tries.
    for (int i = 0; i < 200; ++i) {
      if (Display* d = XOpenDisplay(display.toLatin1().constData())) {
        XCloseDisplay(d);
        qputenv("DISPLAY", display.toLatin1());
        ready = true;
        return;
      }
      if (server->waitForFinished(25)) return;  // the server gave up (display in use)
    }
  }
  static void TearDownTestSuite() {
    // Goes by the pointer and not by ready, because a server that started but never answered has
    // to be stopped as well.
    if (server) {
      server->kill();
      server->waitForFinished();
      delete server;
      server = nullptr;
    }
  }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "no X server";
  }
  static inline QProcess* server = nullptr;
  static inline bool ready = false;
};

TEST_F(X11Session, KeyNamesComeFromTheServersLayout) {
  X11KeyboardLayout layout;
  ASSERT_TRUE(layout.hasLayoutData());
  EXPECT_EQ(layout.translate(0).text, "a");
  EXPECT_EQ(layout.translate(12).text, "q");
  EXPECT_EQ(layout.translate(44).text, "/");
  EXPECT_EQ(layout.translate(29).text, "0");
  EXPECT_EQ(layout.translate(0).status, 0);
}

TEST_F(X11Session, PostedKeysGoDownAndUpOnTheServer) {
  XTestKeyEventPoster poster;
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  auto isDown = [&](int xKeycode) {
    // The server reports 256 keys as one bit each: key code 38 is bit 6 of byte 4. This is a
    // second connection, so a press shows only once the poster's request has reached the server.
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
