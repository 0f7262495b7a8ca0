// The key-code lookup observes keys typed in the X session, whatever window
// has the focus.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QWidget>

#include "desktop/TestDesktop.h"
#include "editor/recording/KeyCodeDisplayer.h"
#include "editor/recording/KeyCodeRecorder.h"
#include "platform/linux/X11EventTap.h"

using testdesktop::waitFor;

TEST(KeyCodeLookup, ShowsTheCodeOfAKeyTypedInTheSession) {
  ASSERT_TRUE(testdesktop::isRunningInTestDesktop()) << "run through tests/desktop/run-in-test-desktop.sh";
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");

  // The session's one key observer is the event tap, as in the app: a tap
  // that grabs nothing and passes every event.
  platform::linux_x11::X11EventTap tap;
  ASSERT_TRUE(tap.create(~0ull, [](std::uint32_t, const platform::TapEvent& event) {
    return std::optional<platform::TapEvent>(event);
  }));
  std::vector<int> used;
  auto recorder = std::make_shared<editor::KeyCodeRecorder>(&tap);
  editor::KeyCodeDisplayer displayer([&](int code) { used.push_back(code); }, nullptr, [recorder] { return recorder; });
  displayer.show();
  displayer.startRecording();
  EXPECT_EQ(displayer.text(), "Start typing...");
  EXPECT_FALSE(displayer.useButton()->isEnabled());
  ASSERT_TRUE(recorder->waitUntilReady(10));

  // Keys typed until the observer shows one: the first may race its creation.
  ASSERT_TRUE(waitFor([&] {
    testdesktop::toolOutput("xdotool", {"key", "a"});
    return waitFor([&] { return displayer.text() == "0"; }, std::chrono::milliseconds(300));
  }));
  testdesktop::toolOutput("xdotool", {"key", "Escape"});
  EXPECT_TRUE(waitFor([&] { return displayer.text() == "53"; }));
  // A modifier alone changes nothing.
  testdesktop::toolOutput("xdotool", {"key", "shift"});
  QCoreApplication::processEvents();
  EXPECT_FALSE(waitFor([&] { return displayer.text() != "53"; }, std::chrono::milliseconds(300)));

  displayer.useButton()->click();
  EXPECT_EQ(used, std::vector<int>{53});
  EXPECT_EQ(displayer.text(), "");

  // After stopping, typed keys change nothing; a second lookup reuses the observer.
  testdesktop::toolOutput("xdotool", {"key", "b"});
  EXPECT_FALSE(waitFor([&] { return !displayer.text().isEmpty(); }, std::chrono::milliseconds(300)));
  displayer.startRecording();
  testdesktop::toolOutput("xdotool", {"key", "b"});
  EXPECT_TRUE(waitFor([&] { return displayer.text() == "11"; }));
  displayer.stopRecording();
}
