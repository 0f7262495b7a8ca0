// The hint panel on a real desktop (window manager, X server): it never takes
// the focus from the window being typed into, stays above on every workspace,
// and sits where its placement says.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include "common/Clock.h"
#include "desktop/TestDesktop.h"
#include "hint/HintPanel.h"
#include "hint/HintWindowController.h"
#include "hint/HintWindowTestStores.h"
#include "platform/FileUserDefaults.h"
#include "store/ConfigurationStore.h"
#include "store/PreferencesManager.h"

// Xlib's macros clash with Qt's names: include it last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using testdesktop::waitFor;

namespace {

class HintPanelDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testdesktop::isRunningInTestDesktop()) << "run through tests/desktop/run-in-test-desktop.sh";
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    std::vector<FlatKeysAndActionRow> rows;
    for (int key : {0, 1, 2}) {
      FlatKeysAndActionRow row;
      row.keys = {key};
      row.action = Action(Action::Kind::Sleep{}, QStringLiteral("Row %1").arg(key));
      rows.push_back(row);
    }
    stores.saveBindings(rows);
    controller = std::make_unique<HintWindowController>(stores.dependencies(), panel);
    panel->setController(controller.get());
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
  }

  std::vector<unsigned long> cardinals(Window w, const char* name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(display, w, XInternAtom(display, name, False), 0, 64, False, type, &actual, &format, &count,
                           &after, &data) == Success && data) {
      for (unsigned long i = 0; i < count; ++i) out.push_back(reinterpret_cast<unsigned long*>(data)[i]);
    }
    if (data) XFree(data);
    return out;
  }
  Window activeWindow() {
    const auto v = cardinals(DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return v.empty() ? 0 : v.front();
  }
  void showPanel() {
    controller->showSharedWindowWithDelay(LeaderKey(), {});
    clock->advance(0);
  }

  Display* display = nullptr;
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>();
  HintWindowTestStores stores{clock};
  std::shared_ptr<HintPanel> panel = std::make_shared<HintPanel>();
  std::unique_ptr<HintWindowController> controller;
};

}  // namespace

TEST_F(HintPanelDesktopTest, NeverTakesTheFocusAndTypingGoesOn) {
  QLineEdit field;
  field.setWindowTitle("hint focus target");
  field.resize(300, 40);
  field.show();
  field.activateWindow();
  ASSERT_TRUE(waitFor([&] { return field.isActiveWindow() && activeWindow() == field.winId(); }));

  showPanel();
  ASSERT_TRUE(waitFor([&] { return panel->isVisible() && panel->windowHandle()->isExposed(); }));
  testdesktop::toolOutput("xdotool", {"type", "--delay", "20", "abc"});
  EXPECT_TRUE(waitFor([&] { return field.text() == "abc"; }));
  EXPECT_TRUE(field.isActiveWindow());
  EXPECT_EQ(activeWindow(), field.winId());
  EXPECT_FALSE(panel->isActiveWindow());
}

TEST_F(HintPanelDesktopTest, AboveOnEveryWorkspaceAtItsPlace) {
  showPanel();
  ASSERT_TRUE(waitFor([&] { return panel->isVisible() && panel->windowHandle()->isExposed(); }));
  const Window w = panel->winId();
  EXPECT_TRUE(waitFor([&] {
    const auto desktop = cardinals(w, "_NET_WM_DESKTOP", XA_CARDINAL);
    // Format-32 data comes as longs: compare the low 32 bits.
    return !desktop.empty() && (desktop.front() & 0xFFFFFFFFul) == 0xFFFFFFFFul;
  }));
  const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
  EXPECT_TRUE(waitFor([&] {
    const auto states = cardinals(w, "_NET_WM_STATE", XA_ATOM);
    return std::find(states.begin(), states.end(), above) != states.end();
  }));

  // Centred, its top at 85 % of the usable height, as the fresh layout says.
  const QRect usable = panel->screen()->availableGeometry();
  EXPECT_TRUE(waitFor([&] {
    const QRect frame = panel->geometry();
    return std::abs(frame.center().x() - usable.center().x()) <= 1 &&
           std::abs(frame.top() - (usable.y() + usable.height() - 0.85 * usable.height())) <= 1;
  })) << panel->geometry().x() << "," << panel->geometry().y();
  EXPECT_TRUE(controller->interactionSnapshot().isVisible);
}
