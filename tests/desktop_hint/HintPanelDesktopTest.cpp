// The hint panel on a real desktop (window manager, X server): it never takes
// the focus from the window being typed into, stays above on every workspace,
// sits where its placement says, on the monitor of the focused window, shows
// its rows' tool tips and lists its rows to screen readers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QToolTip>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include "common/Clock.h"
#include "desktop/TestDesktop.h"
#include "hint/HintPanel.h"
#include "hint/HintWindowController.h"
#include "hint/HintWindowTestStores.h"
#include "platform/linux/AtspiMenuAccessibility.h"
#include "platform/linux/X11ActiveWindow.h"
#include "platform/linux/X11PanelWindowing.h"
#include "platform/FileUserDefaults.h"
#include "store/ConfigurationStore.h"
#include "store/PreferencesManager.h"
#include "support/BuildPaths.h"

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
  std::shared_ptr<HintPanel> panel = std::make_shared<HintPanel>(std::make_shared<platform::linux_x11::X11PanelWindowing>());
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

// The pointer rests on a row of the panel, which is never the active window:
// the row's tool tip comes up all the same.
TEST_F(HintPanelDesktopTest, RowToolTipsShowOnTheInactivePanel) {
  QLineEdit field;
  field.setWindowTitle("hint tool tip focus");
  field.resize(300, 40);
  field.show();
  field.activateWindow();
  ASSERT_TRUE(waitFor([&] { return field.isActiveWindow(); }));
  showPanel();
  ASSERT_TRUE(waitFor([&] { return panel->isVisible() && panel->windowHandle()->isExposed(); }));
  ASSERT_FALSE(panel->isActiveWindow());

  // The first row's description, away from the key caps.
  const QPoint row = panel->mapToGlobal(QPoint(panel->width() / 2, 31 + 6 + 13));
  auto toolTip = [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->inherits("QTipLabel") && widget->isVisible()) return QToolTip::text();
    }
    return QString();
  };
  // A small move on the row wakes the tool tip's timer once the pointer is over it.
  for (int step = 0; step < 20 && toolTip().isEmpty(); ++step) {
    testdesktop::toolOutput("xdotool", {"mousemove", QString::number(row.x() + step % 2), QString::number(row.y())});
    waitFor([&] { return !toolTip().isEmpty(); }, std::chrono::milliseconds(1500));
  }
  EXPECT_EQ(toolTip(), "Row 0");
  EXPECT_TRUE(field.isActiveWindow());
}

// Two monitors side by side: the window with the keyboard focus is on the
// right one, the pointer on the left one. The panel opens on the right one.
TEST(HintPanelTwoMonitors, OpensOnTheMonitorOfTheFocusedWindow) {
  if (qEnvironmentVariable("ORVANE_TEST_DESKTOP_SCREENS").split(' ', Qt::SkipEmptyParts).size() != 2)
    GTEST_SKIP() << "runs in the two-monitor desktop (test desktop_hint_two_monitors)";
  ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
  const auto screens = QGuiApplication::screens();
  ASSERT_EQ(screens.size(), 2);
  QScreen* right = screens[0]->geometry().x() > screens[1]->geometry().x() ? screens[0] : screens[1];
  QScreen* left = right == screens[0] ? screens[1] : screens[0];

  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>();
  HintWindowTestStores stores{clock};
  FlatKeysAndActionRow row;
  row.keys = {0};
  row.action = Action(Action::Kind::Sleep{}, QStringLiteral("Row"));
  stores.saveBindings({row});
  auto panel = std::make_shared<HintPanel>(std::make_shared<platform::linux_x11::X11PanelWindowing>());
  panel->setActiveWindowFrame(platform::linux_x11::focusedWindowPlace);
  HintWindowController controller(stores.dependencies(), panel);
  panel->setController(&controller);

  for (QScreen* focused : {right, left}) {
    QScreen* pointer = focused == right ? left : right;
    SCOPED_TRACE(focused->name().toStdString());
    QLineEdit field;
    field.setWindowTitle("hint focused monitor");
    field.setGeometry(QRect(focused->geometry().center() - QPoint(150, 20), QSize(300, 40)));
    field.show();
    field.activateWindow();
    ASSERT_TRUE(waitFor([&] {
      return field.isActiveWindow() && QGuiApplication::screenAt(field.geometry().center()) == focused;
    }));
    const QPoint away = pointer->geometry().center();
    testdesktop::toolOutput("xdotool", {"mousemove", QString::number(away.x()), QString::number(away.y())});
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::screenAt(QCursor::pos()) == pointer; }));

    controller.showSharedWindowWithDelay(LeaderKey(), {});
    clock->advance(0);
    ASSERT_TRUE(waitFor([&] { return panel->isVisible() && panel->windowHandle()->isExposed(); }));
    EXPECT_TRUE(waitFor([&] { return QGuiApplication::screenAt(panel->geometry().center()) == focused; }))
        << panel->geometry().x() << "," << panel->geometry().y();
    controller.stopShowingSharedWindow();
    ASSERT_TRUE(waitFor([&] { return !panel->isVisible(); }));
  }
}

// The app's own hint window, shown at launch for a UI test, as a screen reader
// reads it over the accessibility bus: one list item per row, with the row's label.
TEST(HintWindowAccessibility, TheAppsHintWindowListsItsRowsToScreenReaders) {
  ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
  QTemporaryDir dir;
  AppConfiguration configuration;
  std::vector<FlatKeysAndActionRow> rows;
  for (auto [key, text] : {std::pair{0, "Open the mail"}, std::pair{1, "Search the web"}}) {
    FlatKeysAndActionRow row;
    row.leaderKey = LeaderKey::hold(49, true);
    row.keys = {key};
    row.action = Action(Action::Kind::Sleep{}, QString::fromUtf8(text));
    rows.push_back(row);
  }
  configuration.setBindings(rows);
  QFile file(dir.filePath("bindings.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(ConfigurationStore::encodeVerified(configuration));
  file.close();

  QProcess app;
  app.setProcessChannelMode(QProcess::ForwardedChannels);
  app.start(testsupport::builtProgram("orvane"),
            {"--debug-ui-testing", "--debug-show-hint-window", "--debug-hide-key-bindings-window",
             "--debug-key-bindings-config", file.fileName()});
  ASSERT_TRUE(app.waitForStarted());

  platform::linux_x11::AtspiMenuAccessibility accessibility(2000);
  QStringList items;
  std::function<void(const std::shared_ptr<platform::AccessibleElement>&, int)> collect =
      [&](const std::shared_ptr<platform::AccessibleElement>& element, int depth) {
        if (!element || depth > 6) return;
        if (element->role() == QStringLiteral("list item")) items << element->title().value_or(QString());
        if (const auto children = element->children()) {
          for (const auto& child : *children) collect(child, depth + 1);
        }
      };
  const bool found = waitFor(
      [&] {
        items.clear();
        collect(accessibility.applicationElement(app.processId()), 0);
        return items.size() >= 2;
      },
      std::chrono::seconds(30));
  app.terminate();
  app.waitForFinished(10000);
  ASSERT_TRUE(found) << items.join(" | ").toStdString();
  EXPECT_EQ(items, QStringList({"A, Open the mail", "S, Search the web"}));
}
