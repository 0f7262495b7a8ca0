// Gestures around a leader, typed on the person's own keyboard and judged by
// what an application's window receives: every press and release (with its
// key code and modifier state), and the server's repeats, the same as for the
// same gesture without the app.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>

#include "desktop/OrvaneApp.h"
// Xlib last (OrvaneApp.h includes it).
#include "desktop/AutoRepeat.h"
#include "desktop/KeyRecorder.h"

#include <X11/extensions/XInput2.h>

namespace {

using namespace orvanetest;
using testdesktop::KeyRecorder;

// The key events of the person's own keyboard as the server takes them, with
// the server's times, read on a connection of the test's own: how long a key
// was held there, whenever the app's post of it reaches the window.
class UserKeyboardEvents {
 public:
  UserKeyboardEvents() : m_display(XOpenDisplay(nullptr)) {
    int event = 0, error = 0;
    if (!m_display || !XQueryExtension(m_display, "XInputExtension", &m_xinput, &event, &error)) return;
    QProcess device;
    device.start(testsupport::builtProgram("user-keyboard"), {"--device"});
    if (!device.waitForFinished(10000)) return;
    m_device = QString::fromUtf8(device.readAllStandardOutput()).section(' ', 0, 0).toInt();
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
    XSync(m_display, False);
  }
  ~UserKeyboardEvents() {
    if (m_display) XCloseDisplay(m_display);
  }
  UserKeyboardEvents(const UserKeyboardEvents&) = delete;
  UserKeyboardEvents& operator=(const UserKeyboardEvents&) = delete;

  // Forgets the events so far.
  void clear() {
    read();
    m_events.clear();
  }
  // The server times of the first press and the last release of `keycode`
  // since `clear`, when the keyboard has both.
  std::optional<std::pair<unsigned long, unsigned long>> held(unsigned keycode) {
    read();
    std::optional<unsigned long> pressed, released;
    for (const auto& [code, press, time] : m_events) {
      if (code != keycode) continue;
      if (press && !pressed) pressed = time;
      if (!press) released = time;
    }
    if (!pressed || !released) return std::nullopt;
    return std::pair(*pressed, *released);
  }

 private:
  void read() {
    if (!m_display || m_device <= 0) return;
    XSync(m_display, False);
    while (XPending(m_display) > 0) {
      XEvent e;
      XNextEvent(m_display, &e);
      if (e.type != GenericEvent || e.xcookie.extension != m_xinput || !XGetEventData(m_display, &e.xcookie)) continue;
      const auto* raw = static_cast<const XIRawEvent*>(e.xcookie.data);
      if (raw->sourceid == m_device) {
        m_events.emplace_back(static_cast<unsigned>(raw->detail), e.xcookie.evtype == XI_RawKeyPress, raw->time);
      }
      XFreeEventData(m_display, &e.xcookie);
    }
  }

