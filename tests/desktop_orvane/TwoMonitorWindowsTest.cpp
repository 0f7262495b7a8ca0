// The app's own windows on the first of two monitors, whose top strip the
// tray reserves: with several monitors the toolkit reports each monitor
// whole, and the app keeps its windows clear of the strip all the same.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "desktop/OrvaneApp.h"

namespace {

using namespace orvanetest;

constexpr auto kHintsTitle = "Orvane Hints";
// The first monitor of the suite's desktop and the strip the tray reserves on it.
const QRect kFirstMonitor(0, 0, 1280, 800);
const QRect kTrayStrip(0, 0, 1280, 24);

std::string describe(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

class TwoMonitorWindows : public OrvaneAppTest {};

// Dragged against the top right corner of the usable area, the hint window
// comes up below the tray, not over the strip the tray keeps.
TEST_F(TwoMonitorWindows, TheHintWindowAtTheTopOfTheFirstMonitorStaysClearOfTheTraysStrip) {
  ASSERT_EQ(qEnvironmentVariable("ORVANE_TEST_DESKTOP_SCREENS"), "1280x800 1024x768")
      << "runs in the acceptance suite's two-monitor desktop";
  const QByteArray layout =
      QJsonDocument(QJsonObject{{"centerXRatio", 0.9}, {"topYRatio", 1.0}, {"preferredWidth", 480}})
          .toJson(QJsonDocument::Compact);
  ASSERT_NO_FATAL_FAILURE(setPreferences(
      {{"HintWindowDelayAfterSpaceKeyDown", 0},
       {"HintWindowRelativeLayout", QJsonObject{{"$data", QString::fromLatin1(layout.toBase64())}}}}));
  addShellBinding("g", home.filePath("ran.txt"), "Alpha Marker");

  // The focused window on the first monitor: the hint window follows it.
  TargetApp target;
  ASSERT_TRUE(target.start(home.path())) << "the target application did not take the focus";
  xdotool({"windowmove", QString::number(target.window()->id), "100", "100"});
  ASSERT_TRUE(waitFor([&] { return target.window() && kFirstMonitor.contains(target.window()->geometry.center()); }));
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_TRUE(target.activate());

  const auto hintWindow = [&] { return viewableWindow(kHintsTitle, app.processId()); };
  xdotool({"keydown", "space"});
  ASSERT_TRUE(waitFor([&] { return hintWindow().has_value(); }, 5s)) << "holding Space showed no hint window";
  const QRect frame = hintWindow()->geometry;
  xdotool({"keyup", "space"});
  EXPECT_TRUE(kFirstMonitor.contains(frame)) << describe(frame);
  EXPECT_FALSE(frame.intersects(kTrayStrip)) << describe(frame);
  // 8 px below the strip, as far up as the usable area lets it.
  EXPECT_EQ(frame.top(), kTrayStrip.bottom() + 1 + 8) << describe(frame);
  EXPECT_TRUE(waitFor([&] { return !hintWindow().has_value(); }, 5s)) << "releasing Space left the hint window";
}

}  // namespace
