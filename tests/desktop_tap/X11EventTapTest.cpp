// The key engine on the real X11 tap, driven by xdotool (XTest) in the test
// desktop, with a target window that records what it receives and a stand-in
// for the action executor.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <optional>
#include <csignal>

#include "TargetWindow.h"
#include "common/Clock.h"
#include "desktop/TestDesktop.h"
#include "support/EngineStandIns.h"
#include "engine/KeyEventEngine.h"
#include "model/CommandTree.h"
#include "model/Keystroke.h"
#include "platform/FileUserDefaults.h"
#include "platform/linux/X11EventTap.h"
#include "platform/linux/X11ClientPing.h"
#include "platform/linux/X11KeyTyper.h"
#include "platform/linux/XTestKeyEventPoster.h"
#include "platform/sim/SimAlerts.h"
#include "platform/sim/SimClipboardCapture.h"
#include "platform/sim/SimPasteboard.h"
#include "actions/InsertTextExecutor.h"
#include "actions/InsertTextRuntime.h"
#include "platform/ClipboardRequests.h"
#include "platform/sim/SimPlatform.h"
#include "store/ConfigurationStore.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

#include "desktop/AutoRepeat.h"  // Xlib: after the Qt headers
#include "desktop/PassiveGrab.h"
#include <X11/Xlib.h>

namespace {

using testdesktop::waitFor;

struct RecordingExecutor : EngineActionExecutor {
  std::mutex mutex;
  QStringList executed;  // the URL of each action run, in order, or the kind of another action
  // Carries out actions other than Open URL (main thread).
  std::function<void(const Action&)> perform;
  void execute(const Action& action, const std::optional<LeaderKey>&) override {
    {
      std::lock_guard lock(mutex);
      if (const auto* url = std::get_if<Action::Kind::OpenURL>(&action.kind.value)) executed << url->url;
      else executed << action.kind.name();
    }
    if (perform) perform(action);
  }
  void showNotification(const QString&, const QString&) override {}
  QStringList list() {
    std::lock_guard lock(mutex);
    return executed;
  }
};


FlatKeysAndActionRow row(LeaderKey leader, std::vector<int> keys, const QString& url) {
  FlatKeysAndActionRow r;
  r.leaderKey = leader;
  r.keys = std::move(keys);
  r.action = Action(Action::Kind::OpenURL{url, std::nullopt, std::nullopt, std::nullopt});
  return r;
}

constexpr int kSpace = 49, kG = 5, kL = 37;
const LeaderKey kHoldSpace = LeaderKey::hold(kSpace, true);
const LeaderKey kOptionL = LeaderKey::tap(HotKey::combo(kL, 2048));                 // Alt+L
const LeaderKey kCommandTap = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command));  // Ctrl alone

bool xdotool(const QStringList& arguments) {
  QProcess process;
  process.start("xdotool", arguments);
  return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class X11EventTapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testdesktop::isRunningInTestDesktop()) << "run through tests/desktop/run-in-test-desktop.sh";
    testdesktop::displayOpener = &platform::linux_x11::X11EventTap::openDisplay;  // the tap runs in this process
    ASSERT_TRUE(target.open());
    defaults = std::make_shared<platform::FileUserDefaults>(dir.path() + "/prefs", "name.tirl.Orvane");
    PreferencesManager::registerDefaultPreferences(*defaults);
    preferences = std::make_unique<PreferencesManager>(defaults);
    ConfigurationStore::Options options;
    options.configURL = dir.path() + "/config.json";
    store = std::make_unique<ConfigurationStore>(options);
    AppConfiguration configuration;
    configuration.setBindings({row(kHoldSpace, {kG}, "hold-g"), row(kOptionL, {kG}, "option-l-g"),
                               row(kCommandTap, {kG}, "command-g")});
    store->save(configuration, ConfigurationStore::WriteMode::synchronous);

    engine = makeEngine();
    engine->start();
    ASSERT_TRUE(waitFor([&] { return tapIsEnabled(); }));
  }
  // The engine as the app wires it: the real tap, the system clock and a Qt scheduler of its own.
  std::unique_ptr<KeyEventEngine> makeEngine() {
    return std::make_unique<KeyEventEngine>(tap, std::make_shared<platform::sim::SimWorkspace>(),
                                            common::Clock::system(), std::make_shared<common::QtScheduler>(),
                                            executor, std::make_shared<testing_support::SilentHintWindow>(), *store,
                                            *preferences, center);
  }
  bool tapIsEnabled() {
    bool enabled = false;
    engine->performOnEngineThreadAndWait([&] { enabled = tap->isEnabled(); });
    return enabled;
  }

  void TearDown() override {
    if (!engine) return;
    // Whatever the scenario, nothing is left down and nobody holds the keyboard.
    EXPECT_TRUE(waitFor([&] { return isIdle(); })) << "the engine did not return to idle";
    EXPECT_TRUE(waitFor([&] { return keyboardIsFree(); })) << "the keyboard is still grabbed";
    EXPECT_TRUE(noKeyIsDown());
    engine.reset();
  }

  template <class F>
  auto onEngine(F read) {
    decltype(read()) value{};
    engine->performOnEngineThreadAndWait([&] { value = read(); });
    return value;
  }
  bool isIdle() {
    return onEngine([&] { return engine->core().state.is<KeyEventEngineCore::State::Idle>(); });
  }
  bool isLeaderActive() {
    return onEngine([&] { return engine->core().state.is<KeyEventEngineCore::State::LeaderActive>(); });
  }
  // Whether the tap let the keyboard go since `since` (monotonic seconds)
  // because the engine left a key unanswered too long.
  bool tapLetGoSince(double since) {
    return onEngine([&] {
      const auto& history = engine->tapDisabledReportGate().history;
      return std::any_of(history.begin(), history.end(), [&](const TapDisabledReportGate::Record& record) {
        return record.reason == TapDisabledReportGate::Reason::timeout && record.timestamp >= since;
      });
    });
  }


 public:
  static bool keyboardIsFree() {
    Display* d = platform::linux_x11::X11EventTap::openDisplay();
    if (!d) return false;
    const bool free = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                      GrabSuccess;
    XUngrabKeyboard(d, CurrentTime);
    XCloseDisplay(d);
    return free;
  }

 protected:
  static bool noKeyIsDown() {
    Display* d = platform::linux_x11::X11EventTap::openDisplay();
    char keys[32] = {};
    XQueryKeymap(d, keys);
    XCloseDisplay(d);
    return std::all_of(std::begin(keys), std::end(keys), [](char c) { return c == 0; });
  }

  QStringList receivedFor(const QStringList& commands);

  // Types a sentinel key and waits for it: everything typed before it has
  // been delivered or swallowed by then. Returns the text typed before it.
  QString textBeforeSentinel() {
    EXPECT_TRUE(xdotool({"key", "--delay", "1", "z"}));
    EXPECT_TRUE(waitFor([&] { return target.typedText().endsWith('z'); })) << target.typedText().toStdString();
    // Its release too: one still on its way would be taken for the next gesture's.
    EXPECT_TRUE(waitFor([&] {
      const auto keys = target.received();
      const auto press = std::find_if(keys.rbegin(), keys.rend(), [](const auto& k) { return k.press && k.text == "z"; });
      return press != keys.rend() &&
             std::any_of(keys.rbegin(), press, [&](const auto& k) { return !k.press && k.xKeycode == press->xKeycode; });
    })) << "the sentinel's release did not arrive";
    const QString typed = target.typedText();
    return typed.endsWith('z') ? typed.chopped(1) : typed;  // an empty text must not end the program
  }

  QTemporaryDir dir;
  TargetWindow target;
  std::shared_ptr<platform::FileUserDefaults> defaults;
  std::unique_ptr<PreferencesManager> preferences;
  std::unique_ptr<ConfigurationStore> store;
  NotificationCenter center;
  std::shared_ptr<platform::linux_x11::X11EventTap> tap = std::make_shared<platform::linux_x11::X11EventTap>();
  std::shared_ptr<RecordingExecutor> executor = std::make_shared<RecordingExecutor>();
  std::unique_ptr<KeyEventEngine> engine;
};

