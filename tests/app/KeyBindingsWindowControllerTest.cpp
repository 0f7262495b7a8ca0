// The key-bindings window as the app reaches it (offscreen): made once on
// demand, shown in front with the window manager asked to activate it,
// toggled, hidden by the launch decision, a row revealed; and a recording
// running when the window closes switches the key engine back on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>

#include "app/AppFolder.h"
#include "app/KeyBindingsWindowController.h"
#include "common/Clock.h"
#include "editor/recording/ShortcutRecorderView.h"
#include "platform/FileUserDefaults.h"
#include "store/ConfigurationStore.h"
#include "store/PreferencesManager.h"

namespace {

FlatKeysAndActionRow row(int key) {
  FlatKeysAndActionRow r;
  r.leaderKey = LeaderKey::hold(49, true);
  r.keys = {key};
  r.action = Action(Action::Kind::OpenURL{QStringLiteral("https://example.com"), std::nullopt, std::nullopt, std::nullopt});
  return r;
}

class KeyBindingsWindowControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults = apptest::folderDefaults(dir);
    preferences = std::make_unique<PreferencesManager>(defaults);
    store = std::make_unique<ConfigurationStore>(apptest::folderStoreOptions(dir, nullptr, &center));
    AppConfiguration configuration;
    configuration.setBindings({first, row(1)});
    store->save(configuration, ConfigurationStore::WriteMode::synchronous);
  }

  KeyBindingsWindowController& controller() {
    if (!m_controller) {
      KeyBindingsWindowController::Dependencies deps;
      deps.window.store = store.get();
      deps.window.preferences = preferences.get();
      deps.window.notifications = &center;
      deps.activateWindow = [this](QWidget* window, const QString&) {
        activations << window;
        window->activateWindow();
        return true;
      };
      deps.willShow = [this] { ++willShow; };
      deps.activeWindow = [this] { return active; };
      deps.activateOtherWindow = [this](quint64 window) { focusedAgain << window; };
      deps.isWindowInView = [this](quint64 window) { return !putAway.contains(window); };
      if (holdGiveBack) {
        deps.afterHidden = [this](quint64, std::function<void()> then) { heldGiveBacks.push_back(std::move(then)); };
      }
      m_controller = std::make_unique<KeyBindingsWindowController>(std::move(deps));
    }
    return *m_controller;
  }

  // Lets queued work and the window system's events run.
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  QTemporaryDir dir;
  NotificationCenter center;
  std::shared_ptr<platform::FileUserDefaults> defaults;
  std::unique_ptr<PreferencesManager> preferences;
  std::unique_ptr<ConfigurationStore> store;
  const FlatKeysAndActionRow first = row(0);
  QList<QWidget*> activations;
  std::optional<quint64> active;  // the window manager's active window
  QList<quint64> focusedAgain;
  QSet<quint64> putAway;  // minimized, or on another workspace
  bool holdGiveBack = false;  // the window manager is not done with the hide until told
  std::vector<std::function<void()>> heldGiveBacks;
  int willShow = 0;
  std::unique_ptr<KeyBindingsWindowController> m_controller;
};

TEST_F(KeyBindingsWindowControllerTest, ShowMakesTheWindowOnceAndAsksTheWindowManagerToActivateIt) {
  // A new window that comes up active by itself (as here) needs no request:
  // one sent later could take the focus back from wherever it went since.
  controller().hideIfLoaded();
  EXPECT_FALSE(controller().isLoaded()) << "hiding made the window";

  controller().show();
  ASSERT_TRUE(controller().isLoaded());
  editor::KeyBindingsWindow* window = controller().window();
  settle();
  EXPECT_TRUE(window->isVisible());
  ASSERT_TRUE(window->isActiveWindow());
  EXPECT_EQ(activations, QList<QWidget*>{});
  EXPECT_EQ(willShow, 1);
  // Wholly on the screen (the offscreen screen is narrower than its least width).
  EXPECT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry()));

  // Shown again: the same window, asked once more.
  controller().show();
  settle();
  EXPECT_EQ(controller().window(), window);
  EXPECT_EQ(activations, QList<QWidget*>{window});
  EXPECT_EQ(willShow, 2);

  controller().hideIfLoaded();
  EXPECT_FALSE(window->isVisible());

  // Left off the screen, it comes back inside the usable area.
  const QRect visible = window->screen()->availableGeometry();
  window->move(visible.right() + 500, visible.bottom() + 500);
  controller().show();
  settle();
  // (The window is wider than the offscreen screen: its right edge meets the area's.)
  EXPECT_NEAR(window->frameGeometry().right(), visible.right(), 4);
  EXPECT_GE(window->frameGeometry().top(), visible.top());
}

