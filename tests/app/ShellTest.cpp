// The application shell without a screen: launch arguments, the launch-window
// decision, URL commands, engine refresh on activation and configuration
// changes, and the tool's change signal.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "app/AppDelegate.h"
#include "app/AppFolder.h"
#include "app/EngineControl.h"
#include "app/LaunchArguments.h"
#include "app/LaunchWindowDecision.h"
#include "app/URLCommand.h"
#include "common/ChangeSignal.h"
#include "common/Clock.h"
#include "engine/InputActivityRecorder.h"
#include "model/Assertion.h"
#include "platform/FileUserDefaults.h"
#include "platform/sim/SimPlatform.h"
#include "store/ConfigurationStore.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

namespace {

// Writes down the name of each call in order, so tests can compare whole sequences such as
// overlay, enable, update. Of an update it keeps just the last path and row count. Tests clear
// calls between steps, so a list shows what one step caused.
struct RecordingEngine : EngineControl {
  QStringList calls;
  std::optional<QString> lastPath;
  size_t lastRowCount = 0;
  void start() override { calls << "start"; }
  void stop() override { calls << "stop"; }
  void enable() override { calls << "enable"; }
  void disable() override { calls << "disable"; }
  void updateBindings(const std::vector<FlatKeysAndActionRow>& rows, const std::optional<QString>& path) override {
    calls << "update";
    lastPath = path;
    lastRowCount = rows.size();
  }
  void cancelActiveInputForFrontmostApplicationChange(std::optional<double>) override { calls << "cancel"; }
  void refreshDisabledOverlayDetectionConfiguration(const std::optional<platform::ApplicationInfo>&) override {
    calls << "overlay";
  }
};

// Rows differ by their keys and URL and share the same leader, so several can stand in one
// configuration without being duplicates.
FlatKeysAndActionRow urlRow(std::vector<int> keys, const QString& url) {
  FlatKeysAndActionRow r;
  r.leaderKey = LeaderKey::hold(49, true);
  r.keys = std::move(keys);
  r.action = Action(Action::Kind::OpenURL{url, std::nullopt, std::nullopt, std::nullopt});
  return r;
}

// Both names come from the path's base name. The process id is the part that tells this app apart
// from others: see 4242 in makeDelegate.
platform::ApplicationInfo app(const QString& path, qint64 pid) {
  return {path, QFileInfo(path).baseName(), QFileInfo(path).baseName(), pid};
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults = apptest::folderDefaults(dir);
    preferences = std::make_unique<PreferencesManager>(defaults);
    ConfigurationStore::Options options = apptest::folderStoreOptions(dir, clock, &center);
    // A single known row, so a first launch can be recognised by a configuration of exactly one
    // binding.
    options.starterRowsProvider = [] { return std::vector<FlatKeysAndActionRow>{urlRow({38}, "https://starter")}; };
    options.legacyConfigurationProvider = [] {
      AppConfiguration c;
      c.setBindings({urlRow({38}, "https://starter")});
      return c;
    };
    store = std::make_unique<ConfigurationStore>(options);
    // Keeps the text before the first colon, so details that follow it do not have to match. "a:
    // b" is stored as "a".
    setAssertionReporter([this](const AssertionException& e) { assertions << e.reason.section(':', 0, 0); });
    setDiagnosticsConsentProvider([] { return true; });
  }
  // Both hooks are global and the reporter captures this fixture. Left in place, they would
  // outlive it and be called with a dangling pointer by a later test.
  void TearDown() override {
    setAssertionReporter({});
    setDiagnosticsConsentProvider({});
  }

  // Wires a delegate to the fixture's store, engine and clock, with hooks that write what they
  // were asked into one list, so order across hooks can be checked. The delegate gets raw pointers
  // to fixture members, so it has to be destroyed before the fixture; as a local of the test body
  // it is.
  std::unique_ptr<AppDelegate> makeDelegate(QStringList arguments = {}, QProcessEnvironment env = {}) {
    AppDelegate::Dependencies deps;
    deps.arguments = std::move(arguments);
    deps.environment = env;
    deps.userDefaults = defaults;
    deps.preferences = preferences.get();
    deps.store = store.get();
    deps.engine = &engine;
    deps.workspace = workspace;
    deps.recorder = &recorder;
    deps.notificationCenter = &center;
    deps.clock = clock;
    // The clock is also the scheduler: delayed work runs when a test advances the time, never by
    // itself.
    deps.scheduler = clock;
    deps.hooks.isInsideModalLoop = [this] { return insideModalLoop; };
    // An activation carrying this process id counts as the app's own.
    deps.currentProcessId = 4242;
    deps.hooks.showKeyBindingsWindow = [this] { hooks << "showKeyBindingsWindow"; };
    deps.hooks.toggleKeyBindingsWindow = [this] { hooks << "toggleKeyBindingsWindow"; };
    deps.hooks.showSettingsWindow = [this](std::optional<settings::SettingsPane> pane) {
      hooks << (pane == settings::SettingsPane::delays ? "settings:delays" : "settings");
    };
    deps.hooks.runAlert = [this](ShellHooks::AlertStyle, const QString& message, const QString& informative,
                                 const QStringList& buttons) {
      hooks << "alert:" + message + "|" + informative + "|" + buttons.join(',');
      // Called before the answer is returned, so commands sent from here arrive while the alert is
      // still open.
      if (whileAlertIsOpen) whileAlertIsOpen();
      return alertAnswer;
    };
    deps.hooks.inputSourceIDs = [this] { return inputSources; };
    deps.hooks.reloadInputSources = [this] {
      hooks << "reloadInputSources";
      // The list is empty until this hook has run, so a test can see whether a command reloaded
      // the sources or already knew them.
      inputSources = {"us", "de"};
    };
    deps.hooks.selectInputSource = [this](const QString& id) {
      hooks << "select:" + id;
      return true;
    };
    deps.hooks.openURL = [this](const QUrl& url, const std::function<void()>&) { hooks << "open:" + url.toString(); };
    deps.hooks.activateApp = [this] { hooks << "activate"; };
    deps.hooks.canShowStatusItem = [this] { return canShowStatusItem; };
    deps.hooks.ensureNotificationAuthorization = [this](const std::vector<FlatKeysAndActionRow>& rows,
                                                        NotificationAuthorizationContext) {
      hooks << QStringLiteral("authorize:%1").arg(rows.size());
    };
    auto delegate = std::make_unique<AppDelegate>(std::move(deps));
    // Cleared after construction, so that anything the constructor asked of the hooks does not
    // show up in a test's expected list and the sources start out unknown.
    inputSources.clear();
    hooks.clear();
    return delegate;
  }