TEST_F(X11EventTapTest, LongTextFullOfSpacesArrivesExactlyInOrder) {
  QString text;
  const QString words[] = {"the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog", "1234", "x,y.", "g"};
  for (int i = 0; text.size() < 2000; ++i) text += words[i % 12] + (i % 7 == 3 ? "  " : " ");
  text.truncate(2000);
  ASSERT_TRUE(xdotool({"type", "--delay", "1", text}));
  EXPECT_TRUE(waitFor([&] { return target.typedText().size() >= text.size(); }, std::chrono::seconds(60)));
  EXPECT_EQ(target.typedText(), text);
  EXPECT_TRUE(executor->list().isEmpty());
}

// Each scenario: xdotool's commands, what the target then receives, what runs.
struct Scenario {
  const char* name;
  QStringList commands;
  QString typed;
  QStringList executed;
};

TEST_F(X11EventTapTest, LeadersStartSequencesAndMissesReplayOrSwallow) {
  // The longest hold delay: on a busy machine xdotool's short pauses can
  // stretch past the default one, and a Space meant as typing then leads.
  // The holds are held well past it.
  engine.reset();
  defaults->setNumber("TapPreservingHoldLeaderActivationDelay", 0.5);
  engine = makeEngine();
  engine->start();
  ASSERT_TRUE(waitFor([&] { return tapIsEnabled(); }));
  const Scenario scenarios[] = {
      {"hold Space, tap g", {"keydown", "space", "sleep", "0.8", "key", "g", "keyup", "space"}, "", {"hold-g"}},
      {"tap Space alone", {"key", "space"}, " ", {}},
      {"Space rolled into the next key", {"keydown", "space", "sleep", "0.02", "keydown", "b", "keyup", "space",
                                          "keyup", "b"}, " b", {}},
      {"typing straight into Space", {"key", "a", "keydown", "space", "keydown", "b", "keyup", "space", "keyup", "b",
                                      "key", "c"}, "a bc", {}},
      // A modifier pressed while Space decides is not added to it (Ctrl+Space
      // types NUL); the key typed under the modifier keeps it (Ctrl+A).
      {"Ctrl pressed behind Space, then a key", {"keydown", "space", "sleep", "0.04", "keydown", "ctrl", "sleep", "0.04",
                                                 "key", "a", "sleep", "0.1", "keyup", "ctrl", "keyup", "space"},
       " \x01", {}},
      {"Space let go after Ctrl went down", {"keydown", "space", "sleep", "0.04", "keydown", "ctrl", "sleep", "0.06",
                                             "keyup", "space", "sleep", "0.08", "key", "a", "keyup", "ctrl"},
       " \x01", {}},
      {"Shift pressed behind Space, then a key", {"keydown", "space", "sleep", "0.04", "keydown", "shift", "sleep",
                                                  "0.04", "key", "a", "keyup", "shift", "keyup", "space", "key", "b"},
       " Ab", {}},
      {"hold Space, unmapped key", {"keydown", "space", "sleep", "0.8", "key", "y", "keyup", "space"}, "", {}},
      {"Option-L, then g", {"key", "alt+l", "sleep", "0.1", "key", "g"}, "", {"option-l-g"}},
      {"Option-L, then a miss", {"key", "alt+l", "sleep", "0.1", "key", "y", "key", "b"}, "b", {}},
      {"Command tapped, then g", {"key", "ctrl", "sleep", "0.1", "key", "g"}, "", {"command-g"}},
      {"Command tapped, then a miss", {"key", "ctrl", "sleep", "0.1", "key", "y", "key", "b"}, "b", {}},
      // Grabs hold whatever lock keys are on.
      {"Caps Lock on, hold Space, tap g", {"key", "Caps_Lock", "sleep", "0.3", "keydown", "space", "sleep", "0.8",
                                           "key", "g", "keyup", "space", "key", "Caps_Lock"}, "", {"hold-g"}},
      {"Num Lock on, Option-L, then g", {"key", "Num_Lock", "key", "alt+l", "sleep", "0.1", "key", "g", "key",
                                         "Num_Lock"}, "", {"option-l-g"}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // On a machine too busy for the engine to answer a key within the bound,
    // the tap lets the keyboard go and the keys are typed (tested apart): such
    // an attempt is made again.
    for (int attempt = 1;; ++attempt) {
      target.clear();
      executor->executed.clear();
      const double start = common::Clock::system()->monotonic();
      // A hold leader pressed right after typing types; give each scenario a pause first.
      ASSERT_TRUE(xdotool(QStringList{"sleep", "0.3"} + s.commands));
      const QString typed = textBeforeSentinel();
      waitFor([&] { return executor->list().size() >= s.executed.size(); });
      const QStringList executed = executor->list();
      EXPECT_TRUE(waitFor([&] { return isIdle() && keyboardIsFree(); }));
      EXPECT_TRUE(noKeyIsDown());
      if (attempt < 3 && tapLetGoSince(start)) continue;
      EXPECT_EQ(typed, s.typed);
      EXPECT_EQ(executed, s.executed);
      break;
    }
  }
}

// Every key event the target receives for xdotool's `commands`, as
// "+50/0" (a press of key code 50 with no modifier) or "-38/1" (a release
// with Shift): the same for the same gesture with the tap or without it.
QStringList X11EventTapTest::receivedFor(const QStringList& commands) {
  target.clear();
  EXPECT_TRUE(xdotool(QStringList{"sleep", "0.5"} + commands));
  textBeforeSentinel();
  QStringList keys;
  for (const ReceivedKey& key : target.received()) {
    if (key.press && key.text == "z") break;
    const unsigned modifiers = key.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask | Mod5Mask);
    keys << QStringLiteral("%1%2/%3").arg(key.press ? '+' : '-').arg(key.xKeycode).arg(modifiers);
  }
  return keys;
}

