// The X11 tap with a scripted callback, typing through XTest as a person's
// typing tool does: keys the tap holds and passes on reach the focused window
// once each and in the order typed, even when the user types more of them
// while the callback is still deciding.
#include <gtest/gtest.h>

#include <QObject>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "TargetWindow.h"
#include "desktop/TestDesktop.h"
#include "desktop/UserKeyboard.h"
#include "platform/linux/X11EventTap.h"

#include "desktop/PassiveGrab.h"  // Xlib: after the Qt headers

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using testdesktop::waitFor;
using platform::TapEvent;
using platform::TapGrabs;

constexpr int kMacA = 0, kMacB = 11, kMacSpace = 49;

// Types on the XTest device from a connection of its own: press and release,
// done at the server when it returns.
class Typist {
 public:
  Typist() : m_display(platform::linux_x11::X11EventTap::openDisplay()) {}
  ~Typist() {
    if (m_display) XCloseDisplay(m_display);
  }
  bool ok() const { return m_display != nullptr; }
  void type(KeySym key) {
    const KeyCode code = XKeysymToKeycode(m_display, key);
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    XSync(m_display, False);
  }

 private:
  Display* m_display;
};

bool capsLockIsOn() {
  Display* d = platform::linux_x11::X11EventTap::openDisplay();
  if (!d) return false;
  XkbStateRec state{};
  XkbGetState(d, XkbUseCoreKbd, &state);
  XCloseDisplay(d);
  return state.locked_mods & LockMask;
}

void turnCapsLockOff() {
  Display* d = platform::linux_x11::X11EventTap::openDisplay();
  if (!d) return;
  XkbLockModifiers(d, XkbUseCoreKbd, LockMask, 0);
  XSync(d, False);
  XCloseDisplay(d);
}

bool keyboardIsFree() {
  Display* d = platform::linux_x11::X11EventTap::openDisplay();
  if (!d) return false;
  const bool free =
      XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
  XUngrabKeyboard(d, CurrentTime);
  XCloseDisplay(d);
  return free;
}

class X11EventTapOrder : public ::testing::Test {
 protected:
  using Answer = std::function<std::optional<TapEvent>(const TapEvent&)>;

  void SetUp() override {
    ASSERT_TRUE(testdesktop::isRunningInTestDesktop()) << "run through tests/desktop/run-in-test-desktop.sh";
    ASSERT_TRUE(target.open());
    ASSERT_TRUE(user.ok() && inCallback.ok());
    tapThread.start();
    context.moveToThread(&tapThread);
  }
  void TearDown() override {
    QMetaObject::invokeMethod(&context, [&] { tap.remove(); }, Qt::BlockingQueuedConnection);
    tapThread.quit();
    tapThread.wait();
    EXPECT_TRUE(waitFor(keyboardIsFree)) << "the keyboard is still grabbed";
    turnCapsLockOff();  // for the tests after a failed one
  }

  // The tap on its own thread; `answer` decides every key event of the user's
  // there (the tap's own posts pass).
  bool create(const TapGrabs& grabs, Answer answer) {
    bool created = false;
    QMetaObject::invokeMethod(
        &context,
        [&] {
          created = tap.create(~0ull, [answer](std::uint32_t type, const TapEvent& event) -> std::optional<TapEvent> {
            if (type != platform::kTapKeyDown && type != platform::kTapKeyUp && type != platform::kTapFlagsChanged)
              return event;
            if (event.userData == platform::kSelfGeneratedEventMarker) return event;
            return answer(event);
          });
          tap.setGrabs(grabs);
        },
        Qt::BlockingQueuedConnection);
    return created;
  }

  // Types a sentinel and returns what arrived before it.
  QString textBeforeSentinel() {
    user.type(XK_z);
    EXPECT_TRUE(waitFor([&] { return target.typedText().endsWith('z'); })) << target.typedText().toStdString();
    const QString typed = target.typedText();
    return typed.endsWith('z') ? typed.chopped(1) : typed;  // an empty text must not end the program
  }

  TargetWindow target;
  Typist user;
  Typist inCallback;  // the user typing on while the callback decides
  std::atomic<bool> typedInCallback{false};
  QThread tapThread;
  QObject context;
  platform::linux_x11::X11EventTap tap;
};

