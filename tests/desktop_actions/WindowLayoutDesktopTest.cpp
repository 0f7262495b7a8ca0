// Window layouts on real windows under a real window manager, on one monitor
// and on two monitors of which the second is not aligned at the top.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "TargetApp.h"
#include "actions/FrontWindowLayout.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/X11WindowControl.h"
#include "platform/linux/X11Workspace.h"
#include "common/SerialQueue.h"

#include <QThread>
#include <algorithm>
#include <atomic>

// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11Properties.h"
#include "platform/linux/X11Struts.h"

#include <X11/Xatom.h>

#include "desktop/StrutDock.h"

using actions::FrontWindowLayout;
using testdesktop::TargetApp;
using testdesktop::waitFor;
using L = WindowLayoutKind;

QT_BEGIN_NAMESPACE
void PrintTo(const QRect& r, std::ostream* os) { *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height(); }
QT_END_NAMESPACE

namespace {

class WindowLayoutDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
    ASSERT_TRUE(target.waitUntilFrontmost());
  }

  // Steps and reports run at once: each case reads the frame right after.
  FrontWindowLayout layout() {
    return FrontWindowLayout(
        {workspace, windows, screens,
         {[this](L, const QString& operation, std::optional<int>) { internalFailures << operation; },
          [this](L) { ++userFailures; }},
         inline_,
         inline_});
  }
  static void inline_(std::function<void()> work) { work(); }
  QRect windowFrame() {
    const auto window = windows.focusedWindow(target.pid());
    const auto frame = window ? windows.frame(*window) : std::nullopt;
    return frame.value_or(QRect());
  }
  // Moves the window by hand (as the user would) and waits until it is there.
  void placeWindow(const QRect& frame) {
    const auto window = windows.focusedWindow(target.pid());
    ASSERT_TRUE(window);
    windows.setSize(*window, frame.size());
    windows.setPosition(*window, frame.topLeft());
    ASSERT_TRUE(waitFor([&] { return windowFrame() == frame; })) << windowFrame().x() << "," << windowFrame().y();
  }

  TargetApp target;
  platform::linux_x11::X11Workspace workspace;
  platform::linux_x11::X11WindowControl windows;
  platform::linux_x11::QtScreens screens;
  QStringList internalFailures;
  int userFailures = 0;
};