// A modifier and a key rolled behind a Space that is typing after all (all of
// it inside the time in which a Space may still type): the window gets every
// press and release as typed, the modifier's own among them.
TEST_F(X11EventTapTest, AModifierAndAKeyRolledBehindATypedSpaceArriveAsTyped) {
  engine.reset();
  defaults->setNumber("TapPreservingHoldLeaderActivationDelay", 0.5);
  const struct {
    const char* name;
    QStringList commands;
  } gestures[] = {
      {"Shift", {"keydown", "space", "sleep", "0.04", "keydown", "shift", "sleep", "0.04", "keydown", "a", "sleep",
                 "0.03", "keyup", "a", "keyup", "shift", "keyup", "space"}},
      {"Ctrl", {"keydown", "space", "sleep", "0.04", "keydown", "ctrl", "sleep", "0.04", "keydown", "a", "sleep",
                "0.03", "keyup", "a", "keyup", "ctrl", "keyup", "space"}},
      {"Space let go first", {"keydown", "space", "sleep", "0.04", "keydown", "shift", "sleep", "0.04", "keydown", "a",
                              "keyup", "space", "sleep", "0.03", "keyup", "a", "keyup", "shift"}},
      {"the modifier tapped inside", {"keydown", "space", "sleep", "0.04", "keydown", "ctrl", "sleep", "0.04", "keyup",
                                      "ctrl", "sleep", "0.03", "keyup", "space"}},
  };
  std::vector<QStringList> withoutTap;
  for (const auto& g : gestures) withoutTap.push_back(receivedFor(g.commands));
  engine = makeEngine();
  engine->start();
  ASSERT_TRUE(waitFor([&] { return tapIsEnabled(); }));
  for (size_t i = 0; i < std::size(gestures); ++i) {
    SCOPED_TRACE(gestures[i].name);
    EXPECT_EQ(receivedFor(gestures[i].commands).join(' ').toStdString(), withoutTap[i].join(' ').toStdString());
    EXPECT_TRUE(waitFor([&] { return isIdle() && keyboardIsFree(); }));
    EXPECT_TRUE(noKeyIsDown());
  }
  EXPECT_TRUE(executor->list().isEmpty());
}