// The tap passes a held Space press after the user has let go of the key. Had
// the posted press stayed down until the release was answered too, the
// server would drop the user's next Space press on the XTest device they share.
TEST_F(X11EventTapOrder, APressPassedAfterItsKeyWasLetGoLeavesTheKeyFreeForTheNextPress) {
  std::atomic<int> spaceReleases{0};
  ASSERT_TRUE(create({{}, true, {}, {}}, [&](const TapEvent& event) -> std::optional<TapEvent> {
    // While the first release is being decided, its press posted already.
    if (event.type == platform::kTapKeyUp && event.keyCode == kMacSpace && spaceReleases++ == 0) {
      inCallback.type(XK_space);
      typedInCallback = true;
    }
    return event;
  }));
  user.type(XK_space);
  ASSERT_TRUE(waitFor([&] { return typedInCallback.load(); }));
  EXPECT_EQ(textBeforeSentinel().toStdString(), "  ");
  EXPECT_EQ(spaceReleases, 2);
}

// The tap lets go of the keyboard after passing one key while the next one it
// took still awaits its answer; a key typed meanwhile comes after it.
TEST_F(X11EventTapOrder, AKeyTypedWhileAnotherOneOurGrabTookAwaitsItsAnswerComesAfterIt) {
  ASSERT_TRUE(create({{}, true, {}, {}}, [&](const TapEvent& event) -> std::optional<TapEvent> {
    if (event.type == platform::kTapKeyDown && event.keyCode == kMacA) tap.setGrabs({});
    if (event.type == platform::kTapKeyDown && event.keyCode == kMacB) {
      inCallback.type(XK_c);
      typedInCallback = true;
    }
    return event;
  }));
  // One run, so that both are taken before the first one is answered.
  Display* d = platform::linux_x11::X11EventTap::openDisplay();
  ASSERT_TRUE(d);
  for (KeySym key : {XK_a, XK_b}) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), True, CurrentTime);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), False, CurrentTime);
  }
  XSync(d, False);
  XCloseDisplay(d);
  ASSERT_TRUE(waitFor([&] { return typedInCallback.load(); }));
  EXPECT_EQ(textBeforeSentinel().toStdString(), "abc");
}

// The server turns Caps Lock on or off as the key goes down, before any grab
// takes it. Passed on or replayed by the engine, a Caps Lock the tap held
// reaches the window as typed, a press without the lock and a release with
// it, and changes the lock once; the keys around it keep their case, however
// late the answer comes.
TEST_F(X11EventTapOrder, CapsLockTheTapHeldTurnsTheLockOnceWhetherPassedOrReplayed) {
  constexpr int kMacCapsLock = 57;
  Display* d = platform::linux_x11::X11EventTap::openDisplay();
  ASSERT_TRUE(d);
  const int capsLock = XKeysymToKeycode(d, XK_Caps_Lock);
  XCloseDisplay(d);
  // The window's Caps Lock events, "+" for a press and "-" for a release,
  // with the lock as the event tells it.
  const auto capsLockEvents = [&] {
    std::string events;
    for (const ReceivedKey& key : target.received()) {
      if (key.xKeycode != capsLock) continue;
      events += std::string(key.press ? "+" : "-") + ((key.state & LockMask) ? "L " : "_ ");
    }
    return events;
  };
  std::atomic<bool> replay{false};
  std::vector<TapEvent> swallowed;  // on the tap's thread
  ASSERT_TRUE(create({{}, true, {}, {}}, [&](const TapEvent& event) -> std::optional<TapEvent> {
    if (!replay || event.keyCode != kMacCapsLock) return event;
    swallowed.push_back(event);
    return std::nullopt;
  }));
  ASSERT_FALSE(capsLockIsOn());
  // Passed on, each key in its turn.
  user.type(XK_Caps_Lock);
  user.type(XK_a);
  ASSERT_TRUE(waitFor([&] { return target.typedText() == "A"; })) << target.typedText().toStdString();
  EXPECT_TRUE(capsLockIsOn());
  user.type(XK_Caps_Lock);
  user.type(XK_b);
  EXPECT_EQ(textBeforeSentinel().toStdString(), "Ab");
  EXPECT_FALSE(capsLockIsOn());
  EXPECT_EQ(capsLockEvents(), "+_ -L +L -L ");

  // Passed on together: each key is typed under the locks it was typed with.
  target.clear();
  for (KeySym key : {XK_Caps_Lock, XK_a, XK_Caps_Lock, XK_b}) user.type(key);
  EXPECT_EQ(textBeforeSentinel().toStdString(), "Ab");
  EXPECT_FALSE(capsLockIsOn());
  EXPECT_EQ(capsLockEvents(), "+_ -L +L -L ");

  // Swallowed while a sequence may still want it, then replayed on a miss.
  replay = true;
  target.clear();
  user.type(XK_Caps_Lock);
  user.type(XK_a);
  ASSERT_TRUE(waitFor([&] { return target.typedText() == "A"; })) << target.typedText().toStdString();
  QMetaObject::invokeMethod(
      &context,
      [&] {
        ASSERT_EQ(swallowed.size(), 2u);
        for (const TapEvent& event : swallowed) tap.post(event);
      },
      Qt::BlockingQueuedConnection);
  replay = false;
  EXPECT_TRUE(capsLockIsOn());
  user.type(XK_Caps_Lock);
  user.type(XK_b);
  EXPECT_EQ(textBeforeSentinel().toStdString(), "Ab");
  EXPECT_FALSE(capsLockIsOn());
  EXPECT_EQ(capsLockEvents(), "+_ -L +L -L ");
}

