// The key-bindings window on one small screen of 1024x768 (run in a desktop
// of its own, ORVANE_TEST_DESKTOP_SCREENS="1024x768"): its first size is
// wider than the screen, and it opens wholly on it all the same.
#include <gtest/gtest.h>

#include "desktop/KeyBindingsWindow.h"

namespace {

using namespace orvanetest;

const QRect kScreen(0, 0, 1024, 768);

std::string describe(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

class SmallScreen : public KeyBindingsWindowTest {};

// The first show, with no size kept from before: the window narrows to the
// screen (not below its least width) and nothing of it is cut off: the File
// menu, the Shortcut column's header and the Add button are on screen.
TEST_F(SmallScreen, TheKeyBindingsWindowOpensWhollyOnTheScreen) {
  ASSERT_EQ(qEnvironmentVariable("ORVANE_TEST_DESKTOP_SCREENS"), "1024x768") << "runs on one 1024x768 screen";
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  std::optional<QRect> frame;
  EXPECT_TRUE(waitFor([&] {
    const auto window = editor();
    return window && (frame = outerFrame(window->id)) && kScreen.contains(*frame);
  })) << (frame ? describe(*frame) : "no frame");
  ASSERT_TRUE(frame);
  EXPECT_GE(editor()->geometry.width(), 852) << describe(editor()->geometry);
  for (const auto& [role, name] : {std::pair<QString, QString>{"menu item", "File"},
                                   {"table column header", "Shortcut"},
                                   {"push button", "New key binding"}}) {
    const testatspi::Node node = waitForNode(role, name);
    EXPECT_TRUE(kScreen.contains(node.extents()))
        << name.toStdString() << " at " << describe(node.extents()) << " in the window at " << describe(*frame);
  }
}

}  // namespace