// A key held while the last key of a binding is still down: its repeats reach
// the window as without the tap, though the tap holds the keyboard until that
// key's release.
TEST_F(X11EventTapTest, RepeatsOfAKeyHeldWhileABindingsKeyIsDownReachTheWindow) {
  constexpr unsigned kDelayMs = 250, kPerSecond = 30;
  const testdesktop::AutoRepeat repeat(kDelayMs, kPerSecond, &platform::linux_x11::X11EventTap::openDisplay);
  ASSERT_TRUE(repeat.isOn()) << "the X server does not repeat held keys";
  const auto presses = [](const QStringList& keys, int xKeycode) {
    return static_cast<int>(keys.filter(QRegularExpression(QStringLiteral("^\\+%1/").arg(xKeycode))).size());
  };
  // The repeats the server makes of a key held as long as the window last saw
  // it held, from its first press to its last release (the keyboard program's
  // pauses stretch on a busy machine, one hold more than another).
  const auto madeInTheHold = [&](int xKeycode) {
    std::optional<unsigned long> pressed, released;
    for (const ReceivedKey& key : target.received()) {
      if (key.xKeycode != xKeycode) continue;
      if (key.press && !pressed) pressed = key.time;
      if (!key.press) released = key.time;
    }
    if (!pressed || !released || *released < *pressed + kDelayMs) return 0;
    return static_cast<int>((*released - *pressed - kDelayMs) * kPerSecond / 1000) + 1;
  };
  constexpr int kXH = 43, kXBackSpace = 22;
  const struct {
    const char* name;
    QStringList leader;  // xdotool's commands
    QString held;        // the key held meanwhile
    int xKeycode;
  } cases[] = {
      {"Ctrl tapped, h held", {"key", "ctrl", "sleep", "0.1"}, "h", kXH},
      {"Alt+L, BackSpace held", {"key", "alt+l", "sleep", "0.1"}, "BackSpace", kXBackSpace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList hold = {"keydown", "g", "sleep", "0.06", "keydown", c.held, "sleep", "1.2", "keyup", "g",
                              "sleep", "0.05", "keyup", c.held};
    engine.reset();
    const QStringList withoutTap = receivedFor(c.leader + hold);
    engine = makeEngine();
    engine->start();
    ASSERT_TRUE(waitFor([&] { return tapIsEnabled(); }));
    executor->executed.clear();
    const QStringList withTap = receivedFor(c.leader + hold);
    EXPECT_TRUE(waitFor([&] { return executor->list().size() == 1; })) << "the binding did not run";
    EXPECT_GE(presses(withoutTap, c.xKeycode), 20) << withoutTap.join(' ').toStdString();
    // As many repeats as the server makes in the time the key was held: a
    // few more or fewer as timers fire, fewer on a busy machine, where the
    // server's own repeats come late too; never a run of extra ones.
    const int made = madeInTheHold(c.xKeycode);
    const int repeated = presses(withTap, c.xKeycode) - 1;
    EXPECT_LE(repeated, made + 3) << withTap.join(' ').toStdString();
    EXPECT_GE(repeated, made / 2) << withTap.join(' ').toStdString();
    EXPECT_EQ(presses(withTap, 42), 0) << "the binding's key reached the window";
    EXPECT_TRUE(waitFor([&] { return isIdle() && keyboardIsFree(); }));
    EXPECT_TRUE(noKeyIsDown());
  }
}

// A Space press that went on to the window as typing, held until the server
// repeats it: right after a letter, with Shift or Ctrl let go first, or after
// a click ended the sequence it led. The repeats, which the engine never sees,
// reach the window as the press did, and no grab of ours stays frozen on one.
TEST_F(X11EventTapTest, RepeatsOfASpaceThatWentOnAsTypingReachTheWindowAndFreezeNothing) {
  const testdesktop::AutoRepeat repeat(250, 30, &platform::linux_x11::X11EventTap::openDisplay);
  ASSERT_TRUE(repeat.isOn()) << "the X server does not repeat held keys";
  const struct {
    const char* name;
    QStringList commands;
    QString typedFirst;  // before the repeats
  } scenarios[] = {
      {"after a letter", {"key", "a", "sleep", "0.005", "keydown", "space", "sleep", "1", "keyup", "space"}, "a"},
      {"Shift let go first", {"keydown", "shift", "keydown", "space", "sleep", "0.3", "keyup", "shift", "sleep",
                              "1.2", "keyup", "space"}, " "},
      // Ctrl+Space types a control character, left out below.
      {"Ctrl let go first", {"keydown", "ctrl", "keydown", "space", "sleep", "0.3", "keyup", "ctrl", "sleep", "1.2",
                             "keyup", "space"}, ""},
      {"a click while held", {"keydown", "space", "sleep", "0.4", "getwindowfocus", "mousemove", "--window", "%1",
                              "20", "20", "click", "1", "sleep", "1.2", "keyup", "space"}, " "},
  };
  for (const auto& s : scenarios) {
    SCOPED_TRACE(s.name);
    target.clear();
    ASSERT_TRUE(xdotool(QStringList{"sleep", "0.3"} + s.commands));
    const QString typed = textBeforeSentinel().remove(QChar(0));
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(s.typedFirst) + " {2,}$").match(typed).hasMatch())
        << '"' << typed.toStdString() << '"';
    EXPECT_TRUE(waitFor([&] { return isIdle() && keyboardIsFree(); }));
    EXPECT_TRUE(executor->list().isEmpty());
  }
}

