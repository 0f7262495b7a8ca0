// The hint panel on the first of two monitors keeps clear of the strips the
// panels there reserve: the tray's along the top, and a dock that comes
// along the foot while the app runs. With several monitors Qt reports each
// one whole, so the strips come from the struts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>

#include "common/Clock.h"
#include "desktop/TestDesktop.h"
#include "hint/HintPanel.h"
#include "hint/HintWindowController.h"
#include "hint/HintWindowTestStores.h"
#include "platform/UsableScreenArea.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/X11PanelWindowing.h"

// Xlib's macros clash with Qt's names: include it last.
#include "desktop/StrutDock.h"

using testdesktop::waitFor;

namespace {

std::string describe(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Shows the hint panel with its top at `topYRatio` of the usable height (1:
// the top edge, 0: the foot), while a window on `screen` has the focus;
// returns where it showed.
QRect shownFrame(QScreen* screen, double topYRatio) {
  auto clock = std::make_shared<common::ManualClock>();
  HintWindowTestStores stores{clock};
  FlatKeysAndActionRow row;
  row.keys = {0};
  row.action = Action(Action::Kind::Sleep{}, QStringLiteral("Row"));
  stores.saveBindings({row});
  stores.defaults->setValue(PreferenceKeys::HintWindowRelativeLayout,
                            HintWindowRelativeLayout::make(0.5, topYRatio, 480).toJSON());
  auto panel = std::make_shared<HintPanel>(std::make_shared<platform::linux_x11::X11PanelWindowing>());
  HintWindowController controller(stores.dependencies(), panel);
  panel->setController(&controller);

  QLineEdit field;
  field.setWindowTitle("hint panels focus");
  field.setGeometry(QRect(screen->geometry().center() - QPoint(150, 20), QSize(300, 40)));
  field.show();
  field.activateWindow();
  const QPoint middle = screen->geometry().center();
  testdesktop::toolOutput("xdotool", {"mousemove", QString::number(middle.x()), QString::number(middle.y())});
  EXPECT_TRUE(waitFor([&] {
    return field.isActiveWindow() && QGuiApplication::screenAt(field.geometry().center()) == screen &&
           QGuiApplication::screenAt(QCursor::pos()) == screen;
  }));

  controller.showSharedWindowWithDelay(LeaderKey(), {});
  clock->advance(0);
  EXPECT_TRUE(waitFor([&] { return panel->isVisible() && panel->windowHandle()->isExposed(); }));
  const QRect frame = panel->geometry();
  controller.stopShowingSharedWindow();
  EXPECT_TRUE(waitFor([&] { return !panel->isVisible(); }));
  return frame;
}

}  // namespace

TEST(HintPanelTwoMonitors, KeepsClearOfThePanelsOnItsMonitor) {
  if (!testdesktop::hasTwoMonitors()) GTEST_SKIP() << "runs in the two-monitor desktop (test desktop_hint_two_monitors)";
  ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
  platform::linux_x11::installUsableScreenAreas();
  QScreen* first = testdesktop::firstOfTwoMonitors();
  ASSERT_TRUE(first) << "the two-monitor desktop has a 1280x800 monitor at the origin";
  constexpr int kMargin = 8;

  // The tray's strip: the top 24 px of the first monitor.
  const QRect atTheTop = shownFrame(first, 1.0);
  EXPECT_EQ(atTheTop.top(), 24 + kMargin) << describe(atTheTop);

  // A dock along the foot, after the area was first read: the panel keeps
  // above it the next time it shows.
  testdesktop::BottomDock dock(first->geometry(), 40);
  ASSERT_TRUE(dock);
  ASSERT_TRUE(waitFor([&] { return platform::usableScreenArea(*first) == QRect(0, 24, 1280, 736); }))
      << describe(platform::usableScreenArea(*first));
  const QRect atTheFoot = shownFrame(first, 0.0);
  EXPECT_EQ(atTheFoot.y() + atTheFoot.height(), dock.frame().top() - kMargin) << describe(atTheFoot);
}