  Display* m_display;
  int m_xinput = 0;
  int m_device = 0;
  std::vector<std::tuple<unsigned, bool, unsigned long>> m_events;
};

class KeysAsTyped : public OrvaneAppTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OrvaneAppTest::SetUp());
    ASSERT_TRUE(recorder.open());
    ASSERT_TRUE(focusWindow(recorder.window())) << "the recorder did not get the focus";
  }
  void TearDown() override {
    QProcess::execute("setxkbmap", {"us", "-option", ""});
    OrvaneAppTest::TearDown();
  }

  void startApp() {
    ASSERT_NO_FATAL_FAILURE(OrvaneAppTest::startApp());
    ASSERT_TRUE(focusWindow(recorder.window()));
  }

  // Plays `commands` on the keyboard (its commands, or a shell command line
  // when `shell`, which names the keyboard's program $KEYBOARD) after a
  // pause, then a sentinel; what the recorder received before the sentinel,
  // one entry per event: "+65/0" is a press of key code 65 with no modifier,
  // "-38/1" a release with Shift.
  QStringList receivedFor(const QStringList& commands, bool shell = false) {
    const qsizetype from = recorder.received().size();
    lastFrom = static_cast<size_t>(from);
    userKeyboardEvents.clear();
    if (shell) {
      const QString program =
          keyboard == Keyboard::user ? testsupport::builtProgram("user-keyboard") : QStringLiteral("xdotool");
      QProcess::execute("sh", {"-c", "KEYBOARD='" + program + "'; sleep 0.5; " + commands.join(' ')});
    } else {
      typeOn(keyboard, QStringList{"sleep", "0.5"} + commands);
    }
    typeOn(keyboard, {"key", "z"});
    // A "Z" under Caps Lock.
    EXPECT_TRUE(waitFor([&] { return recorder.text().endsWith('z', Qt::CaseInsensitive); }, 20s))
        << recorder.text().toStdString();
    // Its release too, which would otherwise open what the next call reads.
    EXPECT_TRUE(waitFor([&] {
      const auto received = recorder.received();
      return !received.empty() && !received.back().press &&
             received.back().text.compare("z", Qt::CaseInsensitive) == 0;
    }));
    QStringList keys;
    const auto received = recorder.received();
    for (size_t i = static_cast<size_t>(from); i < received.size(); ++i) {
      const auto& key = received[i];
      if (key.press && key.text.compare("z", Qt::CaseInsensitive) == 0) break;
      const unsigned modifiers = key.state & comparedState;
      keys << QStringLiteral("%1%2/%3").arg(key.press ? '+' : '-').arg(key.keycode).arg(modifiers);
    }
    return keys;
  }

  // The repeats the server makes of a key held as long as it was held in the
  // last receivedFor, from its first press to its last release: on the
  // person's own keyboard as the server took them there (the app's post of
  // the press may reach the window late on a busy machine); typed on XTest,
  // as the window saw it.
  int repeatsForItsHold(unsigned keycode, unsigned delayMs, unsigned intervalMs) {
    std::optional<unsigned long> pressed, released;
    if (const auto held = keyboard == Keyboard::user ? userKeyboardEvents.held(keycode) : std::nullopt) {
      std::tie(pressed, released) = *held;
    } else {
      const auto received = recorder.received();
      for (size_t i = lastFrom; i < received.size(); ++i) {
        if (received[i].keycode != keycode) continue;
        if (received[i].press && !pressed) pressed = received[i].time;
        if (!received[i].press) released = received[i].time;
      }
    }
    if (!pressed || !released || *released < *pressed + delayMs) return 0;
    return static_cast<int>((*released - *pressed - delayMs) / intervalMs) + 1;
  }

  // The events with each run of a key's repeats as one press.
  static QStringList repeatsAside(const QStringList& keys) {
    QStringList out;
    for (const QString& key : keys) {
      if (out.isEmpty() || out.back() != key || !key.startsWith('+')) out << key;
    }
    return out;
  }
  // The events of one key.
  static QStringList eventsOf(const QStringList& keys, int keycode) {
    return keys.filter(QRegularExpression(QStringLiteral("^[-+]%1/").arg(keycode)));
  }

  static int presses(const QStringList& keys, int keycode) {
    return static_cast<int>(keys.filter(QRegularExpression(QStringLiteral("^\\+%1/").arg(keycode))).size());
  }

  // Repeats as toolkits ask for them: presses with no release between.
  KeyRecorder recorder{[] {
    KeyRecorder::Options options;
    options.detectableAutoRepeat = true;
    return options;
  }()};
  Keyboard keyboard = Keyboard::user;
  // The modifiers each event is compared by.
  unsigned comparedState = ShiftMask | ControlMask | Mod1Mask | Mod4Mask | Mod5Mask;
  size_t lastFrom = 0;
  UserKeyboardEvents userKeyboardEvents;
};