// A Space held again right after a run of its repeats types as well: the
// repeats the tap replays to the window count as typing for the engine.
TEST_F(X11EventTapTest, SpaceHeldAgainRightAfterItsRepeatsTypes) {
  const testdesktop::AutoRepeat repeat(250, 30, &platform::linux_x11::X11EventTap::openDisplay);
  ASSERT_TRUE(repeat.isOn()) << "the X server does not repeat held keys";
  ASSERT_TRUE(xdotool({"sleep", "0.3", "key", "a", "sleep", "0.005", "keydown", "space", "sleep", "0.8", "keyup",
                       "space", "sleep", "0.01", "keydown", "space", "sleep", "0.8", "key", "g", "keyup", "space"}));
  const QString typed = textBeforeSentinel();
  EXPECT_TRUE(QRegularExpression("^a {2,}g$").match(typed).hasMatch()) << '"' << typed.toStdString() << '"';
  EXPECT_TRUE(executor->list().isEmpty());
}

TEST_F(X11EventTapTest, AnIdleTapLeaderLetsTheKeyboardGo) {
  defaults->setValue("TapLeaderIdleTimeout", 1.0);
  ASSERT_TRUE(xdotool({"key", "alt+l"}));
  EXPECT_TRUE(waitFor([&] { return isLeaderActive(); }));
  EXPECT_FALSE(keyboardIsFree());
  EXPECT_TRUE(waitFor([&] { return isIdle() && keyboardIsFree(); }));
  ASSERT_TRUE(xdotool({"key", "g"}));
  EXPECT_EQ(textBeforeSentinel(), "g");
  EXPECT_TRUE(executor->list().isEmpty());
}

// Space is a leader while another program holds it with Caps Lock on (as a
// probe or a dialog may for a moment): the tap leaves none of Space's other
// lock variants grabbed behind its back, and takes Space once it is free,
// without waiting for the bindings to change.
TEST_F(X11EventTapTest, ALeaderAnotherClientHoldsIsTakenWholeOnceItIsFree) {
  engine.reset();
  ASSERT_TRUE(waitFor([] { return !testdesktop::keyIsGrabbed("l", Mod1Mask); }));
  testdesktop::PassiveGrab other("space", LockMask);
  ASSERT_TRUE(other.held());
  engine = makeEngine();
  engine->start();
  // Alt+L, another leader, is granted in the same pass as Space is refused.
  ASSERT_TRUE(waitFor([] { return testdesktop::keyIsGrabbed("l", Mod1Mask); }, std::chrono::seconds(60)));
  EXPECT_TRUE(waitFor([] { return !testdesktop::keyIsGrabbed("space", 0); })) << "a part of the refused Space grab stayed in place";

  other.release();
  EXPECT_TRUE(waitFor([] { return testdesktop::keyIsGrabbed("space", LockMask); })) << "Space was not taken once it was free";
  ASSERT_TRUE(waitFor([&] { return tapIsEnabled(); }));
  ASSERT_TRUE(xdotool({"keydown", "space", "sleep", "0.4", "key", "g", "keyup", "space"}));
  EXPECT_TRUE(waitFor([&] { return executor->list() == QStringList{"hold-g"}; })) << executor->list().join(' ').toStdString();
}

// A leader key the tap takes on its way to the window takes the focus from
// no window, not even for the moment of its grab, as toolkits that follow
// the focus through XInput (GTK) see it: an input method there drops what it
// composes when its window loses the focus. The leaders sit on the focused
// window and move along with the focus.
TEST_F(X11EventTapTest, LeadersTakeTheFocusFromNoWindowAndFollowIt) {
  ASSERT_TRUE(waitFor([] { return testdesktop::keyIsGrabbed("space", 0); }));
  ASSERT_TRUE(xdotool({"keydown", "space", "sleep", "0.4", "key", "g", "keyup", "space"}));
  EXPECT_TRUE(waitFor([&] { return executor->list() == QStringList{"hold-g"}; })) << executor->list().join(' ').toStdString();
  ASSERT_TRUE(xdotool({"key", "space", "key", "alt+l", "key", "Escape"}));
  EXPECT_EQ(textBeforeSentinel(), " ");
  EXPECT_EQ(target.focusLosses(), 0);

  TargetWindow second;
  ASSERT_TRUE(second.open());
  ASSERT_TRUE(waitFor([] { return testdesktop::keyIsGrabbed("space", 0); })) << "Space was not grabbed on the new window";
  // A Space right after typing is typing: a pause first.
  ASSERT_TRUE(xdotool({"sleep", "0.5", "keydown", "space", "sleep", "0.4", "key", "g", "keyup", "space"}));
  EXPECT_TRUE(waitFor([&] { return executor->list() == QStringList{"hold-g", "hold-g"}; }))
      << executor->list().join(' ').toStdString();
  EXPECT_EQ(second.typedText(), "");
  EXPECT_EQ(second.focusLosses(), 0);
}

TEST_F(X11EventTapTest, GrabsFollowTheBindings) {
  // Tab becomes the only hold leader: Space types at once, Tab leads.
  engine->updateBindings({row(LeaderKey::hold(48, false), {kG}, "tab-g")}, std::nullopt);
  ASSERT_TRUE(xdotool({"sleep", "0.3", "keydown", "space", "sleep", "0.4", "key", "g", "keyup", "space"}));
  EXPECT_EQ(textBeforeSentinel(), " g");
  target.clear();
  ASSERT_TRUE(xdotool({"keydown", "Tab", "key", "g", "keyup", "Tab"}));
  EXPECT_EQ(textBeforeSentinel(), "");
  EXPECT_TRUE(waitFor([&] { return executor->list() == QStringList{"tab-g"}; }));
}