// The engine swallowed Space, a leader whose sequence may yet turn out to be
// typing, and holds the whole keyboard for the next key; then it stops
// answering. Within the bound the keyboard is let go, though the engine asked
// for it: Space and the keys typed behind it reach the focused window as
// typed, in order, and nothing else is grabbed until the engine answers
// again and, behind those keys, hears of the let-go.
TEST_F(X11EventTapOrder, AnEngineThatStopsAnsweringDuringItsHoldLetsTheKeyboardGoWithTheKeysInOrder) {
  std::mutex mutex;
  std::condition_variable answer;
  bool mayAnswer = false;
  std::atomic<bool> deciding{false};
  std::atomic<int> notices{0};
  std::atomic<int> aPresses{0};
  const TapGrabs idle{{{kMacSpace, 0}}, false, {}, {}};
  bool created = false;
  QMetaObject::invokeMethod(
      &context,
      [&] {
        created = tap.create(~0ull, [&](std::uint32_t type, const TapEvent& event) -> std::optional<TapEvent> {
          if (type == platform::kTapDisabledByTimeout) {
            ++notices;
            tap.setGrabs(idle);  // the engine forgets its sequence
            return event;
          }
          if (event.userData == platform::kSelfGeneratedEventMarker) return event;
          if (type == platform::kTapKeyDown && event.keyCode == kMacSpace && event.isHeld) {
            TapGrabs sequence{{{kMacSpace, 0}}, true, {}, {}};
            sequence.mayReplay = {event};
            tap.setGrabs(sequence);
            return std::nullopt;
          }
          if (type == platform::kTapKeyDown && event.keyCode == kMacA) {
            ++aPresses;
            deciding = true;
            std::unique_lock lock(mutex);
            answer.wait(lock, [&] { return mayAnswer; });
            return std::nullopt;  // a trigger key, too late to swallow
          }
          return event;
        });
        tap.setGrabs(idle);
      },
      Qt::BlockingQueuedConnection);
  ASSERT_TRUE(created);
  ASSERT_TRUE(waitFor([] { return testdesktop::keyIsGrabbed("space", 0); }));

  for (KeySym key : {XK_space, XK_a, XK_b}) user.type(key);
  ASSERT_TRUE(waitFor([&] { return deciding.load(); }));
  EXPECT_TRUE(waitFor([&] { return target.typedText() == " ab"; })) << target.typedText().toStdString();
  EXPECT_TRUE(waitFor(keyboardIsFree)) << "the keyboard is still grabbed for an engine that does not answer";
  EXPECT_FALSE(testdesktop::keyIsGrabbed("space", 0)) << "Space was grabbed again before the engine caught up";
  EXPECT_EQ(notices, 0);

  {
    std::lock_guard lock(mutex);
    mayAnswer = true;
  }
  answer.notify_all();
  EXPECT_TRUE(waitFor([&] { return notices.load() == 1; }));
  EXPECT_TRUE(waitFor([] { return testdesktop::keyIsGrabbed("space", 0); })) << "the grabs did not come back";
  // The late answer swallowed nothing and typed nothing twice.
  EXPECT_EQ(textBeforeSentinel().toStdString(), " ab");
  EXPECT_EQ(aPresses, 1);
}