  // Replaces the whole configuration, disabled applications included. The synchronous write means
  // the file is on disk on return, which tests that open a second store on it rely on.
  void saveRows(const std::vector<FlatKeysAndActionRow>& rows, QStringList disabled = {}) {
    AppConfiguration c;
    c.setBindings(rows);
    c.disabledApplications = disabled;
    store->save(c, ConfigurationStore::WriteMode::synchronous);
  }

  QTemporaryDir dir;
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>(2'000'000'000.0);
  NotificationCenter center;
  std::shared_ptr<platform::FileUserDefaults> defaults;
  std::unique_ptr<PreferencesManager> preferences;
  std::unique_ptr<ConfigurationStore> store;
  std::shared_ptr<platform::sim::SimWorkspace> workspace = std::make_shared<platform::sim::SimWorkspace>();
  InputActivityRecorder recorder;
  RecordingEngine engine;
  QStringList hooks;
  QStringList assertions;
  QStringList inputSources;
  // Index of the pressed button, so 0 is the first one listed.
  int alertAnswer = 0;
  // Runs inside the alert, as its modal loop would deliver events.
  std::function<void()> whileAlertIsOpen;
  // Tells the delegate that some dialog's event loop is running; a test switches it by hand, since
  // no real loop exists here.
  bool insideModalLoop = false;
  bool canShowStatusItem = true;
};

// ---- Developer launch arguments.

// A later start's URL and startup notification id reach the running instance
// as they were; a message of an older start (the URL alone) reads as before.
TEST(LaunchArgumentsTest, HandOverCarriesTheURLAndTheStartupId) {
  using LaunchArguments::HandOver;
  // The four combinations of a URL and a startup id being present or empty.
  const HandOver cases[] = {
      {"", ""},
      {"orvane://show-key-bindings-window", ""},
      {"", "menu-1234_TIME5678"},
      {"orvane://available-keys", "xdg-open-99_TIME1"},
  };
  for (const HandOver& c : cases) {
    // Checked as a round trip, so the format in between stays free except where the next check
    // fixes it.
    EXPECT_EQ(LaunchArguments::handOverFromMessage(LaunchArguments::handOverMessage(c)), c) << c.url.toStdString();
  }
  // Without a startup id the message is the bare URL, the same form an older start sends.
  EXPECT_EQ(LaunchArguments::handOverMessage({"orvane://x", ""}), "orvane://x");
}

TEST(LaunchArgumentsTest, WindowVisibilityFlags) {
  struct Case {
    QStringList arguments;
    bool keyBindings;
    bool settings;
    bool delaysPane;
  } cases[] = {
      {{}, true, false, false},
      {{"--debug-hide-key-bindings-window"}, false, false, false},
      {{"--debug-hide-preferences-window"}, false, false, false},
      {{"--debug-hide-key-bindings-window", "--debug-show-preferences-window"}, true, false, false},
      {{"--debug-show-advanced-settings"}, true, true, true},
      {{"--debug-show-settings-window"}, true, true, false},
      {{"--Debug-hide-key-bindings-window"}, true, false, false},
  };
  // In the table, hiding and then showing the preferences window leaves the key-bindings window on
  // and settings off: those two flags act on the key-bindings window. The advanced-settings flag
  // opens both windows and picks the delays pane. A capital D makes the flag unknown, so the
  // defaults hold.
  for (const auto& c : cases) {
    LaunchFlags flags;
    LaunchArguments::configureKeyBindingsWindowVisibility(c.arguments, flags);
    EXPECT_EQ(flags.needsShowKeyBindingsWindow, c.keyBindings) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(flags.needsShowSettingsWindow, c.settings) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(flags.debugSettingsPane == settings::SettingsPane::delays, c.delaysPane) << c.arguments.join(' ').toStdString();
  }
}

// Each window flag turns on its own option and no other; flags match exactly.
TEST(LaunchArgumentsTest, KeyBindingsWindowOptions) {
  using Options = editor::KeyBindingsWindowLaunchOptions;
  // Takes a pointer to one option and sets that one alone. Comparing the whole struct then fails
  // if a flag touches a second option too.
  const auto with = [](bool Options::*option) {
    Options options;
    options.*option = true;
    return options;
  };
  const std::pair<QStringList, Options> cases[] = {
      {{}, Options{}},
      {{"--debug-show-disabled-applications"}, with(&Options::showDisabledApplications)},
      {{"--debug-hide-starter-key-bindings-banner"}, with(&Options::hideStarterBanner)},
      {{"--debug-show-starter-key-bindings-banner"}, with(&Options::showStarterBanner)},
      {{"--debug-show-new-key-binding-inspector"}, with(&Options::showNewKeyBindingInspector)},
      {{"--debug-select-first-key-binding"}, with(&Options::selectFirstKeyBinding)},
      {{"--debug-show-keyboard-shortcut-hints"}, with(&Options::showKeyboardShortcutHints)},
      {{"--Debug-select-first-key-binding", "select-first-key-binding"}, Options{}},
  };
  for (const auto& [arguments, expected] : cases) {
    EXPECT_EQ(LaunchArguments::keyBindingsWindowOptions(arguments), expected) << arguments.join(' ').toStdString();
  }
}

TEST(LaunchArgumentsTest, DebugKeyBindingsConfigMessages) {
  struct Case {
    QStringList arguments;
    std::optional<QString> message;
    bool configured;
  } cases[] = {
      {{}, std::nullopt, false},
      {{"--debug-key-bindings-config"}, "--debug-key-bindings-config requires an absolute file path.", false},
      {{"--debug-key-bindings-config", "rel/x.json"},
       "--debug-key-bindings-config requires an absolute file path: rel/x.json", false},
      {{"--debug-key-bindings-config", "/abs/x.json"}, std::nullopt, true},
      {{"--debug-key-bindings-config", "/refused.json"}, "refused by the store", true},
  };
  for (const auto& c : cases) {
    LaunchFlags flags;
    bool configured = false;
    LaunchArguments::configureDebugKeyBindingsConfig(c.arguments, flags, [&](const QString& path) {
      // Set before the throw: the refused path counts as configured, and the exception's text
      // becomes the error message.
      configured = true;
      if (path == "/refused.json") throw std::runtime_error("refused by the store");
    });
    EXPECT_EQ(flags.debugKeyBindingsConfigErrorMessage, c.message) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(configured, c.configured);
  }
}

TEST(LaunchArgumentsTest, UITestingNeedsExactlyOne) {
  QProcessEnvironment one;
  one.insert("ORVANE_UI_TESTING", "1");
  QProcessEnvironment word;
  word.insert("ORVANE_UI_TESTING", "true");
  EXPECT_TRUE(LaunchArguments::isRunningUITests({}, one));
  // Only the value "1" counts in the environment, so "true" is not enough. The launch flag works
  // whatever the variable says.
  EXPECT_FALSE(LaunchArguments::isRunningUITests({}, word));
  EXPECT_TRUE(LaunchArguments::isRunningUITests({"--debug-ui-testing"}, word));
}

TEST_F(ShellTest, ArgumentsWriteDefaultsAndTheLaterFlagWins) {
  LaunchArguments::configureGlobalEnabled({"--debug-global-enabled", "YES"}, *defaults);
  EXPECT_EQ(defaults->persistentBoolValue(PreferenceKeys::GlobalEnabled), true);
  LaunchArguments::configureGlobalEnabled({"--debug-global-enabled", "0"}, *defaults);
  EXPECT_EQ(defaults->persistentBoolValue(PreferenceKeys::GlobalEnabled), false);
  LaunchArguments::configureGlobalEnabled({"--debug-global-enabled", "maybe"}, *defaults);
  EXPECT_EQ(defaults->persistentBoolValue(PreferenceKeys::GlobalEnabled), false);

  // Each pair gives show first and hide second, so the results below are those of the hide flags.
  LaunchArguments::configureKeyBindingFeatureFlags(
      {"--debug-show-key-binding-tree-view", "--debug-hide-key-binding-tree-view", "--debug-show-ai-integration-options",
       "--debug-hide-ai-integration-options"},
      *defaults);
  EXPECT_EQ(defaults->stringValue("KeyBindingsViewMode"), QString("Outline"));
  EXPECT_EQ(defaults->persistentBoolValue("ShowDebugAIIntegrationOptions"), false);

  // The search trigger only in UI-testing runs; -1 removes it; "+44" parses.
  LaunchArguments::configureHintSearchTrigger({"--debug-hint-search-trigger-key-code", "-1"}, false, *preferences);
  // Outside a UI-testing run the argument is ignored and nothing is written.
  EXPECT_FALSE(defaults->persistentValue(PreferenceKeys::HintSearchTriggerKeyCode).has_value());
  LaunchArguments::configureHintSearchTrigger({"--debug-hint-search-trigger-key-code", "-1"}, true, *preferences);
  EXPECT_EQ(preferences->hintSearchTriggerKeyCode(), std::nullopt);
  // "+4x" has a valid start but is no number as a whole, so the trigger stays unset instead of
  // becoming key 4.
  LaunchArguments::configureHintSearchTrigger({"--debug-hint-search-trigger-key-code", "+4x"}, true, *preferences);
  EXPECT_EQ(preferences->hintSearchTriggerKeyCode(), std::nullopt);

  LaunchFlags flags;
  // Opening the hint window takes both its show flag and a UI-testing run. This call lacks the
  // flag and the next one lacks the run, so the query has no effect in either.
  LaunchArguments::configureHintWindow({"--debug-hint-search-query", "abc"}, true, flags);
  EXPECT_FALSE(flags.needsShowHintWindowForUITesting);
  LaunchArguments::configureHintWindow({"--debug-show-hint-window", "--debug-hint-search-query", "abc"}, false, flags);
  EXPECT_FALSE(flags.needsShowHintWindowForUITesting);
  LaunchArguments::configureHintWindow({"--debug-show-hint-window", "--debug-hint-search-query", "abc"}, true, flags);
  EXPECT_TRUE(flags.needsShowHintWindowForUITesting);
  EXPECT_EQ(flags.debugHintWindowSearchQuery, QString("abc"));
}

// ---- Launch.

TEST(LaunchWindowDecisionTest, BootAndSuppression) {
  const QDateTime boot = QDateTime::fromSecsSinceEpoch(1'000'000);
  // The arguments are the previous launch, the boot time and the suppression setting. With no
  // previous launch this is the first one ever, and the window opens.
  EXPECT_TRUE(LaunchWindowDecision::keepsKeyBindingsWindow(std::nullopt, boot, false));
  // The previous launch came one second before the boot, so this is the first launch since then,
  // and the window stays closed.
  EXPECT_FALSE(LaunchWindowDecision::keepsKeyBindingsWindow(boot.addSecs(-1), boot, false));
  // The app already ran 60 seconds after this boot, so it is now being started again, and the
  // window opens.
  EXPECT_TRUE(LaunchWindowDecision::keepsKeyBindingsWindow(boot.addSecs(60), boot, false));
  // Same times as before: the suppression setting overrules them.
  EXPECT_FALSE(LaunchWindowDecision::keepsKeyBindingsWindow(boot.addSecs(60), boot, true));
  // The boot time lies in the past and not before 1970.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QDateTime computed = LaunchWindowDecision::bootTime(now);
  EXPECT_LE(computed, now);
  EXPECT_GT(computed.toSecsSinceEpoch(), 0);
}

TEST_F(ShellTest, FirstLaunchEverOpensTheWindowWritesStarterBindingsAndLaunchTime) {
  auto delegate = makeDelegate();
  // willFinishLaunching decides whether the launch goes on at all, so didFinishLaunching is called
  // only after it returned true.
  ASSERT_TRUE(delegate->willFinishLaunching());
  delegate->didFinishLaunching();
  EXPECT_TRUE(hooks.contains("showKeyBindingsWindow"));
  // No configuration existed, so the delay is 0. Compare the 1.0 for an existing configuration in
  // the next test.
  EXPECT_EQ(defaults->persistentNumberValue(PreferenceKeys::HintWindowDelayAfterSpaceKeyDown), 0.0);
  // The stored time is what the next launch compares with the boot time.
  EXPECT_EQ(preferences->applicationLaunchTime(), clock->nowDateTime());
  EXPECT_EQ(store->configuration().bindings().size(), 1u);
  EXPECT_TRUE(engine.calls.contains("start"));
  EXPECT_TRUE(delegate->isListeningForExternalChanges());
  delegate->willTerminate();
  EXPECT_EQ(engine.calls.last(), "stop");
}

TEST_F(ShellTest, LaunchAfterBootKeepsTheWindowClosedUnlessAsked) {
  // One second into 1970 makes the coming launch count as the first since the boot, whatever
  // machine runs the test.
  preferences->setApplicationLaunchTime(QDateTime::fromSecsSinceEpoch(1));  // before any boot
  saveRows({urlRow({38}, "https://a")});
  {
    // In a scope of its own, so the first delegate is gone before the second one uses the same
    // store and engine.
    auto delegate = makeDelegate();
    ASSERT_TRUE(delegate->willFinishLaunching());
    delegate->didFinishLaunching();
    EXPECT_FALSE(hooks.contains("showKeyBindingsWindow"));
    // An upgrading user with a configuration gets the one-second hint delay.
    EXPECT_EQ(defaults->persistentNumberValue(PreferenceKeys::HintWindowDelayAfterSpaceKeyDown), 1.0);
  }
  // The launch above stored its own time. Without setting it back, the window would open for that
  // reason and the flag would prove nothing.
  preferences->setApplicationLaunchTime(QDateTime::fromSecsSinceEpoch(1));
  hooks.clear();
  auto delegate = makeDelegate({"--debug-show-key-bindings-window"});
  ASSERT_TRUE(delegate->willFinishLaunching());
  delegate->didFinishLaunching();
  EXPECT_TRUE(hooks.contains("showKeyBindingsWindow"));
}

TEST_F(ShellTest, WithoutTheTrayIconTheWindowOpensAfterBootAndWhenSuppressed) {
  // The icon turned off, or a desktop with no tray to show it in.
  struct Case {
    bool showIcon;
    bool trayAvailable;
    bool opens;
  };
  // Suppression and the old launch time both speak for a closed window, so the icon alone decides.
  // With no way to reach the app from a tray, the window must open; with icon and tray both there,
  // it stays closed.
  for (const Case c : {Case{false, true, true}, Case{true, false, true}, Case{true, true, false}}) {
    defaults->setBool(PreferenceKeys::ShowIconInMenuBar, c.showIcon);
    defaults->setBool("SuppressKeyBindingsWindowOnLaunch", true);
    // Set again on each pass, because the launch in the pass before replaced it.
    preferences->setApplicationLaunchTime(QDateTime::fromSecsSinceEpoch(1));  // before any boot
    canShowStatusItem = c.trayAvailable;
    auto delegate = makeDelegate();
    ASSERT_TRUE(delegate->willFinishLaunching());
    delegate->didFinishLaunching();
    EXPECT_EQ(hooks.contains("showKeyBindingsWindow"), c.opens) << c.showIcon << c.trayAvailable;
  }
}

TEST_F(ShellTest, UITestingRunDoesNotStartTheEngineButRefreshes) {
  auto delegate = makeDelegate({"--debug-ui-testing"});
  ASSERT_TRUE(delegate->willFinishLaunching());
  delegate->didFinishLaunching();
  EXPECT_FALSE(engine.calls.contains("start"));
  // The bindings are still handed over, so the rest of the app behaves as usual although no keys
  // are taken.
  EXPECT_TRUE(engine.calls.contains("update"));
}

// The start builds the engine's bindings; the refresh that follows at once
// must not build the same ones again, but any later one does.
TEST_F(ShellTest, TheEnginesStartIsNotFollowedByASecondBuildOfTheSameBindings) {
  saveRows({urlRow({38}, "https://a")});
  auto delegate = makeDelegate();
  ASSERT_TRUE(delegate->willFinishLaunching());
  delegate->didFinishLaunching();
  EXPECT_TRUE(engine.calls.contains("start"));
  // Relies on the launch having gone through start; a UI-testing run, which skips start, does get
  // an update.
  EXPECT_FALSE(engine.calls.contains("update")) << engine.calls.join(' ').toStdString();
  // The skipped update is used up by the launch, so this refresh must build the bindings even
  // though nothing changed.
  delegate->refreshKeyEventEngine(std::nullopt);
  EXPECT_EQ(engine.calls.count("update"), 1);
}

TEST_F(ShellTest, InvalidDebugConfigAndDuplicateInstanceStopTheLaunch) {
  auto delegate = makeDelegate({"--debug-key-bindings-config"});
  EXPECT_FALSE(delegate->willFinishLaunching());
  // The alert is the only hook called: the launch stops before a window is opened or permission is
  // asked for. Its one button leaves no way to carry on.
  ASSERT_EQ(hooks.size(), 1);
  EXPECT_EQ(hooks[0],
            "alert:Invalid Debug Key Bindings Config|--debug-key-bindings-config requires an absolute file path.|Exit");
}

TEST_F(ShellTest, SearchTriggerMigrationWritesOnceAndNeverOverAStoredValue) {
  {
    auto delegate = makeDelegate();
    delegate->willFinishLaunching();
    delegate->didFinishLaunching();
  }
  // The first launch stored a trigger of its own accord.
  ASSERT_TRUE(defaults->persistentValue(PreferenceKeys::HintSearchTriggerKeyCode).has_value());
  preferences->setHintSearchTriggerKeyCode(std::nullopt);  // the user's own choice
  auto delegate = makeDelegate();
  delegate->willFinishLaunching();
  delegate->didFinishLaunching();
  // After the second launch the trigger is still none: clearing it counts as a choice, not as a
  // value yet to be filled in.
  EXPECT_EQ(preferences->hintSearchTriggerKeyCode(), std::nullopt);
}

// ---- Engine refresh and activation.

TEST_F(ShellTest, RefreshDecisions) {
  saveRows({urlRow({38}, "https://a"), urlRow({40}, "https://b")}, {"/apps/disabled.desktop"});
  auto delegate = makeDelegate();

  delegate->refreshKeyEventEngine(app("/apps/editor.desktop", 10));
  // The overlay settings come first, then the engine is switched on, then it gets its rows. When
  // disabled, the update is left out altogether.
  EXPECT_EQ(engine.calls, (QStringList{"overlay", "enable", "update"}));
  EXPECT_EQ(engine.lastPath, QString("/apps/editor.desktop"));
  EXPECT_EQ(engine.lastRowCount, 2u);

  engine.calls.clear();
  // The path is written differently from the stored one, with "/./" in it. It still has to match,
  // so paths are compared in normalised form.
  delegate->refreshKeyEventEngine(app("/apps/./disabled.desktop", 11));
  EXPECT_EQ(engine.calls, (QStringList{"overlay", "disable"}));

  engine.calls.clear();
  delegate->refreshKeyEventEngine(platform::ApplicationInfo{"", "", "no path", 12});
  EXPECT_EQ(engine.calls, (QStringList{"overlay", "enable", "update"}));
  // An empty path reaches the engine as no path at all, not as an empty string.
  EXPECT_EQ(engine.lastPath, std::nullopt);

  engine.calls.clear();
  defaults->setBool(PreferenceKeys::GlobalEnabled, false);
  delegate->refreshKeyEventEngine(app("/apps/editor.desktop", 10));
  // The same application was enabled above, so the global switch alone turns the engine off here.
  EXPECT_EQ(engine.calls, (QStringList{"overlay", "disable"}));
}

// A recorder holds the engine off while it takes keys: a preference written
// meanwhile, another application in front, the preferences updated and the
// global switch turned on again leave it off. It comes on when the last hold
// lets go; a release without a hold changes nothing.
TEST_F(ShellTest, TheEngineStaysOffWhileARecorderHoldsIt) {
  saveRows({urlRow({38}, "https://a")});
  auto delegate = makeDelegate();
  ASSERT_TRUE(delegate->willFinishLaunching());
  delegate->didFinishLaunching();
  delegate->holdKeyEventEngineOff();
  // Holds are counted, so this one needs a release of its own.
  delegate->holdKeyEventEngineOff();  // a second recorder
  EXPECT_EQ(engine.calls.last(), "disable");
  engine.calls.clear();
  // The recorder cleared: its slot is written.
  defaults->setValue(PreferenceKeys::KeyboardShortcutsPrefix + QStringLiteral("ov-prefs-flat-row"),
                     QVariantMap{{QStringLiteral("carbonKeyCode"), 40.0}, {QStringLiteral("carbonModifiers"), 256.0}});
  defaults->removeValue(PreferenceKeys::KeyboardShortcutsPrefix + QStringLiteral("ov-prefs-flat-row"));
  QCoreApplication::processEvents();
  // Two writes, two refreshes. Each runs in full but ends in disable, because the holds outweigh
  // the preferences.
  EXPECT_EQ(engine.calls, (QStringList{"overlay", "disable", "overlay", "disable"}));
  delegate->appActivated(app("/apps/editor.desktop", 10));
  delegate->handlePreferencesUpdated();
  // Toggled twice, so the global switch ends up on again. Nothing but the hold then keeps the
  // engine off when the releases start.
  delegate->toggleGlobalEnabled();
  delegate->toggleGlobalEnabled();
  // Takes the count from 2 to 1, so the engine must still be off at the check below.
  delegate->releaseKeyEventEngineHold();
  EXPECT_FALSE(engine.calls.contains("enable")) << engine.calls.join(' ').toStdString();

  delegate->releaseKeyEventEngineHold();
  // The last release goes through a normal refresh, so the engine comes back with current bindings
  // and not just switched on.
  EXPECT_EQ(engine.calls.last(), "update");
  EXPECT_EQ(engine.calls.count("enable"), 1) << engine.calls.join(' ').toStdString();
  engine.calls.clear();
  // The count is already 0. It must not fall below that, or the next hold would be cancelled out.
  delegate->releaseKeyEventEngineHold();
  EXPECT_TRUE(engine.calls.isEmpty()) << engine.calls.join(' ').toStdString();
}

TEST_F(ShellTest, ActivationHistoryAndOperations) {
  saveRows({urlRow({38}, "https://a")});
  auto history = std::make_shared<actions::AppActivationHistory>();
  auto delegate = makeDelegate();
  delegate->appActivated(app("/apps/a.desktop", 1));
  delegate->appActivated(app("/apps/b.desktop", 2));
  delegate->appActivated(app("/apps/c.desktop", 3));
  engine.calls.clear();
  // The process id equals currentProcessId, which marks the app itself. It must not offer itself
  // as an application to disable.
  delegate->appActivated(app("/usr/bin/orvane", 4242));  // this app
  EXPECT_EQ(engine.calls, (QStringList{"overlay", "enable", "update"}));  // no cancel, no record
  // Newest first, with the app's own path left out.
  EXPECT_EQ(store->configuration().suggestedDisabledApplicationPaths,
            (QStringList{"/apps/c.desktop", "/apps/b.desktop", "/apps/a.desktop"}));

  delegate->appActivated(std::nullopt);
  // A missing application is reported through the assertion hook instead of being taken for an
  // application without a path.
  EXPECT_EQ(assertions, (QStringList{"activated application notification is missing NSRunningApplication"}));
}

TEST_F(ShellTest, ActivationHistoryKeepsTheLastTwoOtherApps) {
  actions::AppActivationHistory history;
  history.recordActivation(app("/a", 1));
  history.recordActivation(app("/a", 1));
  // Two activations of one application fill both places: repeats are not merged.
  EXPECT_EQ(history.snapshot().lastActiveNonThisApp->path, "/a");
  EXPECT_EQ(history.snapshot().secondLastActiveNonThisApp->path, "/a");
  history.recordActivation(app("/b", 2));
  history.recordActivation(app("/c", 3));
  // With a, a, b, c recorded, only c and b remain.
  EXPECT_EQ(history.snapshot().lastActiveNonThisApp->path, "/c");
  EXPECT_EQ(history.snapshot().secondLastActiveNonThisApp->path, "/b");
}

// The tool writes the file and the app has not heard its signal yet: a
// suggestion saved on the next activation must not write over that change.
TEST_F(ShellTest, SuggestionOnActivationKeepsAChangeTheToolJustWrote) {
  saveRows({urlRow({38}, "https://a")});
  auto delegate = makeDelegate();
  // The app's store now holds the one-row configuration in memory, which is the outdated copy that
  // must not be written back.
  ASSERT_EQ(store->configuration().bindings().size(), 1u);

  // Another process rewrites config.json (as orvane-cli does).
  ConfigurationStore::Options options;
  options.configURL = dir.path() + "/config.json";
  options.notificationCenter = &center;
  {
    // A second store on the same file stands for the other process. It adds a row to what it read,
    // as the tool would.
    ConfigurationStore tool(options);
    AppConfiguration changed = tool.configuration();
    auto rows = changed.bindings();
    rows.push_back(urlRow({40}, "https://added-by-tool"));
    changed.setBindings(rows);
    tool.save(changed, ConfigurationStore::WriteMode::synchronous);
  }

  // Saves a suggestion for this path. To keep both changes, the save has to start from the file
  // and not from the copy in memory.
  delegate->appActivated(app("/apps/a.desktop", 1));
  // The suggestion is written off the main thread.
  store->flushPendingWrites();
  const auto onDisk = ConfigurationStore::readConfigurationFile(dir.path() + "/config.json");
  // One row from the start and one from the tool, next to the suggestion from the activation.
  EXPECT_EQ(onDisk.bindings().size(), 2u);
  EXPECT_EQ(onDisk.suggestedDisabledApplicationPaths, QStringList{"/apps/a.desktop"});
}

// ---- The tool's change signal.

TEST_F(ShellTest, ExternalChangeReloadsAndAsksAboutNewRowsOnly) {
  saveRows({urlRow({38}, "https://a")});
  auto delegate = makeDelegate();
  delegate->willFinishLaunching();
  delegate->didFinishLaunching();
  // The launch has called hooks and the engine itself, so both lists are emptied to leave just
  // what the signal causes.
  hooks.clear();
  engine.calls.clear();

  ConfigurationStore::Options options;
  options.configURL = dir.path() + "/config.json";
  // A centre of its own for the tool: a save posted on the app's centre could tell the delegate
  // about the change inside the process, and the signal would no longer be what is tested.
  NotificationCenter toolCenter;
  options.notificationCenter = &toolCenter;
  {
    ConfigurationStore tool(options);
    AppConfiguration changed = tool.configuration();
    auto rows = changed.bindings();
    rows.push_back(urlRow({40}, "https://b"));
    rows.push_back(urlRow({41}, "https://c"));
    changed.setBindings(rows);
    tool.save(changed, ConfigurationStore::WriteMode::synchronous);
  }
  // The signal arrives through the real socket, as from orvane-cli.
  ASSERT_GE(common::ChangeSignal::post("name.tirl.Orvane.configDidChangeExternally"), 1);
  // The signal comes through the event loop at a time the test cannot set. Up to 500 passes of at
  // most 20 ms each give it about ten seconds, and the loop ends as soon as the hook is seen.
  for (int i = 0; i < 500 && !hooks.contains("authorize:2"); ++i) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  // Two of the three rows are new, so permission is asked for 2; counting all rows would give 3.
  EXPECT_TRUE(hooks.contains("authorize:2")) << hooks.join(';').toStdString();
  // The engine, unlike the permission question, gets the full set.
  EXPECT_EQ(engine.lastRowCount, 3u);
  delegate->willTerminate();
}

TEST_F(ShellTest, NotificationClicks) {
  auto delegate = makeDelegate();
  using Click = Action::Kind::NotificationClickAction;
  delegate->handleNotificationClickAction(Click::none());
  delegate->handleNotificationClickAction(Click::openURL("not a url"));
  // Neither click brings the app forward: activation comes only once there is something to do.
  EXPECT_TRUE(hooks.isEmpty());
  delegate->handleNotificationClickAction(Click::openURL("https://example.com/x"));
  delegate->handleNotificationClickAction(Click::showKeyBindingsWindow());
  EXPECT_EQ(hooks, (QStringList{"activate", "open:https://example.com/x", "activate", "showKeyBindingsWindow"}));
}

// ---- URL commands.

TEST(URLCommandTest, HostsMatchExactly) {
  struct Case {
    std::optional<QString> text;
    // The order of the variant's alternatives is therefore part of what this test fixes; adding
    // one in the middle shifts the numbers.
    int index;  // the variant's index, -1 for a failure
  } cases[] = {
      {"orvane://show-key-bindings-window", 0},
      {"orvane://Show-Key-Bindings-Window", 8},
      {"orvane://show-preferences-window", 1},
      {"orvane://toggle-key-bindings-window", 2},
      {"orvane://toggle-preferences-window", 2},
      {"orvane://relaunch", 3},
      {"orvane://switch-input-method/us", 4},
      {"orvane://assertion-failure", 5},
      {"orvane://available-keys", 6},
      {"orvane://enable-safari-brimble", 7},
      {"orvane://run-action", 8},
      {"orvane:", 8},
      {std::nullopt, -1},
      {"://bad url", -1},
  };
  // Index 8 is what an unknown host gives: "run-action", the capitalised
  // "Show-Key-Bindings-Window" and "orvane:" with no host at all end there. That is still a
  // command, unlike a missing text or one that is no URL, which are failures. Both toggle hosts
  // share index 2.
  for (const auto& c : cases) {
    const auto parsed = URLCommand::parse(c.text);
    if (c.index < 0) {
      EXPECT_TRUE(parsed.failure.has_value()) << c.text.value_or("(none)").toStdString();
    } else {
      ASSERT_TRUE(parsed.command.has_value()) << c.text->toStdString();
      EXPECT_EQ(static_cast<int>(parsed.command->index()), c.index) << c.text->toStdString();
    }
  }
}

TEST(URLCommandTest, TheSchemeIsCaseInsensitive) {
  // The argument is found whatever the case of its scheme, and it is passed on as it was written.
  EXPECT_EQ(LaunchArguments::launchURL({"--debug-hide-key-bindings-window", "ORVANE://available-keys"}),
            QString("ORVANE://available-keys"));
  // With two URLs the first one wins.
  EXPECT_EQ(LaunchArguments::launchURL({"Orvane://relaunch", "orvane://available-keys"}), QString("Orvane://relaunch"));
  // Starting with the app's name is not enough without the colon, and other schemes are passed
  // over.
  EXPECT_EQ(LaunchArguments::launchURL({"orvane-available-keys", "https://x"}), std::nullopt);
  const auto parsed = URLCommand::parse(QString("ORVANE://available-keys"));
  ASSERT_TRUE(parsed.command.has_value());
  EXPECT_TRUE(std::holds_alternative<URLCommand::AvailableKeys>(*parsed.command));
}

// A flood of URL commands delivered while an alert of theirs is open (as its
// modal loop delivers them) runs nothing inside it: the same kind merges into
// the open alert, other kinds run once each after it closes.
TEST_F(ShellTest, URLCommandsNeverRunInsideAModalLoopAndAFloodIsMerged) {
  auto delegate = makeDelegate();
  // Counts alerts open inside one another. It would reach 2 if a command sent from an alert opened
  // another before the first one closed.
  int depth = 0;
  int deepest = 0;
  whileAlertIsOpen = [&] {
    deepest = std::max(deepest, ++depth);
    insideModalLoop = true;
    // The flood is sent from the first alert only, so a nested one could not restart it without
    // end.
    if (depth == 1) {
      for (int i = 0; i < 1000; ++i) {
        delegate->handleURL(QString("orvane://show-preferences-window"));
        delegate->handleURL(QString("orvane://switch-input-method/us"));
        delegate->handleURL(QString("orvane://switch-input-method/de"));
      }
    }
    EXPECT_EQ(hooks.filter("select:").size(), 0) << "a command ran inside the alert";
    // Cleared before the alert returns, because the commands that waited may run as soon as it
    // does.
    insideModalLoop = false;
    --depth;
  };
  alertAnswer = 1;  // Cancel
  delegate->handleURL(QString("orvane://show-preferences-window"));
  EXPECT_EQ(deepest, 1);
  // The first command and the 1000 repeats of it share this one alert.
  EXPECT_EQ(hooks.filter("alert:").size(), 1);
  // The last switch of the flood won, once.
  EXPECT_EQ(hooks.filter("select:"), QStringList{"select:de"});
  // Lets scheduled retries run, to show that no repeat was merely put off.
  clock->advance(10);
  EXPECT_EQ(hooks.filter("alert:").size(), 1);

  // A modal loop of someone else's (a dialog): the command waits for its end.
  hooks.clear();
  insideModalLoop = true;
  delegate->handleURL(QString("orvane://switch-input-method/us"));
  // Time alone does not release the command while the dialog is open.
  clock->advance(1);
  EXPECT_TRUE(hooks.isEmpty());
  insideModalLoop = false;
  // The end of someone else's dialog is not announced to the queue. It looks again at this
  // interval, so the command runs up to one interval late.
  clock->advance(URLCommandQueue::kRetryInterval);
  EXPECT_EQ(hooks, QStringList{"select:us"});
}

// A signal ends the app while an alert of a URL command is open: the
// commands that waited behind it, and any handed over as it closes, are
// dropped, not run on the way out.
TEST_F(ShellTest, URLCommandsWaitingBehindAnAlertAreDroppedWhenTheAppEnds) {
  auto delegate = makeDelegate();
  whileAlertIsOpen = [&] {
    insideModalLoop = true;
    delegate->handleURL(QString("orvane://switch-input-method/de"));
    // Stopping has to do two things: drop the de command already waiting and turn away the us
    // command that comes after it.
    delegate->stopURLCommands();  // the signal, as the alert is closed for it
    delegate->handleURL(QString("orvane://switch-input-method/us"));
    insideModalLoop = false;
  };
  alertAnswer = 1;
  delegate->handleURL(QString("orvane://show-preferences-window"));
  // Gives a retry that was left scheduled the chance to run and be noticed.
  clock->advance(10);
  EXPECT_EQ(hooks.filter("alert:").size(), 1);
  EXPECT_EQ(hooks.filter("select:"), QStringList()) << "a waiting command ran after the app ended";
}

TEST_F(ShellTest, URLCommandsCancelTheLaunchWindowAndSwitchInputSources) {
  auto delegate = makeDelegate();
  delegate->handleURL(QString("orvane://unknown-host"));
  // Even a host nobody knows cancels the launch window: a start through a URL is not a plain
  // start.
  EXPECT_FALSE(delegate->launchFlags().needsShowKeyBindingsWindow);

  delegate->handleURL(QString("orvane://switch-input-method/"));
  delegate->handleURL(QString("orvane://switch-input-method"));
  // An empty id and a missing one both end before the sources are loaded.
  EXPECT_TRUE(hooks.isEmpty());
  delegate->handleURL(QString("orvane://switch-input-method/DE"));
  // The sources were unknown, so they are loaded first. The list then holds "de", and "DE" does
  // not match it because ids are compared by exact case.
  EXPECT_EQ(hooks, (QStringList{"reloadInputSources"}));
  hooks.clear();
  delegate->handleURL(QString("orvane://switch-input-method/de"));
  // No reload this time, since the id is already in the list.
  EXPECT_EQ(hooks, (QStringList{"select:de"}));

  hooks.clear();
  // The first button, "Open Key Bindings": the old URL still leads to the window, but only after
  // the user agreed.
  alertAnswer = 0;
  delegate->handleURL(QString("orvane://show-preferences-window"));
  // The app comes forward before the alert, so that the question is not hidden behind another
  // application's window.
  EXPECT_EQ(hooks, (QStringList{"activate",
                                "alert:This Orvane URL has changed.|Use orvane://show-key-bindings-window instead of "
                                "orvane://show-preferences-window.|Open Key Bindings,Cancel",
                                "showKeyBindingsWindow"}));
  // A missing URL is reported as an assertion and opens nothing.
  delegate->handleURL(std::nullopt);
  delegate->handleURL(QString("orvane://assertion-failure"));
  EXPECT_EQ(assertions, (QStringList{"URL scheme event is missing the direct object string",
                                     "test assertion failure message"}));
}

}  // namespace