TEST_F(X11EventTapTest, KeystrokesTheAppPostsReachTheTargetAndStartNoSequence) {
  // Option-L is a leader: typed by the user it starts a sequence, posted by the app it must not.
  Keystroke optionL;
  optionL.mainKeyCode = kL;
  optionL.option = true;
  platform::linux_x11::XTestKeyEventPoster poster{*tap};
  ASSERT_TRUE(optionL.keyDown(poster));
  ASSERT_TRUE(optionL.keyUp(poster));
  EXPECT_EQ(textBeforeSentinel(), "l");
  EXPECT_TRUE(isIdle());

  // The user's XTest keys, typed while the app keeps posting its own, are the user's.
  target.clear();
  QProcess user;
  user.start("xdotool", {"sleep", "0.05", "key", "alt+l"});
  Keystroke a;
  a.mainKeyCode = 0;
  int posted = 0;
  bool leaderActive = false;
  while (!leaderActive && posted < 3000) {  // until the user's leader is seen, and then some
    ASSERT_TRUE(a.keyDown(poster));
    ASSERT_TRUE(a.keyUp(poster));
    if (++posted % 10 == 0) leaderActive = isLeaderActive();
  }
  ASSERT_TRUE(user.waitForFinished(10000));
  EXPECT_TRUE(leaderActive);
  EXPECT_GT(posted, 10);
  ASSERT_TRUE(xdotool({"key", "g"}));
  EXPECT_TRUE(waitFor([&] { return executor->list() == QStringList{"option-l-g"}; }));
  EXPECT_TRUE(waitFor([&] { return target.typedText().count('a') == posted; })) << posted << " posted, " << target.typedText().count('a') << " received: " << target.typedText().toStdString();
  EXPECT_FALSE(target.typedText().contains('g'));
}

// Serves a paste at once: the target here is a plain window that only records keys.
struct ServedClipboardRequests : platform::ClipboardRequests {
  void whenFetched(std::chrono::milliseconds, std::function<void(bool)> done) override { done(false); }
};

Action insertText(Action::Kind::InsertTextInfo::Mode mode, const QString& text) {
  return Action(Action::Kind::InsertText{mode, text});
}