// A modifier and a key rolled behind a Space that types after all (all of it
// inside the time in which a Space may still type): every press and release
// arrives as without the app, the modifier's own too (Caps Lock's, which
// turns the lock once), and none is left held.
TEST_F(KeysAsTyped, AModifierAndAKeyRolledBehindATypedSpaceKeepEveryRelease) {
  const QString marker = home.filePath("ran.txt");
  addShellBinding("g", marker);
  // The longest hold delay: on a busy machine the gesture still ends well inside it.
  ASSERT_NO_FATAL_FAILURE(setPreferences({{"TapPreservingHoldLeaderActivationDelay", 0.5}}));
  const struct {
    const char* name;
    QStringList layout;  // setxkbmap's arguments
    QString modifier;    // an X key code
    QString key;
  } cases[] = {{"Shift", {"us"}, "50", "38"},
               {"Ctrl", {"us"}, "37", "38"},
               {"AltGr", {"no"}, "108", "11"},
               {"Caps Lock", {"us"}, "66", "38"}};
  // Caps Lock's gesture leaves the lock on: off again for the next.
  const auto locksOff = [] {
    XConnection x;
    XkbLockModifiers(x.get(), XkbUseCoreKbd, LockMask, 0);
    XSync(x.get(), False);
  };
  // The key held a moment, or let go of at once: then all three releases
  // come before the app has given back the keys they let go of.
  const QString heldFor[] = {"0.03", "0"};
  const auto gesture = [](const auto& c, const QString& held) {
    return QStringList{"keydown", "space", "sleep", "0.04", "keydown", c.modifier, "sleep", "0.04", "keydown", c.key,
                       "sleep", held, "keyup", c.key, "keyup", c.modifier, "keyup", "space"};
  };
  // On the person's own keyboard, where the keys the app gives back are still
  // down, and as a scripted tool types.
  const Keyboard keyboards[] = {Keyboard::user, Keyboard::xtest};
  std::vector<std::vector<QStringList>> withoutApp;
  for (const auto& c : cases) {
    ASSERT_EQ(QProcess::execute("setxkbmap", c.layout), 0);
    withoutApp.emplace_back();
    for (const QString& held : heldFor) {
      withoutApp.back().push_back(receivedFor(gesture(c, held)));
      locksOff();
    }
  }
  ASSERT_NO_FATAL_FAILURE(startApp());
  for (const Keyboard typedOn : keyboards) {
    keyboard = typedOn;
    SCOPED_TRACE(testdesktop::nameOf(typedOn));
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].name);
      ASSERT_EQ(QProcess::execute("setxkbmap", cases[i].layout), 0);
      for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const size_t held = round == 2 ? 1 : 0;
        SCOPED_TRACE("held for " + heldFor[held].toStdString() + " s");
        EXPECT_EQ(receivedFor(gesture(cases[i], heldFor[held])).join(' ').toStdString(),
                  withoutApp[i][held].join(' ').toStdString());
        EXPECT_TRUE(waitFor([] { return !anyKeyDown(); }));
        locksOff();
      }
    }
  }
  EXPECT_EQ(lineCount(marker), 0) << "typing ran a binding";
}

// Caps Lock rolled with a hold leader's Space that types after all, with keys
// the app holds while Space may still lead (modifiers): every press and
// release arrives in the order typed and with the Lock it was typed with (a
// key typed before Caps Lock went down carries none, one typed while it is
// held carries it), whether the tap locks Caps or unlocks it.
TEST_F(KeysAsTyped, CapsLockRolledWithAHeldSpaceGoesOutInItsPlaceWithItsLock) {
  const QString marker = home.filePath("ran.txt");
  addShellBinding("g", marker);
  // The longest hold delay: on a busy machine the gesture still ends well inside it.
  ASSERT_NO_FATAL_FAILURE(setPreferences({{"TapPreservingHoldLeaderActivationDelay", 0.5}}));
  comparedState |= LockMask;
  const struct {
    const char* name;
    QStringList layout;  // setxkbmap's arguments
    QStringList keys;
  } cases[] = {
      {"Space, Ctrl tapped, Caps Lock", {"us"},
       {"keydown", "space", "sleep", "0.08", "keydown", "ctrl", "sleep", "0.08", "keyup", "ctrl", "sleep", "0.04",
        "keydown", "66", "sleep", "0.02", "keyup", "space", "sleep", "0.1", "keyup", "66"}},
      {"Space, Caps Lock, Ctrl", {"us"},
       {"keydown", "space", "sleep", "0.08", "keydown", "66", "sleep", "0.08", "keydown", "ctrl", "sleep", "0.03",
        "keyup", "ctrl", "sleep", "0.03", "keyup", "space", "sleep", "0.05", "keyup", "66"}},
      {"Space, Caps Lock, AltGr", {"de"},
       {"keydown", "space", "sleep", "0.07", "keydown", "66", "sleep", "0.06", "keydown", "108", "sleep", "0.1",
        "keyup", "space", "sleep", "0.03", "keyup", "66", "sleep", "0.1", "keyup", "108"}},
      {"Caps Lock, Space, Caps Lock let go of first", {"us"},
       {"keydown", "66", "sleep", "0.1", "keydown", "space", "sleep", "0.15", "keyup", "66", "sleep", "0.05", "keyup",
        "space"}},
  };
  const auto lockCaps = [](bool on) {
    XConnection x;
    XkbLockModifiers(x.get(), XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    XSync(x.get(), False);
  };
  // Caps Lock off before the gesture (the tap locks it), and on (it unlocks it).
  const bool lockedBefore[] = {false, true};
  std::vector<std::vector<QStringList>> withoutApp;
  for (const auto& c : cases) {
    ASSERT_EQ(QProcess::execute("setxkbmap", c.layout), 0);
    withoutApp.emplace_back();
    for (const bool locked : lockedBefore) {
      lockCaps(locked);
      withoutApp.back().push_back(receivedFor(c.keys));
    }
  }
  lockCaps(false);
  ASSERT_NO_FATAL_FAILURE(startApp());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_EQ(QProcess::execute("setxkbmap", cases[i].layout), 0);
    for (size_t locked = 0; locked < std::size(lockedBefore); ++locked) {
      SCOPED_TRACE(lockedBefore[locked] ? "Caps Lock on before" : "Caps Lock off before");
      lockCaps(lockedBefore[locked]);
      EXPECT_EQ(receivedFor(cases[i].keys).join(' ').toStdString(), withoutApp[i][locked].join(' ').toStdString());
      EXPECT_TRUE(waitFor([] { return !anyKeyDown() && keyboardIsFree(); }));
    }
  }
  lockCaps(false);
  EXPECT_EQ(lineCount(marker), 0) << "typing ran a binding";
}