// Keys that turn the layout pressed on the user's own keyboard reach the
// window straight, and turn it. Let go of while the tap holds the keyboard,
// they go out from the app: the window gets every release in the layout the
// user turned to, as without the tap, and the layout stays theirs.
TEST_F(X11EventTapOrder, KeysLetGoOfIntoTheTapsHoldLeaveTheLayoutAsTheUserTurnedIt) {
  struct Case {
    const char* option;   // setxkbmap's, under us,ru
    QStringList keys;     // pressed in order
    QStringList release;  // let go of in order
    std::set<int> codes;  // their key codes
  };
  const Case cases[] = {
      {"grp:alt_shift_toggle", {"Alt_L", "Shift_L"}, {"Shift_L", "Alt_L"}, {64, 50}},
      // Alt let go of first: Shift, pressed with Alt, set no Shift.
      {"grp:alt_shift_toggle", {"Alt_L", "Shift_L"}, {"Alt_L", "Shift_L"}, {64, 50}},
      {"grp:caps_toggle", {"66"}, {"66"}, {66}},      // a modifier key alone
      {"grp:menu_toggle", {"135"}, {"135"}, {135}},  // Menu, a key that sets no modifier
  };
  const auto lockGroup = [](unsigned group) {
    Display* d = platform::linux_x11::X11EventTap::openDisplay();
    if (!d) return;
    XkbLockGroup(d, XkbUseCoreKbd, group);
    XSync(d, False);
    XCloseDisplay(d);
  };
  const auto restore = qScopeGuard([&] {
    QProcess::execute("setxkbmap", {"-layout", "us", "-option", ""});
    lockGroup(0);
  });
  const auto group = [] {
    Display* d = platform::linux_x11::X11EventTap::openDisplay();
    XkbStateRec state{};
    if (d) XkbGetState(d, XkbUseCoreKbd, &state);
    if (d) XCloseDisplay(d);
    return static_cast<int>(state.group);
  };
  // The window's events of the case's keys as "+64/8", the group among the state's bits.
  const auto events = [&](const Case& c) {
    std::string out;
    for (const ReceivedKey& key : target.received()) {
      if (!c.codes.count(key.xKeycode)) continue;
      out += (key.press ? "+" : "-") + std::to_string(key.xKeycode) + "/" +
             std::to_string(key.state & (ShiftMask | LockMask | Mod1Mask | 0x6000)) + " ";
    }
    return out;
  };
  const auto count = [&](const Case& c, char sign) {
    const std::string seen = events(c);
    return std::count(seen.begin(), seen.end(), sign);
  };
  const auto gesture = [&](const Case& c, bool held) {
    lockGroup(0);
    target.clear();
    QStringList press, release;
    for (const QString& key : c.keys) press << "keydown" << key;
    for (const QString& key : c.release) release << "keyup" << key;
    testdesktop::userKeyboard(press);
    EXPECT_TRUE(waitFor([&] { return count(c, '+') == c.keys.size(); }))
        << events(c);
    if (held) {
      QMetaObject::invokeMethod(&context, [&] { tap.setGrabs({{}, true, {}, {}}); }, Qt::BlockingQueuedConnection);
      EXPECT_TRUE(waitFor([] { return !keyboardIsFree(); })) << "the tap did not take the keyboard";
    }
    testdesktop::userKeyboard(release);
    EXPECT_TRUE(waitFor([&] { return count(c, '-') == c.keys.size(); }))
        << events(c);
    if (held) {
      QMetaObject::invokeMethod(&context, [&] { tap.setGrabs({}); }, Qt::BlockingQueuedConnection);
      EXPECT_TRUE(waitFor(keyboardIsFree));
    }
    return std::pair(events(c), group());
  };
  std::vector<std::pair<std::string, int>> withoutTap;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option + (" let go of: " + c.release.join(' ')).toStdString());
    ASSERT_EQ(QProcess::execute("setxkbmap", {"-layout", "us,ru", "-option", "", "-option", c.option}), 0);
    withoutTap.push_back(gesture(c, false));
    ASSERT_EQ(withoutTap.back().second, 1) << "the keys did not turn the layout";
  }
  ASSERT_TRUE(create({}, [](const TapEvent& event) { return event; }));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].option + (" let go of: " + cases[i].release.join(' ')).toStdString());
    ASSERT_EQ(QProcess::execute("setxkbmap", {"-layout", "us,ru", "-option", "", "-option", cases[i].option}), 0);
    EXPECT_EQ(gesture(cases[i], true), withoutTap[i]);
  }
}

}  // namespace