// Text, keystrokes and the paste shortcut the app posts while the user still
// holds Space: with every letter bound under Space, none of the posted keys
// may run a binding, end the sequence or reach the engine as the user's.
TEST_F(X11EventTapTest, KeysTheAppPostsWhileSpaceIsHeldRunNothingAndLeaveNoKeyDown) {
  const std::pair<char, int> letters[] = {
      {'a', 0},  {'b', 11}, {'c', 8},  {'d', 2},  {'e', 14}, {'f', 3},  {'g', 5},  {'h', 4},  {'i', 34},
      {'j', 38}, {'k', 40}, {'l', 37}, {'m', 46}, {'n', 45}, {'o', 31}, {'p', 35}, {'q', 12}, {'r', 15},
      {'s', 1},  {'t', 17}, {'u', 32}, {'v', 9},  {'w', 13}, {'x', 7},  {'y', 16}, {'z', 6}};
  QString text;
  const QString pieces[] = {"Hello, World! ", "The quick (brown) fox #42 ", "jumps_over {lazy} dogs; ",
                            "'ok' \"yes\" a+b=c? ", "100% @home ~tilde ^caret & * ", "KKK kkk Space+T: <tag>/\\|"};
  for (int i = 0; text.size() < 200; ++i) text += pieces[i % 6];
  text.truncate(200);

  Keystroke optionL;  // Alt+L, a leader when the user types it
  optionL.mainKeyCode = kL;
  optionL.option = true;
  std::vector<FlatKeysAndActionRow> rows = {row(kOptionL, {kG}, "option-l-g")};
  for (const auto& [letter, keyCode] : letters) {
    FlatKeysAndActionRow r = row(kHoldSpace, {keyCode}, QStringLiteral("space-%1").arg(letter));
    if (letter == 't') r.action = insertText(Action::Kind::InsertTextInfo::Mode::typing, text);
    if (letter == 'y') r.action = insertText(Action::Kind::InsertTextInfo::Mode::pasting, text);
    if (letter == 'u') r.action = Action(Action::Kind::SimulateKeystroke{optionL});
    rows.push_back(r);
  }
  engine->updateBindings(rows, std::nullopt);

  platform::sim::SimPasteboard pasteboard;
  platform::sim::SimAlerts alerts;
  platform::linux_x11::XTestKeyEventPoster poster{*tap};
  platform::linux_x11::X11ClientPing ping;
  platform::linux_x11::X11KeyTyper typer{ping, *tap, {}};
  ServedClipboardRequests clipboardRequests;
  platform::sim::SimClipboardCapture clipboardCapture(pasteboard);
  platform::sim::SimWorkspace workspace;
  actions::InsertTextPlatform platform{pasteboard, poster, typer, clipboardRequests, clipboardCapture, workspace, alerts,
                                       // From the main thread, as the app asks.
                                       [&] { return tap->isSecureInputEnabled(); }, [] {}, [] {}, [] {}};
  const auto runtime = actions::makeInsertTextRuntime(platform);
  actions::InsertTextExecutor insertTextExecutor;
  executor->perform = [&](const Action& action) {
    if (const auto* insert = std::get_if<Action::Kind::InsertText>(&action.kind.value)) {
      Action::Kind::InsertTextInfo info;
      info.mode = insert->mode;
      info.text = insert->text;
      insertTextExecutor.perform(info, runtime);
    } else if (const auto* keystroke = std::get_if<Action::Kind::SimulateKeystroke>(&action.kind.value)) {
      keystroke->keystroke.keyDown(poster);
      keystroke->keystroke.keyUp(poster);
    }
  };
  const auto received = [&] {
    QStringList keys;  // presses as "text/state"
    for (const ReceivedKey& key : target.received()) {
      if (key.press) keys << QStringLiteral("%1/%2").arg(key.text).arg(key.state);
    }
    return keys;
  };

  struct Case {
    const char* name;
    char key;
    QString typed;        // what the target receives while Space is still held
    QString executed;
  } cases[] = {
      {"typing mode", 't', text, "insertText"},
      {"pasting mode", 'y', QString(QChar(0x16)), "insertText"},  // Ctrl+V
      {"keystroke", 'u', "l", "simulateKeystroke"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target.clear();
    {
      std::lock_guard lock(executor->mutex);
      executor->executed.clear();
    }
    ASSERT_TRUE(xdotool({"sleep", "0.3", "keydown", "space", "sleep", "0.4", "key", QString(QChar(c.key))}));
    EXPECT_TRUE(waitFor([&] { return target.typedText().size() >= c.typed.size(); }, std::chrono::seconds(60)))
        << target.typedText().toStdString();
    // Space is still down: the sequence goes on, and nothing posted ran a binding.
    EXPECT_TRUE(isLeaderActive());
    ASSERT_TRUE(xdotool({"keyup", "space"}));
    EXPECT_EQ(textBeforeSentinel(), c.typed) << received().join(' ').toStdString();
    EXPECT_EQ(executor->list(), QStringList{c.executed});
    EXPECT_TRUE(waitFor([&] { return isIdle() && keyboardIsFree(); }));
    EXPECT_TRUE(noKeyIsDown());
  }
  // The paste went out with Ctrl held, the keystroke with Alt.
  EXPECT_TRUE(alerts.shown().empty());
}

// Space tapped every 5 ms while the engine starts with 10,000 bindings,
// reloads them and stops: whatever the engine is doing, no press keeps the
// keyboard frozen. Afterwards another client can grab the keyboard, typing
// reaches the focused window and a sequence runs. ORVANE_TAP_START_ROUNDS
// sets the number of starts (3 by default).
TEST_F(X11EventTapTest, StartsWithTenThousandBindingsUnderSpaceTapsNeverLeaveTheKeyboardFrozen) {
  engine.reset();
  const int keys[] = {0, 11, 8, 2, 14, 3, 4, 34, 38, 40, 37, 46, 45, 31, 35, 12, 15, 1, 17, 32, 9, 13, 7, 16};
  std::vector<FlatKeysAndActionRow> rows = {row(kHoldSpace, {kG}, "hold-g")};
  for (int i = 0; rows.size() < 10000; ++i) {
    rows.push_back(row(i % 2 ? kHoldSpace : kOptionL, {keys[i % 24], keys[(i / 24) % 24], keys[(i / 576) % 24]},
                       QStringLiteral("https://example.com/%1").arg(i)));
  }
  AppConfiguration configuration;
  configuration.setBindings(rows);
  store->save(configuration, ConfigurationStore::WriteMode::synchronous);

  const int rounds = qEnvironmentVariableIsSet("ORVANE_TAP_START_ROUNDS")
                         ? qEnvironmentVariableIntValue("ORVANE_TAP_START_ROUNDS")
                         : 3;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    QProcess tapper;
    tapper.start("xdotool", {"key", "--delay", "5", "--repeat", "100000", "space"});
    ASSERT_TRUE(tapper.waitForStarted());
    engine = makeEngine();
    engine->start();
    ASSERT_TRUE(waitFor([&] { return tapIsEnabled(); }, std::chrono::seconds(60)));
    engine->updateBindings(rows, std::nullopt);  // a reload while Space keeps coming
    engine->performOnEngineThreadAndWait([] {});
    if (round % 2) engine.reset();  // and a stop while it keeps coming
    tapper.kill();
    tapper.waitForFinished();
    ASSERT_TRUE(xdotool({"keyup", "space"}));  // the tapper may have died between press and release

    EXPECT_TRUE(waitFor([&] { return keyboardIsFree(); }, std::chrono::seconds(5)))
        << "another client cannot grab the keyboard";
    if (!engine) {
      EXPECT_TRUE(noKeyIsDown());
      continue;
    }
    EXPECT_TRUE(waitFor([&] { return isIdle(); }));
    // Every tap typed has reached the target before it is cleared: a let-go
    // hands the keys on at once, faster than a busy target reads them.
    textBeforeSentinel();
    target.clear();
    ASSERT_TRUE(xdotool({"sleep", "0.3", "type", "--delay", "1", "ab"}));
    EXPECT_EQ(textBeforeSentinel(), "ab");
    {
      std::lock_guard lock(executor->mutex);
      executor->executed.clear();
    }
    ASSERT_TRUE(xdotool({"sleep", "0.3", "keydown", "space", "sleep", "0.4", "key", "g", "keyup", "space"}));
    EXPECT_TRUE(waitFor([&] { return executor->list() == QStringList{"hold-g"}; })) << executor->list().join(' ').toStdString();
    EXPECT_TRUE(waitFor([&] { return isIdle() && keyboardIsFree(); }));
    EXPECT_TRUE(noKeyIsDown());
    if (round + 1 < rounds) engine.reset();
  }
  if (!engine) {
    // The fixture's own checks want an engine to ask.
    engine = makeEngine();
    engine->start();
    EXPECT_TRUE(waitFor([&] { return tapIsEnabled(); }, std::chrono::seconds(60)));
  }
}