TEST_F(WindowLayoutDesktop, LayoutsPutTheWindowInTheWorkArea) {
  const auto monitors = screens.screens();
  ASSERT_EQ(monitors.size(), 1u);
  // 1280x800 less the tray's strut along the top.
  ASSERT_EQ(monitors[0].visibleFrame, QRect(0, 24, 1280, 776));
  struct Case {
    L layout;
    QRect expected;
  };
  const Case cases[] = {
      {L::leftHalf, {0, 24, 640, 776}},
      {L::rightThird, {854, 24, 426, 776}},
      {L::centerThird, {426, 24, 426, 776}},
      {L::leftTwoThirds, {0, 24, 852, 776}},
      {L::bottomHalf, {0, 412, 1280, 388}},
      // 72% x 78% of the area, centred on half pixels, so one pixel wider and taller.
      {L::center, {179, 109, 922, 606}},
      {L::maximize, {0, 24, 1280, 776}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(windowLayoutId(c.layout).toStdString());
    placeWindow({200, 150, 500, 350});
    layout().moveResizeFrontWindow(c.layout);
    EXPECT_EQ(windowFrame(), c.expected);
    EXPECT_TRUE(internalFailures.isEmpty()) << internalFailures.join(", ").toStdString();
  }
  EXPECT_EQ(userFailures, 0);
}

TEST_F(WindowLayoutDesktop, AMaximisedWindowIsRestoredToTakeTheLayout) {
  target.command("maximize");
  ASSERT_TRUE(waitFor([&] { return windowFrame() == QRect(0, 24, 1280, 776); }));
  layout().moveResizeFrontWindow(L::rightHalf);
  EXPECT_EQ(windowFrame(), QRect(640, 24, 640, 776));
  EXPECT_TRUE(internalFailures.isEmpty()) << internalFailures.join(", ").toStdString();
}

TEST_F(WindowLayoutDesktop, AWindowThatStaysLargerIsReportedInternallyOnly) {
  target.command("minimum-size 700 500");
  ASSERT_TRUE(waitFor([&] { return windowFrame().width() >= 700; }));
  layout().moveResizeFrontWindow(L::leftThird);
  EXPECT_EQ(internalFailures, QStringList{"verifyWindowFrame"});
  EXPECT_EQ(userFailures, 0);
  EXPECT_EQ(windowFrame().topLeft(), QPoint(0, 24));
}

// The window manager may give a window back the decorations of a normal one
// after a layout worked out its requests from those it had when maximised
// (openbox drops the maximised state first; a window manager slower than the
// wait for that state does it all late): the requests then name a client size
// for the wrong decorations, and the wait for the frame has to ask again.
// Held here by a server grab on the layout's own connection, which keeps the
// window manager's requests waiting until every step of the layout was sent.
TEST_F(WindowLayoutDesktop, AWindowManagerThatRestoresTheDecorationsLateStillGivesTheLayout) {
  target.command("maximize");
  ASSERT_TRUE(waitFor([&] { return windowFrame() == QRect(0, 24, 1280, 776); }));
  const auto window = windows.focusedWindow(target.pid());
  ASSERT_TRUE(window);
  auto& x = platform::linux_x11::X11Connection::shared();
  const auto grab = [&](bool on) {
    std::lock_guard lock(x.mutex);
    on ? XGrabServer(x.get()) : XUngrabServer(x.get());
    XSync(x.get(), False);
  };
  const QRect rightHalf(640, 24, 640, 776);
  grab(true);
  const int codes[] = {windows.setSize(*window, rightHalf.size()), windows.setPosition(*window, rightHalf.topLeft()),
                       windows.setSize(*window, rightHalf.size())};
  grab(false);
  EXPECT_THAT(codes, testing::Each(0));
  EXPECT_EQ(windows.settledFrame(*window, rightHalf, FrontWindowLayout::kVerificationTolerance), rightHalf);
  EXPECT_EQ(windowFrame(), rightHalf);
}

// As the app runs it: the steps on a worker thread that waits for the window
// manager, the reports back on the main thread, which stays free meanwhile.
TEST_F(WindowLayoutDesktop, LayoutsRunOnAWorkerAndReportOnTheMainThread) {
  target.command("maximize");
  ASSERT_TRUE(waitFor([&] { return windowFrame() == QRect(0, 24, 1280, 776); }));
  std::atomic<int> reportsOffMain{0};
  const Qt::HANDLE mainThread = QThread::currentThreadId();
  FrontWindowLayout::Reports reports{[&](L, const QString& operation, std::optional<int>) {
                                       if (QThread::currentThreadId() != mainThread) ++reportsOffMain;
                                       internalFailures << operation;
                                     },
                                     [&](L) { ++userFailures; }};
  {
    common::SerialQueue queue("window-layout");
    FrontWindowLayout background({workspace, windows, screens, reports,
                                  [&](std::function<void()> work) { queue.async(std::move(work)); },
                                  [](std::function<void()> work) {
                                    QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
                                  }});
    background.moveResizeFrontWindow(L::rightHalf);
    EXPECT_TRUE(waitFor([&] { return windowFrame() == QRect(640, 24, 640, 776); }))
        << testing::PrintToString(windowFrame()) << " " << internalFailures.join(", ").toStdString();
    // A window that cannot take the layout reports from the worker.
    target.command("minimum-size 700 500");
    ASSERT_TRUE(waitFor([&] { return windowFrame().width() >= 700; }));
    background.moveResizeFrontWindow(L::leftThird);
    EXPECT_TRUE(waitFor([&] { return internalFailures.contains("verifyWindowFrame"); }))
        << internalFailures.join(", ").toStdString();
    // Every report posted to the main thread is delivered before the locals go.
    queue.waitUntilIdle();
    QCoreApplication::sendPostedEvents();
  }
  EXPECT_EQ(userFailures, 0);
  EXPECT_EQ(reportsOffMain, 0);
}

// A window manager that quit leaves nothing to take a layout: the user is told.
TEST_F(WindowLayoutDesktop, WithoutAWindowManagerTheLayoutFailsVisibly) {
  ASSERT_TRUE(windows.hasWindowManager());
  auto& x = platform::linux_x11::X11Connection::shared();
  const auto setCheck = [&](std::optional<unsigned long> window) {
    std::lock_guard lock(x.mutex);
    Display* display = x.get();
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    if (window) {
      const unsigned long value = *window;
      XChangeProperty(display, DefaultRootWindow(display), check, XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&value), 1);
    } else {
      XDeleteProperty(display, DefaultRootWindow(display), check);
    }
    XSync(display, False);
  };
  std::optional<unsigned long> checkWindow;
  {
    std::lock_guard lock(x.mutex);
    Display* display = x.get();
    checkWindow = platform::linux_x11::cardinalProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK");
  }
  ASSERT_TRUE(checkWindow);
  // As the window manager's going leaves the root: no check window named.
  setCheck(std::nullopt);
  const bool managed = windows.hasWindowManager();
  const QRect before = windowFrame();
  layout().moveResizeFrontWindow(L::leftHalf);
  setCheck(checkWindow);
  EXPECT_FALSE(managed);
  EXPECT_EQ(userFailures, 1);
  EXPECT_TRUE(internalFailures.isEmpty()) << internalFailures.join(", ").toStdString();
  EXPECT_EQ(windowFrame(), before);
  EXPECT_TRUE(windows.hasWindowManager());
}