TEST_F(KeyBindingsWindowControllerTest, ToggleHidesTheActiveWindowAndBringsItBack) {
  controller().toggle();
  settle();
  editor::KeyBindingsWindow* window = controller().window();
  ASSERT_TRUE(window && window->isVisible());
  QApplication::setActiveWindow(window);
  ASSERT_EQ(QApplication::activeWindow(), window);
  controller().toggle();
  settle();
  EXPECT_FALSE(window->isVisible()) << "the toggle left the active window open";
  EXPECT_EQ(focusedAgain, QList<quint64>{}) << "no window was active before it came up";

  // Open but not the active window (another application in front): it comes forward.
  controller().toggle();
  settle();
  ASSERT_TRUE(window->isVisible());
  QApplication::setActiveWindow(nullptr);
  const auto before = activations.size();
  controller().toggle();
  settle();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(activations.size(), before + 1);
}

// Hidden by the toggle, the window asks for the window the user was in just
// before it became active (some window managers focus nothing while a key
// sequence holds the keyboard): the one active when it came up, or one the
// user went to while it stayed open; never a window of the app's own.
TEST_F(KeyBindingsWindowControllerTest, ToggleHidingGivesTheFocusBackToTheWindowTheUserCameFrom) {
  constexpr quint64 kFirst = 0x4200001, kSecond = 0x4400001;
  active = kFirst;
  controller().toggle();
  settle();
  editor::KeyBindingsWindow* window = controller().window();
  ASSERT_TRUE(window && window->isVisible());
  const auto own = static_cast<quint64>(window->winId());
  // The user goes to another program's window, then back through one of the
  // app's own windows.
  QWidget settingsWindow;
  settingsWindow.show();
  settle();
  for (const quint64 next : {kSecond, static_cast<quint64>(settingsWindow.winId()), own}) {
    active = next;
    controller().activeWindowChanged(next);
  }
  controller().show();  // shown again while in front: the window before stays the one
  settle();
  QApplication::setActiveWindow(window);
  controller().toggle();
  settle();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(focusedAgain, QList<quint64>{kSecond});

  // Brought back while no window was active: nothing to give back.
  active.reset();
  controller().show();
  settle();
  QApplication::setActiveWindow(window);
  controller().toggle();
  settle();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(focusedAgain, QList<quint64>{kSecond});

  // The window the user came from, minimized or sent to another workspace
  // since: left where it is, the window manager chooses.
  active = kFirst;
  controller().show();
  settle();
  putAway << kFirst;
  QApplication::setActiveWindow(window);
  controller().toggle();
  settle();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(focusedAgain, QList<quint64>{kSecond});
}

// The focus goes back once the window manager is done with the hide, not
// before; shown again meanwhile, the window keeps it.
TEST_F(KeyBindingsWindowControllerTest, ToggleHidingGivesTheFocusBackOnceTheWindowManagerIsDoneWithTheHide) {
  constexpr quint64 kBefore = 0x4200001;
  holdGiveBack = true;
  active = kBefore;
  controller().toggle();
  settle();
  editor::KeyBindingsWindow* window = controller().window();
  ASSERT_TRUE(window && window->isVisible());
  QApplication::setActiveWindow(window);
  controller().toggle();
  settle();
  EXPECT_FALSE(window->isVisible());
  ASSERT_EQ(heldGiveBacks.size(), 1u);
  EXPECT_TRUE(focusedAgain.isEmpty()) << "asked for the window before the window manager was done with the hide";
  std::exchange(heldGiveBacks, {}).front()();
  EXPECT_EQ(focusedAgain, QList<quint64>{kBefore});

  controller().show();
  settle();
  QApplication::setActiveWindow(window);
  controller().toggle();
  settle();
  ASSERT_EQ(heldGiveBacks.size(), 1u);
  controller().show();
  settle();
  std::exchange(heldGiveBacks, {}).front()();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(focusedAgain, QList<quint64>{kBefore}) << "the window shown again lost the focus to the one before";
}

TEST_F(KeyBindingsWindowControllerTest, RevealShowsTheWindowWithTheRowSelected) {
  controller().revealRow(first.id);
  settle();
  ASSERT_TRUE(controller().window()->isVisible());
  EXPECT_EQ(controller().window()->state().selection().selectedRowIDs(), QSet<QUuid>{first.id});
}

TEST_F(KeyBindingsWindowControllerTest, ClosingTheWindowWhileARecordingRunsSwitchesTheEngineBackOn) {
  controller().show();
  settle();
  QStringList engine;
  editor::ShortcutRecorderView::Environment environment;
  environment.engine = {[&] { engine << "off"; }, {}, [&] { engine << "on"; }};
  environment.isKeyDown = [](int) { return false; };
  environment.currentModifierFlags = [] { return std::uint64_t{0}; };
  auto* recorder = new editor::ShortcutRecorderView({}, environment, controller().window());
  recorder->show();
  recorder->primaryButton()->click();
  ASSERT_TRUE(recorder->controller().isRecording());
  EXPECT_EQ(engine, QStringList{"off"});

  controller().window()->close();
  settle();
  EXPECT_FALSE(recorder->controller().isRecording());
  EXPECT_EQ(engine, (QStringList{"off", "on"}));
}

}  // namespace
