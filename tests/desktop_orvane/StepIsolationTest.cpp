// Every step starts from the same desktop, whatever the step before it left:
// a notification still on screen (it could cover what the step clicks), a
// window of a program that outlived its step, another workspace. The first
// step leaves all three; the second, run after it in the same desktop, finds
// none of them.
#include <gtest/gtest.h>

#include "desktop/OrvaneApp.h"
#include "support/BuildPaths.h"

namespace {

using namespace orvanetest;

class StepIsolation : public OrvaneAppTest {};

TEST_F(StepIsolation, AStepLeavesANotificationAWindowAndAnotherWorkspace) {
  QProcess notify;
  notify.start("gdbus", {"call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
                         "/org/freedesktop/Notifications", "--method", "org.freedesktop.Notifications.Notify",
                         "Orvane", "0", "", "Left on screen", "by the step before", "[]", "{}", "0"});
  ASSERT_TRUE(notify.waitForFinished(30000));
  ASSERT_EQ(notify.exitCode(), 0) << notify.readAllStandardError().constData();
  ASSERT_TRUE(QProcess::startDetached(testsupport::builtProgram("desktop-target-app"),
                                      {"--state", home.filePath("left-behind.json")}));
  ASSERT_TRUE(waitFor([] { return viewableWindow("Desktop Target").has_value(); }));
  ASSERT_TRUE(waitFor([] { return viewableWindow("Dunst").has_value(); }));
  xdotool({"set_desktop", "2"});
  ASSERT_TRUE(waitFor([] { return currentWorkspace() == 2; }));
}

TEST_F(StepIsolation, TheNextStepStartsFromACleanDesktop) {
  EXPECT_FALSE(viewableWindow("Dunst").has_value()) << "a notification is on screen";
  EXPECT_TRUE(leftoverWindows().empty()) << "a window of an earlier step is there";
  EXPECT_EQ(currentWorkspace(), 0);
  EXPECT_TRUE(keyboardIsFree());
  EXPECT_TRUE(testdesktop::receivedNotifications().isEmpty()) << "an earlier step's notification counts";
}

}  // namespace