// The frontmost application as the executor names it may own no active
// window (another took the focus meanwhile): its front-most window is laid out.
TEST_F(WindowLayoutDesktop, AnApplicationWithoutTheActiveWindowHasItsFrontWindowLaidOut) {
  TargetApp other;
  ASSERT_TRUE(other.waitUntilFrontmost());
  class Named : public platform::Workspace {
   public:
    explicit Named(qint64 pid) : m_pid(pid) {}
    std::optional<platform::ApplicationInfo> frontmostApplication() const override {
      return platform::ApplicationInfo{"/target", "target", "Target", m_pid};
    }
    std::vector<platform::ApplicationInfo> runningApplications() const override { return {}; }
    bool applicationExists(const QString&) const override { return false; }
    std::optional<QString> pathForBundleIdentifier(const QString&) const override { return std::nullopt; }

   private:
    qint64 m_pid;
  } named(target.pid());
  FrontWindowLayout({named, windows, screens, {}, inline_, inline_}).moveResizeFrontWindow(L::rightHalf);
  EXPECT_EQ(windowFrame(), QRect(640, 24, 640, 776));
  const auto otherWindow = windows.focusedWindow(other.pid());
  ASSERT_TRUE(otherWindow);
  EXPECT_NE(windows.frame(*otherWindow), QRect(640, 24, 640, 776));
}

using testdesktop::Dock;

// The work area the window manager publishes for virtual desktop `desktop`
// (the current one when unset).
std::optional<QRect> publishedWorkArea(std::optional<unsigned long> desktop = std::nullopt) {
  auto& x = platform::linux_x11::X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!desktop)
    desktop = platform::linux_x11::cardinalProperty(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP");
  const auto areas =
      platform::linux_x11::longListProperty(display, DefaultRootWindow(display), "_NET_WORKAREA", XA_CARDINAL, 4096);
  const size_t at = 4 * desktop.value_or(0);
  if (areas.size() < at + 4) return std::nullopt;
  return QRect(int(areas[at]), int(areas[at + 1]), int(areas[at + 2]), int(areas[at + 3]));
}

QRect usableAreaFromStruts(const QRect& monitor) {
  const auto struts = platform::linux_x11::readRootStruts();
  return struts ? platform::linux_x11::usableArea(monitor, struts->root, struts->struts) : QRect();
}

// On one monitor the struts the panels publish give the window manager's own
// work area: the tray's, and again with a dock along the left edge.
TEST_F(WindowLayoutDesktop, TheStrutsGiveTheWorkAreaTheWindowManagerPublishes) {
  const QRect monitor(0, 0, 1280, 800);
  EXPECT_EQ(usableAreaFromStruts(monitor), QRect(0, 24, 1280, 776));
  EXPECT_EQ(publishedWorkArea(), usableAreaFromStruts(monitor));
  {
    Dock dock({0, 100, 50, 300}, {50, 0, 0, 0, 100, 399, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(dock);
    const QRect expected(50, 24, 1230, 776);
    EXPECT_TRUE(waitFor([&] { return publishedWorkArea() == expected && usableAreaFromStruts(monitor) == expected; }))
        << testing::PrintToString(publishedWorkArea().value_or(QRect())) << " "
        << testing::PrintToString(usableAreaFromStruts(monitor));
  }
  // A dock on another virtual desktop reserves nothing on this one.
  {
    Dock elsewhere({0, 700, 1280, 100}, {0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 1279}, 1);
    ASSERT_TRUE(elsewhere);
    auto& x = platform::linux_x11::X11Connection::shared();
    const auto managed = [&] {
      std::lock_guard lock(x.mutex);
      const auto clients = platform::linux_x11::windowListProperty(x.get(), "_NET_CLIENT_LIST");
      return std::find(clients.begin(), clients.end(), elsewhere.window()) != clients.end();
    };
    ASSERT_TRUE(waitFor(managed));
    // The window manager may put a new dock on the current desktop whatever
    // it asked for; it is moved, and where it is counts once the window
    // manager gives the second desktop's work area without the strip.
    elsewhere.moveToDesktop(1);
    const auto onSecondDesktop = [&] {
      std::lock_guard lock(x.mutex);
      return platform::linux_x11::cardinalProperty(x.get(), elsewhere.window(), "_NET_WM_DESKTOP") == 1ul;
    };
    ASSERT_TRUE(waitFor([&] { return onSecondDesktop() && publishedWorkArea(1) == QRect(0, 24, 1280, 676); }))
        << "second desktop's work area " << testing::PrintToString(publishedWorkArea(1).value_or(QRect()));
    ASSERT_TRUE(onSecondDesktop());
    EXPECT_EQ(usableAreaFromStruts(monitor), QRect(0, 24, 1280, 776));
    EXPECT_EQ(publishedWorkArea(), usableAreaFromStruts(monitor));
  }
  // The steps that follow find the desktop as it was.
  EXPECT_TRUE(waitFor([&] { return publishedWorkArea() == QRect(0, 24, 1280, 776); }));
}

// Run with ORVANE_TEST_DESKTOP_SCREENS="1281x800+0+0 1024x768+1281+200": an odd
// width on the left, and a monitor on the right that starts 200 px lower.
class TwoMonitorLayout : public WindowLayoutDesktop {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("ORVANE_TEST_DESKTOP_SCREENS").split(' ', Qt::SkipEmptyParts).size() != 2) {
      GTEST_SKIP() << "runs in the two-monitor desktop (test desktop_actions_two_monitors)";
    }
    WindowLayoutDesktop::SetUp();
    const auto monitors = screens.screens();
    ASSERT_EQ(monitors.size(), 2u);
    // The tray reserves the top 24 px of the first monitor; its strip lies
    // above the lower monitor, which loses nothing.
    ASSERT_EQ(monitors[0].visibleFrame, QRect(0, 24, 1281, 776));
    ASSERT_EQ(monitors[1].visibleFrame, QRect(1281, 200, 1024, 768));
  }
};

