// A monitor unplugged while the app runs: window layouts on the monitor that
// is left keep clear of the tray's strip, as after a fresh start. The toolkit
// goes on reporting the monitor left whole; the app reads what the panels
// reserve from the X server as it is now. Runs in a two-monitor desktop of its
// own, since it removes a monitor (ORVANE_TEST_DESKTOP_SCREENS).
#include <gtest/gtest.h>

#include "desktop/OrvaneApp.h"

namespace {

using namespace orvanetest;

std::string describe(const std::optional<QRect>& r) {
  if (!r) return "no frame";
  return QStringLiteral("%1,%2 %3x%4").arg(r->x()).arg(r->y()).arg(r->width()).arg(r->height()).toStdString();
}

int monitorCount() {
  const QList<QByteArray> lines = testdesktop::toolOutput("xrandr", {"--listmonitors"}).split('\n');
  return lines.isEmpty() || !lines.front().startsWith("Monitors:") ? -1 : lines.front().mid(9).trimmed().toInt();
}

class MonitorRemoved : public OrvaneAppTest {
 protected:
  void TearDown() override {
    OrvaneAppTest::TearDown();
    // The second monitor back, as the desktop set it up.
    if (monitorCount() == 1) QProcess::execute("xrandr", {"--setmonitor", "TEST-2", "1024/270x768/203+1280+0", "none"});
  }
};

TEST_F(MonitorRemoved, AWindowLayoutOnTheMonitorLeftKeepsClearOfTheTraysStrip) {
  ASSERT_EQ(qEnvironmentVariable("ORVANE_TEST_DESKTOP_SCREENS"), "1280x800 1024x768")
      << "runs in a two-monitor desktop of its own";
  cli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "m", "--window-layout",
       "maximize"});
  TargetApp target;
  ASSERT_TRUE(target.start(home.path())) << "the target application did not take the focus";
  const Window window = target.window()->id;
  const auto moveToTheFirstMonitor = [&] {
    xdotool({"windowmove", QString::number(window), "100", "100"});
    ASSERT_TRUE(waitFor([&] { return target.window() && target.window()->geometry.topLeft().y() < 300; }))
        << describe(target.window() ? std::optional(target.window()->geometry) : std::nullopt);
  };
  ASSERT_NO_FATAL_FAILURE(moveToTheFirstMonitor());
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_TRUE(target.activate());
  // The first monitor less the tray's 24 px along its top.
  const QRect workArea(0, 24, 1280, 776);
  holdSpaceAndType("m");
  ASSERT_TRUE(waitFor([&] { return outerFrame(window) == workArea; })) << describe(outerFrame(window));

  ASSERT_EQ(QProcess::execute("xrandr", {"--delmonitor", "TEST-2"}), 0);
  ASSERT_TRUE(waitFor([] { return monitorCount() == 1; })) << "the second monitor stays";
  ASSERT_NO_FATAL_FAILURE(moveToTheFirstMonitor());
  ASSERT_TRUE(waitFor([&] { return outerFrame(window) && outerFrame(window)->top() > 24; }))
      << describe(outerFrame(window));
  ASSERT_TRUE(target.activate());
  holdSpaceAndType("m");
  EXPECT_TRUE(waitFor([&] { return outerFrame(window) == workArea; })) << describe(outerFrame(window));
}

}  // namespace
