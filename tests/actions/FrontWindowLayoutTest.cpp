#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "actions/FrontWindowLayout.h"

using actions::FrontWindowLayout;
using platform::ScreenInfo;
using L = WindowLayoutKind;

namespace {

class FakeWorkspace : public platform::Workspace {
 public:
  std::optional<platform::ApplicationInfo> front;
  std::optional<platform::ApplicationInfo> frontmostApplication() const override { return front; }
  std::vector<platform::ApplicationInfo> runningApplications() const override { return {}; }
  bool applicationExists(const QString&) const override { return false; }
  std::optional<QString> pathForBundleIdentifier(const QString&) const override { return std::nullopt; }
};

// A window manager that applies requests at once, optionally holding the
// window to a maximum size or failing one request.
class FakeWindows : public platform::WindowControl {
 public:
  std::map<qint64, WindowId> focused;
  std::map<WindowId, QRect> frames;
  std::optional<QSize> maximumSize;
  int failSetSizeCall = 0;  // 1-based; 0: none
  int setPositionError = 0;
  int setSizeCalls = 0;
  bool windowManager = true;

  bool hasWindowManager() const override { return windowManager; }
  std::optional<WindowId> focusedWindow(qint64 pid) const override {
    const auto it = focused.find(pid);
    return it == focused.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<QRect> frame(WindowId w) const override {
    const auto it = frames.find(w);
    return it == frames.end() ? std::nullopt : std::optional(it->second);
  }
  int setSize(WindowId w, QSize size) override {
    if (++setSizeCalls == failSetSizeCall) return 3;
    if (maximumSize) size = size.boundedTo(*maximumSize);
    frames[w].setSize(size);
    return 0;
  }
  int setPosition(WindowId w, QPoint p) override {
    if (setPositionError) return setPositionError;
    frames[w].moveTopLeft(p);
    return 0;
  }
  std::optional<QRect> settledFrame(WindowId w, const QRect&, int) override { return frame(w); }
};

class FakeScreens : public platform::Screens {
 public:
  std::vector<ScreenInfo> list;
  std::vector<ScreenInfo> screens() const override { return list; }
  std::optional<ScreenInfo> mainScreen() const override {
    return list.empty() ? std::nullopt : std::optional(list.front());
  }
};

struct Report {
  QString operation;
  std::optional<int> code;
  bool operator==(const Report&) const = default;
};

void PrintTo(const Report& r, std::ostream* os) {
  *os << r.operation.toStdString() << "/" << (r.code ? std::to_string(*r.code) : "-");
}

// Two monitors: 1280x800 at the origin with a 24 px panel on top, and a
// 1024x768 one to its right that starts 200 px lower.
const ScreenInfo kLeft{{0, 0, 1280, 800}, {0, 24, 1280, 776}};
const ScreenInfo kRightLow{{1280, 200, 1024, 768}, {1280, 200, 1024, 768}};

// The frontmost application 42 with its window 7 on the left monitor.
struct Desk {
  Desk() {
    workspace.front = platform::ApplicationInfo{"/usr/bin/editor", "editor", "Editor", 42};
    windows.focused[42] = 7;
    windows.frames[7] = QRect(100, 100, 400, 300);
    screens.list = {kLeft, kRightLow};
  }
  // With `deferred`, background work and main-thread reports wait in queues
  // until the test runs them; otherwise both run at once.
  FrontWindowLayout layout(bool deferred = false) {
    const auto run = [deferred](std::deque<std::function<void()>>& queue) {
      return [deferred, &queue](std::function<void()> work) {
        if (deferred) {
          queue.push_back(std::move(work));
        } else {
          work();
        }
      };
    };
    return FrontWindowLayout({workspace, windows, screens,
                              {[this](L, const QString& op, std::optional<int> code) { reports.push_back({op, code}); },
                               [this](L) { ++userFailures; }},
                              run(background),
                              run(mainThread)});
  }
  static void runAll(std::deque<std::function<void()>>& queue) {
    while (!queue.empty()) {
      auto work = std::move(queue.front());
      queue.pop_front();
      work();
    }
  }