// A key held down while the last key of a binding is still down: the server's
// repeats of it reach the window as without the app.
TEST_F(KeysAsTyped, RepeatsOfAKeyHeldWhileABindingsKeyIsDownReachTheWindow) {
  const QString altMarker = home.filePath("alt.txt");
  const QString comboMarker = home.filePath("combo.txt");
  addShellBinding({"--leader-kind", "tap", "--leader-key", "alt"}, "j", altMarker);
  addShellBinding({"--leader-kind", "tap", "--leader-key", "k", "--leader-modifiers", "ctrl,alt"}, "j", comboMarker);
  addShellBinding("q", home.filePath("hold.txt"));  // its grab tells that the app is live
  constexpr unsigned kDelayMs = 250, kPerSecond = 30;
  const testdesktop::AutoRepeat repeat(kDelayMs, kPerSecond);
  ASSERT_TRUE(repeat.isOn()) << "the X server does not repeat held keys";
  constexpr int kH = 43, kBackSpace = 22, kJ = 44;
  const struct {
    const char* name;
    QStringList leader;  // the keyboard's commands
    QString held;
    int keycode;
    QString marker;
  } cases[] = {
      {"Alt tapped, H held", {"keydown", "Alt_L", "sleep", "0.08", "keyup", "Alt_L", "sleep", "0.15"}, "h", kH,
       altMarker},
      {"Ctrl+Alt+K, BackSpace held", {"key", "ctrl+alt+k", "sleep", "0.15"}, "BackSpace", kBackSpace, comboMarker},
  };
  const auto gesture = [](const auto& c) {
    return c.leader + QStringList{"keydown", "j", "sleep", "0.06", "keydown", c.held, "sleep", "1.2", "keyup", "j",
                                  "sleep", "0.05", "keyup", c.held};
  };
  std::vector<QStringList> withoutApp;
  for (const auto& c : cases) withoutApp.push_back(receivedFor(gesture(c)));
  ASSERT_NO_FATAL_FAILURE(startApp());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const QStringList withApp = receivedFor(gesture(cases[i]));
    EXPECT_TRUE(waitFor([&] { return lineCount(cases[i].marker) == 1; })) << "the binding did not run";
    ASSERT_GE(presses(withoutApp[i], cases[i].keycode), 10) << withoutApp[i].join(' ').toStdString();
    // As many repeats as the server makes in the time the key was held: a
    // few more or fewer as timers fire, fewer on a busy machine, where the
    // server's own repeats come late too; never a run of extra ones.
    const int madeInTheHold = repeatsForItsHold(static_cast<unsigned>(cases[i].keycode), kDelayMs, 1000 / kPerSecond);
    const int repeated = presses(withApp, cases[i].keycode) - 1;
    EXPECT_LE(repeated, madeInTheHold + 3) << withApp.join(' ').toStdString();
    EXPECT_GE(repeated, madeInTheHold / 2) << withApp.join(' ').toStdString();
    EXPECT_EQ(presses(withApp, kJ), 0) << "the binding's key reached the window";
    // Held as the server shows a held key: a press, its repeats, one release after the last.
    EXPECT_EQ(repeatsAside(eventsOf(withApp, cases[i].keycode)).join(' ').toStdString(),
              repeatsAside(eventsOf(withoutApp[i], cases[i].keycode)).join(' ').toStdString())
        << withApp.join(' ').toStdString();
    EXPECT_TRUE(waitFor([] { return !anyKeyDown() && keyboardIsFree(); }));
  }
}