TEST_F(TwoMonitorLayout, TheMonitorHoldingTheWindowTakesIt) {
  struct Case {
    const char* name;
    QRect from;
    L layout;
    QRect expected;
  };
  const Case cases[] = {
      {"odd width on the left", {100, 100, 500, 300}, L::leftHalf, {0, 24, 640, 776}},
      {"odd width on the left, right half", {100, 100, 500, 300}, L::rightHalf, {641, 24, 640, 776}},
      {"lower monitor, right half", {1400, 300, 400, 300}, L::rightHalf, {1793, 200, 512, 768}},
      {"lower monitor, top half", {1400, 300, 400, 300}, L::topHalf, {1281, 200, 1024, 384}},
      {"lower monitor, bottom half", {1400, 300, 400, 300}, L::bottomHalf, {1281, 584, 1024, 384}},
      // Across the edge: the monitor with the window's centre.
      {"across the edge", {1000, 300, 700, 300}, L::leftThird, {1281, 200, 341, 768}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    placeWindow(c.from);
    layout().moveResizeFrontWindow(c.layout);
    EXPECT_EQ(windowFrame(), c.expected);
  }
  EXPECT_TRUE(internalFailures.isEmpty()) << internalFailures.join(", ").toStdString();
}

// The strips panels reserve stay clear on each monitor, as they do for the
// window manager's own maximised windows: the tray's along the top of the
// first monitor, and a dock added at the foot of the lower one (whose strut
// counts from the root's bottom edge, which is the lower monitor's own).
TEST_F(TwoMonitorLayout, LayoutsLeaveThePanelsStripsClearOnEachMonitor) {
  target.command("maximize");
  ASSERT_TRUE(waitFor([&] { return windowFrame() == QRect(0, 24, 1281, 776); }))
      << testing::PrintToString(windowFrame());
  layout().moveResizeFrontWindow(L::rightHalf);
  EXPECT_EQ(windowFrame(), QRect(641, 24, 640, 776));
  layout().moveResizeFrontWindow(L::topHalf);
  EXPECT_EQ(windowFrame(), QRect(0, 24, 1281, 388));

  Dock dock({1281, 928, 1024, 40}, {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 1281, 2304});
  ASSERT_TRUE(dock);
  ASSERT_TRUE(waitFor([&] { return screens.screens().at(1).visibleFrame == QRect(1281, 200, 1024, 728); }))
      << testing::PrintToString(screens.screens().at(1).visibleFrame);
  EXPECT_EQ(screens.screens().at(0).visibleFrame, QRect(0, 24, 1281, 776));
  placeWindow({1400, 300, 400, 300});
  layout().moveResizeFrontWindow(L::bottomHalf);
  EXPECT_EQ(windowFrame(), QRect(1281, 564, 1024, 364));
  target.command("maximize");
  EXPECT_TRUE(waitFor([&] { return windowFrame() == QRect(1281, 200, 1024, 728); }))
      << "the window manager's own maximised frame: " << testing::PrintToString(windowFrame());
  EXPECT_TRUE(internalFailures.isEmpty()) << internalFailures.join(", ").toStdString();
}

}  // namespace