// The keyboard a passive grab freezes goes on within the watchdog's bound
// while the answer does not come: the press reaches the focused window, keys
// typed after it follow, and the late answer changes nothing.
TEST(X11EventTapWatchdog, AFreezeTheCallbackDoesNotAnswerIsLetGo) {
  ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
  TargetWindow target;
  ASSERT_TRUE(target.open());
  QThread tapThread;
  tapThread.start();
  QObject context;
  context.moveToThread(&tapThread);
  platform::linux_x11::X11EventTap tap;
  std::mutex mutex;
  std::condition_variable answered;
  bool mayAnswer = false;
  std::atomic<int> spacePresses{0};
  bool created = false;
  QMetaObject::invokeMethod(
      &context,
      [&] {
        created = tap.create(~0ull, [&](std::uint32_t type, const platform::TapEvent& event)
                                        -> std::optional<platform::TapEvent> {
          if (type == platform::kTapKeyDown && event.keyCode == kSpace && event.isHeld) {
            ++spacePresses;
            std::unique_lock lock(mutex);
            answered.wait(lock, [&] { return mayAnswer; });
            return std::nullopt;  // too late to swallow: it was let go
          }
          return event;
        });
        tap.setGrabs({{{kSpace, 0}}, false, {}, {}});
      },
      Qt::BlockingQueuedConnection);
  ASSERT_TRUE(created);

  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(xdotool({"key", "space", "key", "a", "key", "b"}));
  EXPECT_TRUE(waitFor([&] { return target.typedText() == " ab"; })) << target.typedText().toStdString();
  const qint64 elapsed = timer.elapsed();
  EXPECT_GE(elapsed, platform::linux_x11::X11EventTap::kHoldBoundMs - 50);
  EXPECT_EQ(spacePresses, 1);
  EXPECT_TRUE(X11EventTapTest::keyboardIsFree());
  {
    std::lock_guard lock(mutex);
    mayAnswer = true;
  }
  answered.notify_all();
  // Typing goes on as before; the late swallow did not take a key.
  ASSERT_TRUE(xdotool({"key", "c"}));
  EXPECT_TRUE(waitFor([&] { return target.typedText() == " abc"; })) << target.typedText().toStdString();
  QMetaObject::invokeMethod(&context, [&] { tap.remove(); }, Qt::BlockingQueuedConnection);
  tapThread.quit();
  tapThread.wait();
  EXPECT_TRUE(X11EventTapTest::keyboardIsFree());
}

TEST_F(X11EventTapTest, AnotherClientsKeyboardGrabIsSecureInput) {
  Display* locker = platform::linux_x11::X11EventTap::openDisplay();
  ASSERT_EQ(XGrabKeyboard(locker, DefaultRootWindow(locker), False, GrabModeAsync, GrabModeAsync, CurrentTime),
            GrabSuccess);
  XSync(locker, False);
  // A tapped modifier needs the whole keyboard next, which the server refuses:
  // the tap turns itself off, as a tap the system disabled, and secure input is on.
  ASSERT_TRUE(xdotool({"key", "ctrl"}));
  EXPECT_TRUE(waitFor([&] { return !tapIsEnabled(); }));
  EXPECT_TRUE(onEngine([&] { return tap->isSecureInputEnabled(); }));
  EXPECT_TRUE(isIdle());
  // Keys go to the grabbing client; the engine stands still.
  ASSERT_TRUE(xdotool({"keydown", "space", "sleep", "0.4", "key", "g", "keyup", "space"}));
  EXPECT_TRUE(executor->list().isEmpty());
  EXPECT_TRUE(isIdle());
  XUngrabKeyboard(locker, CurrentTime);
  XCloseDisplay(locker);

  // Once the keyboard is free the engine's secure-input polling turns the tap on again.
  EXPECT_TRUE(waitFor([&] { return tapIsEnabled(); }));
  EXPECT_FALSE(onEngine([&] { return tap->isSecureInputEnabled(); }));
  ASSERT_TRUE(xdotool({"keydown", "space", "sleep", "0.4", "key", "g", "keyup", "space"}));
  EXPECT_TRUE(waitFor([&] { return executor->list() == QStringList{"hold-g"}; }));
}

}  // namespace

namespace {

// A crashed app leaves nothing grabbed: the server drops a dead client's grabs.
TEST(X11EventTapCrash, LeavesTheKeyboardFree) {
  ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::linux_x11::X11EventTap tap;
        if (!tap.create(~0ull, [](std::uint32_t, const platform::TapEvent& e) { return e; })) std::exit(4);
        tap.setGrabs({{{49, 0}}, true, {}, {}});
        if (X11EventTapTest::keyboardIsFree()) std::exit(5);
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_TRUE(X11EventTapTest::keyboardIsFree());
}

// Without its X server the app ends with a message, not a crash.
TEST(X11EventTapServerLoss, TheProgramEndsWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        QProcess server;
        server.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"});
        if (!server.waitForReadyRead(20000)) std::exit(3);
        qputenv("DISPLAY", ":" + server.readAllStandardOutput().trimmed());
        platform::linux_x11::X11EventTap tap;
        if (!tap.create(~0ull, [](std::uint32_t, const platform::TapEvent& e) { return e; })) std::exit(4);
        server.terminate();  // SIGTERM: the server removes its lock file
        server.waitForFinished(20000);
        waitFor([] { return false; }, std::chrono::seconds(10));
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "connection to the X server was lost");
}

}  // namespace
