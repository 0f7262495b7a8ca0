// A window layout bound to a key sequence, run by the app on a maximised
// window: the window leaves the maximised state and takes the layout exactly,
// decorations included, as the window manager gives a normal window back its
// decorations only after it has dropped the maximised state. On the first of
// two monitors, whose top strip the tray reserves, it stays clear of the
// strip, as the window manager's own maximised windows do.
#include <gtest/gtest.h>

#include "desktop/OrvaneApp.h"

namespace {

using namespace orvanetest;

std::string describe(const std::optional<QRect>& r) {
  if (!r) return "no frame";
  return QStringLiteral("%1,%2 %3x%4").arg(r->x()).arg(r->y()).arg(r->width()).arg(r->height()).toStdString();
}

class WindowLayout : public OrvaneAppTest {
 protected:
  // Binds Space+`key` to the right half, maximises the target window on the
  // monitor holding `start`, and runs the layout: the window goes from
  // `maximised` (the window manager's own work area) to `rightHalf`.
  void maximiseThenTakeTheRightHalf(const QString& key, QPoint start, const QRect& maximised, const QRect& rightHalf) {
    ASSERT_EQ(qEnvironmentVariable("ORVANE_TEST_DESKTOP_SCREENS"), "1280x800 1024x768")
        << "runs in the acceptance suite's two-monitor desktop";
    cli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", key, "--window-layout",
         "rightHalf"});
    TargetApp target;
    ASSERT_TRUE(target.start(home.path())) << "the target application did not take the focus";
    xdotool({"windowmove", QString::number(target.window()->id), QString::number(start.x()),
             QString::number(start.y())});
    const bool onSecond = start.x() >= 1280;
    ASSERT_TRUE(waitFor([&] { return target.window() && (target.window()->geometry.center().x() > 1280) == onSecond; }));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(target.activate());
    const Window window = target.window()->id;
    target.command("maximize");
    ASSERT_TRUE(waitFor([&] { return outerFrame(window) == maximised; })) << describe(outerFrame(window));

    holdSpaceAndType(key);
    EXPECT_TRUE(waitFor([&] { return outerFrame(window) == rightHalf; })) << describe(outerFrame(window));
  }
};

// On the suite's second monitor (ORVANE_TEST_DESKTOP_SCREENS="1280x800
// 1024x768"), which the tray does not reach: 1024x768 at 1280,0.
TEST_F(WindowLayout, AMaximisedWindowTakesTheRightHalfOfItsMonitor) {
  maximiseThenTakeTheRightHalf("l", {1400, 100}, {1280, 0, 1024, 768}, {1792, 0, 512, 768});
}

// The first monitor, with the tray along its top 24 px.
class WorkAreaLayout : public WindowLayout {};

TEST_F(WorkAreaLayout, TheRightHalfOfTheFirstMonitorLeavesTheTraysStripClear) {
  maximiseThenTakeTheRightHalf("r", {100, 100}, {0, 24, 1280, 776}, {640, 24, 640, 776});
}

}  // namespace
