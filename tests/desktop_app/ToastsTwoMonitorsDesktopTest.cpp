// Toasts on the first of two monitors stack above the strip of a dock along
// its foot. With several monitors Qt reports each monitor whole at start, and
// later cut by the window manager's one work area, which need not leave out
// a panel of one monitor: here the test publishes the whole desktop as the
// work area, and Qt reports the monitor whole.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <vector>

#include "app/Toasts.h"
#include "desktop/TestDesktop.h"
#include "desktop_app/ToastsOnScreen.h"
#include "platform/UsableScreenArea.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/X11PanelWindowing.h"

// Xlib's macros clash with Qt's names: include it last.
#include "desktop/StrutDock.h"

QT_BEGIN_NAMESPACE
void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
QT_END_NAMESPACE

namespace {

// Publishes `area` as the work area of every virtual desktop in place of the
// window manager's (which publishes its own again when a strut next changes).
void publishWorkArea(const QRect& area) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  std::vector<unsigned long> values;
  for (int desktop = 0; desktop < 4; ++desktop) {
    values.insert(values.end(), {static_cast<unsigned long>(area.x()), static_cast<unsigned long>(area.y()),
                                 static_cast<unsigned long>(area.width()), static_cast<unsigned long>(area.height())});
  }
  XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(values.data()), int(values.size()));
  XCloseDisplay(display);
}

TEST(ToastsTwoMonitors, StackAboveADockAlongTheFootOfTheirMonitor) {
  if (!testdesktop::hasTwoMonitors()) GTEST_SKIP() << "runs in the two-monitor desktop (test desktop_app_two_monitors)";
  ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
  platform::linux_x11::installUsableScreenAreas();
  QScreen* first = testdesktop::firstOfTwoMonitors();
  ASSERT_TRUE(first) << "the two-monitor desktop has a 1280x800 monitor at the origin";

  testdesktop::BottomDock dock(first->geometry(), 40);
  ASSERT_TRUE(dock);
  // The first monitor less the tray's strip along its top and the dock's.
  const QRect usable(0, 24, 1280, 736);
  ASSERT_TRUE(testdesktop::waitFor([&] { return platform::usableScreenArea(*first) == usable; }));
  // A work area that says nothing of the dock: Qt reports the monitor whole.
  const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
  ASSERT_NO_FATAL_FAILURE(publishWorkArea(desktop));
  ASSERT_TRUE(testdesktop::waitFor([&] { return first->availableGeometry() == first->geometry(); }));
  EXPECT_EQ(platform::usableScreenArea(*first), usable);
  // Toasts go to the pointer's monitor.
  const QPoint middle = first->geometry().center();
  testdesktop::toolOutput("xdotool", {"mousemove", QString::number(middle.x()), QString::number(middle.y())});
  ASSERT_TRUE(testdesktop::waitFor([&] { return QGuiApplication::screenAt(QCursor::pos()) == first; }));

  ToastCenter center(std::make_shared<platform::linux_x11::X11PanelWindowing>());
  ASSERT_TRUE(testdesktop::showToasts(center, {"first", "second"}));
  const auto frames = testdesktop::laidOutToastFrames(center, usable);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(center.visiblePanels()[i]->geometry(), frames[i]);
    EXPECT_FALSE(center.visiblePanels()[i]->geometry().intersects(dock.frame()));
  }
}

}  // namespace