  FakeWorkspace workspace;
  FakeWindows windows;
  FakeScreens screens;
  std::vector<Report> reports;
  int userFailures = 0;
  std::deque<std::function<void()>> background, mainThread;
};

TEST(FrontWindowLayoutTargets, LayoutsOfAVisibleAreaInTopLeftCoordinates) {
  struct Case {
    L layout;
    QRect visible;
    QRect expected;
  };
  const Case cases[] = {
      // An odd width: the half is rounded down before anything else.
      {L::leftHalf, {0, 0, 1441, 900}, {0, 0, 720, 900}},
      {L::rightHalf, {0, 0, 1441, 900}, {721, 0, 720, 900}},
      // "Top" is the smaller y here; a monitor lower than its neighbour keeps its offset.
      {L::topHalf, {1280, 200, 1024, 767}, {1280, 200, 1024, 383}},
      {L::bottomHalf, {1280, 200, 1024, 767}, {1280, 584, 1024, 383}},
      {L::leftThird, {0, 24, 1280, 776}, {0, 24, 426, 776}},
      {L::centerThird, {0, 24, 1280, 776}, {426, 24, 426, 776}},
      {L::rightThird, {0, 24, 1280, 776}, {854, 24, 426, 776}},
      {L::leftTwoThirds, {0, 24, 1280, 776}, {0, 24, 852, 776}},
      {L::rightTwoThirds, {0, 24, 1280, 776}, {428, 24, 852, 776}},
      {L::maximize, {1280, 200, 1024, 768}, {1280, 200, 1024, 768}},
      // 72% x 78%, centred; the half-pixel origin widens the integral frame.
      {L::center, {0, 0, 1001, 1001}, {140, 110, 721, 781}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FrontWindowLayout::targetFrame(c.layout, c.visible), c.expected) << windowLayoutId(c.layout).toStdString();
  }
}

TEST(FrontWindowLayoutScreens, OverlapAndCentreChooseTheMonitor) {
  const std::vector<ScreenInfo> two{{{0, 0, 1000, 800}, {}}, {{1000, 0, 1000, 800}, {}}};
  // Equal overlap keeps the monitor listed first.
  EXPECT_EQ(FrontWindowLayout::screenOverlappingMost({900, 100, 200, 100}, two)->frame.x(), 0);
  EXPECT_EQ(FrontWindowLayout::screenOverlappingMost({950, 100, 200, 100}, two)->frame.x(), 1000);
  // The centre decides before the overlap does; off every monitor, the overlap.
  EXPECT_EQ(FrontWindowLayout::screenContaining({500, 100, 1000, 100}, two)->frame.x(), 1000);
  EXPECT_EQ(FrontWindowLayout::screenContaining({1900, -500, 200, 600}, two)->frame.x(), 1000);
  EXPECT_FALSE(FrontWindowLayout::screenContaining({0, 0, 10, 10}, {}));
}

TEST(FrontWindowLayout, MovesTheFocusedWindowOnTheMonitorThatHoldsIt) {
  Desk t;
  auto& windows = t.windows;
  windows.frames[7] = QRect(1500, 400, 300, 200);
  t.layout().moveResizeFrontWindow(L::rightHalf);
  EXPECT_EQ(windows.frames[7], QRect(1792, 200, 512, 768));
  EXPECT_TRUE(t.reports.empty());
  EXPECT_EQ(t.userFailures, 0);

  windows.frames[7] = QRect(100, 100, 400, 300);
  t.layout().moveResizeFrontWindow(L::bottomHalf);
  EXPECT_EQ(windows.frames[7], QRect(0, 412, 1280, 388));
}

TEST(FrontWindowLayout, FailuresReportTheirStepAndOnlySetterFailuresReachTheUser) {
  struct Case {
    const char* name;
    std::function<void(Desk&)> arrange;
    std::vector<Report> reports;
    int userFailures;
  };
  const Case cases[] = {
      // Nothing would take the request: the user is told, as for a refused one.
      {"no window manager", [](auto& t) { t.windows.windowManager = false; }, {}, 1},
      {"no frontmost application", [](auto& t) { t.workspace.front.reset(); }, {{"frontmostApplication", {}}}, 0},
      {"no window", [](auto& t) { t.windows.focused.clear(); }, {{"focusedWindow", {}}}, 0},
      {"no frame", [](auto& t) { t.windows.frames.clear(); }, {{"windowFrame", {}}}, 0},
      {"no monitor", [](auto& t) { t.screens.list.clear(); }, {{"windowFrame", {}}}, 0},
      {"first size refused", [](auto& t) { t.windows.failSetSizeCall = 1; }, {{"setWindowSizeInitial", 3}}, 1},
      {"final size refused", [](auto& t) { t.windows.failSetSizeCall = 2; }, {{"setWindowSizeFinal", 3}}, 1},
      {"position refused", [](auto& t) { t.windows.setPositionError = 9; }, {{"setWindowPosition", 9}}, 1},
      // A window that stays smaller is laid out as far as it goes, silently.
      {"verification miss", [](auto& t) { t.windows.maximumSize = QSize(500, 500); }, {{"verifyWindowFrame", {}}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Desk t;
    c.arrange(t);
    t.layout().moveResizeFrontWindow(L::maximize);
    EXPECT_EQ(t.reports, c.reports);
    EXPECT_EQ(t.userFailures, c.userFailures);
  }
}

TEST(FrontWindowLayout, WindowStepsRunInTheBackgroundWithTheMonitorsOfTheRequest) {
  Desk t;
  t.windows.failSetSizeCall = 1;
  FrontWindowLayout layout = t.layout(/*deferred=*/true);
  layout.moveResizeFrontWindow(L::leftHalf);
  // Nothing touched the window yet; monitors read now count, not later ones.
  EXPECT_EQ(t.windows.setSizeCalls, 0);
  t.screens.list.clear();
  Desk::runAll(t.background);
  EXPECT_EQ(t.windows.setSizeCalls, 1);
  // Reports reach the main thread only.
  EXPECT_TRUE(t.reports.empty());
  EXPECT_EQ(t.userFailures, 0);
  Desk::runAll(t.mainThread);
  EXPECT_EQ(t.reports, (std::vector<Report>{{"setWindowSizeInitial", 3}}));
  EXPECT_EQ(t.userFailures, 1);
}

}  // namespace