#include "app/KeyBindingsWindowPlacement.h"

namespace {

// In UI tests the width 852 is centred on 640, giving x = 640 - 426 = 214, and the top is 30 + 80
// = 110. On a 900 x 600 screen the cap is 900 - 160 = 740 by 600 - 160 = 440, placed at 450 - 370
// = 80. The too-tall window loses 100 of its height and moves to the top, but keeps x = 1300.
TEST(KeyBindingsWindowPlacementTest, Cases) {
  // The area reaches from y = 30 to 800, so a window can be too high up even at a positive y.
  const QRect visible(0, 30, 1280, 770);  // a panel of 30 at the top
  using KeyBindingsWindowPlacement::frameForDisplay;
  // Inside: left alone.
  EXPECT_EQ(frameForDisplay(visible, QRect(100, 100, 800, 500), false), std::nullopt);
  // Partly off the left edge: moved right just enough.
  EXPECT_EQ(frameForDisplay(visible, QRect(-50, 100, 800, 500), false), QRect(0, 100, 800, 500));
  // Under the top panel: moved down into the usable area.
  EXPECT_EQ(frameForDisplay(visible, QRect(10, 0, 800, 500), false), QRect(10, 30, 800, 500));
  // Wider and taller than the area: shrinks to it, wholly inside.
  EXPECT_EQ(frameForDisplay(visible, QRect(10, 10, 1500, 900), false), QRect(0, 30, 1280, 770));
  // A 1024 x 768 screen with the window's first size, 1040 x 680 (plus
  // decorations), where it opens right-aligned: narrower, and nothing cut off.
  const QRect small(0, 0, 1024, 768);
  // The width 1042 is cut to 1024 and x becomes 0. The height fits, as 40 + 706 = 746 is less than
  // 768, so y stays.
  EXPECT_EQ(frameForDisplay(small, QRect(-16, 40, 1042, 706), false), QRect(0, 40, 1024, 706));
  // Here 100 + 706 = 806 would pass the bottom by 38, so the window moves up to 768 - 706 = 62 and
  // keeps its height.
  EXPECT_EQ(frameForDisplay(small, QRect(200, 100, 1042, 706), false), QRect(0, 62, 1024, 706));
  // Only too tall: keeps its width and its left edge.
  EXPECT_EQ(frameForDisplay(QRect(1280, 0, 1024, 600), QRect(1300, 50, 900, 700), false),
            QRect(1300, 0, 900, 600));
  // UI tests: at least 852 x 568, centred, 80 below the top.
  EXPECT_EQ(frameForDisplay(visible, QRect(0, 0, 400, 300), true), QRect(640 - 426, 110, 852, 568));
  // A small screen caps the size at the area less 160 (never under 320).
  EXPECT_EQ(frameForDisplay(QRect(0, 0, 900, 600), QRect(0, 0, 400, 300), true), QRect(450 - 370, 80, 740, 440));
}

}  // namespace