// The repeat rate changed or repeat turned off while a key repeats: the server
// goes on repeating it as before, so that key is typing until it is let go,
// and a Space held right after types.
TEST_F(KeysAsTyped, AKeyRepeatingWhileTheRepeatControlsChangeIsTypingUntilLetGo) {
  const QString marker = home.filePath("ran.txt");
  addShellBinding("b", marker);
  // Room for a busy machine between the key's last repeat and the Space.
  ASSERT_NO_FATAL_FAILURE(setPreferences({{"TapPreservingHoldLeaderSuppressionAfterTypingDelay", 0.5}}));
  ASSERT_NO_FATAL_FAILURE(startApp());
  for (const char* change : {"xset r off", "xset r rate 3000 25"}) {
    SCOPED_TRACE(change);
    const testdesktop::AutoRepeat repeat(660, 25);
    ASSERT_TRUE(repeat.isOn()) << "the X server does not repeat held keys";
    const QString before = recorder.text();
    receivedFor({"$KEYBOARD keydown a sleep 0.9;", change, "; sleep 0.8; $KEYBOARD keyup a sleep 0.05 keydown space sleep",
                 "0.4 keyup space key b"},
                true);
    const QString typed = recorder.text().mid(before.size());
    EXPECT_TRUE(QRegularExpression("^a{20,} bz$").match(typed).hasMatch()) << "received \"" << typed.toStdString() << '"';
  }
  EXPECT_EQ(lineCount(marker), 0) << "typing ran a binding";
}

// Keys rolled over a hold leader's Space after a quiet moment, typed on the
// person's own keyboard while they still hold them: the keys the app held and
// gives back reach the window as typed, each press and release once, a key
// held on its repeats and its one release; a key let go of while Space waits
// comes after Space.
TEST_F(KeysAsTyped, KeysRolledOverAHeldSpaceArriveAsTypedWhileStillHeld) {
  const QString marker = home.filePath("ran.txt");
  addShellBinding("j", marker);
  // The held key repeats; the others are let go of well before the delay, on a busy machine too.
  constexpr unsigned kDelayMs = 660, kPerSecond = 25;
  const testdesktop::AutoRepeat repeat(kDelayMs, kPerSecond);
  ASSERT_TRUE(repeat.isOn()) << "the X server does not repeat held keys";
  // The longest hold delay: on a busy machine each key still goes down well inside it.
  ASSERT_NO_FATAL_FAILURE(setPreferences({{"TapPreservingHoldLeaderActivationDelay", 0.5}}));
  // After 1.2 s of quiet (0.5 s more before each gesture): no key typed
  // just before makes Space typing.
  const QStringList quiet{"sleep", "0.7"};
  const struct {
    const char* name;
    QStringList keys;
  } cases[] = {
      {"Space, A", {"keydown", "space", "sleep", "0.06", "keydown", "a", "sleep", "0.15", "keyup", "space", "sleep",
                    "0.05", "keyup", "a"}},
      {"Space, Shift, A", {"keydown", "space", "sleep", "0.05", "keydown", "shift", "sleep", "0.05", "keydown", "a",
                           "sleep", "0.1", "keyup", "space", "sleep", "0.03", "keyup", "shift", "sleep", "0.03",
                           "keyup", "a"}},
      {"Space, A, A held", {"keydown", "space", "sleep", "0.06", "keydown", "a", "sleep", "0.15", "keyup", "space",
                            "sleep", "0.9", "keyup", "a"}},
      // Held long enough before Space that Space may still lead; let go of
      // while Space waits.
      {"A held, Space, A", {"keydown", "a", "sleep", "0.35", "keydown", "space", "sleep", "0.05", "keyup", "a", "sleep",
                            "0.1", "keyup", "space"}},
  };
  std::vector<QStringList> withoutApp;
  for (const auto& c : cases) withoutApp.push_back(receivedFor(quiet + c.keys));
  ASSERT_NO_FATAL_FAILURE(startApp());
  for (int round = 1; round <= 4; ++round) {
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(QStringLiteral("%1, round %2").arg(cases[i].name).arg(round).toStdString());
      const QStringList withApp = receivedFor(quiet + cases[i].keys);
      EXPECT_EQ(repeatsAside(withApp).join(' ').toStdString(), repeatsAside(withoutApp[i]).join(' ').toStdString());
      // The held key's repeats: as many as the server makes in the time it
      // was held (a few more or fewer as timers fire, fewer on a busy
      // machine; never a run of extra ones).
      constexpr int kA = 38;
      const int madeInTheHold = repeatsForItsHold(kA, kDelayMs, 1000 / kPerSecond);
      const int repeated = presses(withApp, kA) - 1;
      EXPECT_LE(repeated, madeInTheHold + 3) << withApp.join(' ').toStdString();
      EXPECT_GE(repeated, madeInTheHold / 2) << withApp.join(' ').toStdString();
      EXPECT_TRUE(waitFor([] { return !anyKeyDown() && keyboardIsFree(); }));
    }
  }
  EXPECT_EQ(lineCount(marker), 0) << "typing ran a binding";
}

// Words typed fast across a hold leader's Space, as a fast typist types them:
// Space follows a word's last letter at once, and the next word's first
// letter goes down before Space is let go (in the faster rounds each letter
// rolls into the next too). The letters that follow a Space lead bindings
// under Space. Every press and release reaches the window as typed, in
// order, and no binding runs.
TEST_F(KeysAsTyped, FastTypingRolledAcrossAHeldSpaceArrivesAsTyped) {
  const QString marker = home.filePath("ran.txt");
  for (const char* key : {"q", "b", "f", "j", "o", "l", "d", "t"}) addShellBinding(key, marker);
  // The longest hold delay: on a busy machine each roll still ends well inside it.
  ASSERT_NO_FATAL_FAILURE(setPreferences({{"TapPreservingHoldLeaderActivationDelay", 0.5}}));
  // No key repeats, however late the keyboard's program is to let one go.
  const testdesktop::AutoRepeat repeat(5000, 25);
  ASSERT_TRUE(repeat.isOn());
  const struct {
    const char* words;
    double step;        // seconds from one press to the next
    double letterHold;  // from a letter's press to its release
    double spaceHold;   // from Space's press to its release
  } rounds[] = {
      {"the quick brown fox", 0.06, 0.04, 0.08},
      {"jumps over the old dog", 0.045, 0.035, 0.07},
      {"to do bold jobs", 0.035, 0.045, 0.06},  // every key rolls into the next
      {"of a lot", 0.03, 0.04, 0.05},
  };
  // The keyboard's commands for the words (no "z", which ends what
  // receivedFor reads), each key's press and release in the order of their
  // times.
  const auto gesture = [](const auto& round) {
    std::vector<std::tuple<double, bool, QString>> events;  // time, press, key
    const QString words = QString::fromLatin1(round.words);
    for (qsizetype i = 0; i < words.size(); ++i) {
      const bool space = words[i] == ' ';
      const double at = static_cast<double>(i) * round.step;
      const QString key = space ? QStringLiteral("space") : QString(words[i]);
      events.emplace_back(at, true, key);
      events.emplace_back(at + (space ? round.spaceHold : round.letterHold), false, key);
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    QStringList commands;
    double now = 0;
    for (const auto& [at, press, key] : events) {
      if (at > now) commands << "sleep" << QString::number(at - now, 'f', 3);
      now = at;
      commands << (press ? "keydown" : "keyup") << key;
    }
    return commands;
  };
  std::vector<QStringList> withoutApp;
  for (const auto& round : rounds) withoutApp.push_back(receivedFor(gesture(round)));
  ASSERT_NO_FATAL_FAILURE(startApp());
  for (int pass = 1; pass <= 2; ++pass) {
    for (size_t i = 0; i < std::size(rounds); ++i) {
      SCOPED_TRACE(QStringLiteral("\"%1\", pass %2").arg(rounds[i].words).arg(pass).toStdString());
      // A press and a release for each character.
      ASSERT_EQ(withoutApp[i].size(), 2 * qsizetype(std::strlen(rounds[i].words)))
          << withoutApp[i].join(' ').toStdString();
      const QString before = recorder.text();
      EXPECT_EQ(receivedFor(gesture(rounds[i])).join(' ').toStdString(), withoutApp[i].join(' ').toStdString());
      EXPECT_EQ(recorder.text().mid(before.size()).toStdString(), std::string(rounds[i].words) + "z");
      EXPECT_TRUE(waitFor([] { return !anyKeyDown() && keyboardIsFree(); }));
    }
  }
  EXPECT_EQ(lineCount(marker), 0) << "typing ran a binding";
}

}  // namespace
