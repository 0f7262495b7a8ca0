// The keyboard as the user set it up: keymap options that move a modifier,
// Escape or a lock to another key (Caps Lock as Ctrl, Alt and Super swapped,
// Escape on Caps Lock, Shift Lock, AltGr) act in Orvane as in every other
// program. Judged by what a window of the test's own receives (every press
// and release, its keysym and modifier state) and by whether a binding ran;
// a gesture that is typing must arrive exactly as it does without the app.
#include <gtest/gtest.h>

#include "desktop/OrvaneApp.h"
// Xlib last (OrvaneApp.h includes it).
#include "desktop/KeyRecorder.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <thread>

namespace {

using namespace orvanetest;
using testdesktop::KeyRecorder;

// A key pressed after each gesture: once the window has its release, every
// key of the gesture has arrived. Left out of what the window received.
constexpr unsigned kSettleKeycode = 52;  // Z on the layouts here
// Before each gesture: a Space pressed right after typing types.
const QStringList kQuiet{"sleep", "0.5"};

unsigned lockedModifiers() {
  XConnection x;
  XkbStateRec state{};
  return x && XkbGetState(x.get(), XkbUseCoreKbd, &state) == Success ? state.locked_mods : 0u;
}

// Plays xdotool's words ("keydown", "keyup" and "key" with X key codes,
// "sleep" with seconds) through XTest as they are: xdotool locks the first
// layout group around every key it types, which would hide the group in use.
void playInGroupInUse(const QStringList& keys) {
  XConnection x;
  if (!x) return;
  for (qsizetype i = 0; i + 1 < keys.size(); i += 2) {
    const QString& word = keys[i];
    if (word == "sleep") {
      std::this_thread::sleep_for(std::chrono::duration<double>(keys[i + 1].toDouble()));
      continue;
    }
    const unsigned keycode = keys[i + 1].toUInt();
    if (word == "keydown" || word == "key") XTestFakeKeyEvent(x.get(), keycode, True, CurrentTime);
    if (word == "keyup" || word == "key") XTestFakeKeyEvent(x.get(), keycode, False, CurrentTime);
    XSync(x.get(), False);
  }
}

class KeymapOptions : public OrvaneAppTest {
 protected:
  void TearDown() override {
    // A lock the step left on (Shift Lock) is off for the next one.
    if (lockedModifiers() & (ShiftMask | LockMask)) {
      XConnection x;
      if (x) {
        XkbLockModifiers(x.get(), XkbUseCoreKbd, ShiftMask | LockMask, 0);
        XSync(x.get(), False);
      }
    }
    QProcess::execute("setxkbmap", {"us", "-option", ""});
    OrvaneAppTest::TearDown();
  }

  // Opens the recorder and makes it the active window with the focus.
  void focus(KeyRecorder& recorder) {
    ASSERT_TRUE(recorder.open());
    ASSERT_NO_FATAL_FAILURE(refocus(recorder));
  }
  void refocus(KeyRecorder& recorder) {
    ASSERT_TRUE(activateUntilFocused(recorder.window(), [&] { return recorder.focused(); }))
        << "the recorder did not get the focus";
  }

  // Plays `keys` (xdotool's commands) on the person's own keyboard and then
  // the settle key; what the window received meanwhile: "+name/CSAW" for a
  // press with the modifiers of its state (Ctrl, Shift, Alt, Super), "-name"
  // for a release. Keys of no symbol and locks aside, and modifier keys unless
  // `modifiers`. With `inGroupInUse`, the keys (X key codes) go out on XTest
  // in the layout group in use.
  static QStringList play(const KeyRecorder& recorder, const QStringList& keys, bool modifiers = false,
                          bool inGroupInUse = false) {
    const size_t from = recorder.received().size();
    if (inGroupInUse) playInGroupInUse(keys);
    else userKeyboard(keys);
    userKeyboard({"key", QString::number(kSettleKeycode)});
    std::vector<testdesktop::RecordedKey> received;
    const bool settled = waitFor([&] {
      received = recorder.received();
      for (size_t i = from; i < received.size(); ++i) {
        if (!received[i].press && received[i].keycode == kSettleKeycode) return true;
      }
      return false;
    }, 20s);
    EXPECT_TRUE(settled) << "the keys typed after the gesture did not arrive";
    XConnection x;
    QStringList events;
    for (size_t i = from; i < received.size() && x; ++i) {
      const auto& key = received[i];
      if (key.keycode == kSettleKeycode) break;
      const KeySym sym = XkbKeycodeToKeysym(x.get(), static_cast<KeyCode>(key.keycode), 0, 0);
      if (sym == NoSymbol || sym == XK_Caps_Lock || sym == XK_Shift_Lock || (!modifiers && IsModifierKey(sym))) {
        continue;
      }
      QString event = QString(key.press ? "+" : "-") + XKeysymToString(sym);
      if (key.press) {
        QString mods;
        if (key.state & ControlMask) mods += 'C';
        if (key.state & ShiftMask) mods += 'S';
        if (key.state & Mod1Mask) mods += 'A';
        if (key.state & Mod4Mask) mods += 'W';
        if (!mods.isEmpty()) event += "/" + mods;
      }
      events << event;
    }
    return events;
  }
};

struct Gesture {
  const char* name;
  QStringList keys;  // the keyboard's commands; X key codes by number
  bool runs;         // whether a binding runs
  // What the window receives; none: exactly what it receives without the app.
  std::optional<QStringList> received;
  bool modifiers = false;  // the modifier keys' own events count too
};

struct KeymapCase {
  const char* name;
  QStringList setxkbmap;
  // The bindings (orvane-cli leader options), each triggered by J. Hold
  // Space always leads one: its grab tells that the app is live.
  std::vector<QStringList> leaders;
  std::vector<Gesture> gestures;
  // The layout group locked once the keymap is set (the second layout in use).
  int lockedGroup = 0;
  friend void PrintTo(const KeymapCase& c, std::ostream* out) { *out << c.name; }
};

// Sets the case's keymap and locks its group.
bool setKeymap(const KeymapCase& c) {
  if (QProcess::execute("setxkbmap", QStringList{"-option", ""} + c.setxkbmap) != 0) return false;
  if (c.lockedGroup == 0) return true;
  XConnection x;
  if (!x || !XkbLockGroup(x.get(), XkbUseCoreKbd, static_cast<unsigned>(c.lockedGroup))) return false;
  XSync(x.get(), False);
  return waitFor([&] { return keyboardGroup() == c.lockedGroup; });
}

class KeymapOption : public KeymapOptions, public ::testing::WithParamInterface<KeymapCase> {};

// A key is what the keymap in use makes it, for every decision of the app:
// a key that sets Ctrl is Ctrl, the key that types Super is Super and not
// Alt, AltGr is not Alt, the key that types Escape is Escape and the key
// that types Caps Lock a lock.
TEST_P(KeymapOption, KeysActAsTheKeymapMakesThem) {
  const KeymapCase& c = GetParam();
  const QString marker = home.filePath("ran.txt");
  for (const QStringList& leader : c.leaders) addShellBinding(leader, "j", marker);
  addShellBinding("j", marker);
  // Every key of a gesture well inside the tap leaders' time-out on a busy machine.
  ASSERT_NO_FATAL_FAILURE(setPreferences({{"TapLeaderIdleTimeout", 10}}));
  KeyRecorder recorder;
  ASSERT_NO_FATAL_FAILURE(focus(recorder));

  // The gestures as the window receives them without the app.
  ASSERT_TRUE(setKeymap(c));
  std::vector<QStringList> without;
  for (const Gesture& gesture : c.gestures) {
    without.push_back(gesture.received ? *gesture.received
                                       : play(recorder, kQuiet + gesture.keys, gesture.modifiers, c.lockedGroup != 0));
  }
  ASSERT_EQ(QProcess::execute("setxkbmap", {"us", "-option", ""}), 0);

  ASSERT_NO_FATAL_FAILURE(startApp());
  // Set while the app runs: it follows the keymap as it changes.
  ASSERT_TRUE(setKeymap(c));
  ASSERT_NO_FATAL_FAILURE(refocus(recorder));
  play(recorder, {"sleep", "0.3"});
  for (size_t i = 0; i < c.gestures.size(); ++i) {
    const Gesture& gesture = c.gestures[i];
    SCOPED_TRACE(gesture.name);
    const int before = lineCount(marker);
    const QStringList received = play(recorder, kQuiet + gesture.keys, gesture.modifiers, c.lockedGroup != 0);
    EXPECT_EQ(received.join(' ').toStdString(), without[i].join(' ').toStdString());
    if (gesture.runs) {
      EXPECT_TRUE(waitFor([&] { return lineCount(marker) == before + 1; })) << "no binding ran";
    } else {
      EXPECT_EQ(lineCount(marker), before) << "a binding ran";
    }
    // The sequence is over, whatever became of it.
    ASSERT_TRUE(waitFor([] { return keyboardIsFree(); }, 10s)) << "the keyboard stayed grabbed";
  }
}

const QStringList kCtrlK{"--leader-kind", "tap", "--leader-key", "k", "--leader-modifiers", "ctrl"};
const QStringList kCtrlAltK{"--leader-kind", "tap", "--leader-key", "k", "--leader-modifiers", "ctrl,alt"};
const QStringList kAltTap{"--leader-kind", "tap", "--leader-key", "alt"};
const QStringList kCtrlTap{"--leader-kind", "tap", "--leader-key", "ctrl"};

INSTANTIATE_TEST_SUITE_P(
    Keymaps, KeymapOption,
    ::testing::Values(
        // Caps Lock's key (66) sets Ctrl.
        KeymapCase{"CapsAsCtrl",
                   {"us", "-option", "ctrl:nocaps"},
                   {kCtrlK, kCtrlTap},
                   {// A Space pressed with Ctrl held types, and so does the key with it.
                    Gesture{"Ctrl Space J",
                            {"keydown", "66", "sleep", "0.04", "keydown", "space", "sleep", "0.35", "key", "j",
                             "keyup", "space", "keyup", "66"},
                            false,
                            std::nullopt},
                    Gesture{"Ctrl+K then J", {"keydown", "66", "key", "k", "keyup", "66", "sleep", "0.1", "key", "j"},
                            true, QStringList{}},
                    // A modifier pressed while Space leads is the sequence's, not the window's.
                    Gesture{"Space held, then Ctrl+J",
                            {"keydown", "space", "sleep", "0.35", "keydown", "66", "key", "j", "keyup", "66", "keyup",
                             "space"},
                            true,
                            QStringList{},
                            true},
                    Gesture{"Ctrl tapped then J", {"keydown", "66", "sleep", "0.08", "keyup", "66", "sleep", "0.4",
                                                   "key", "j"}, true, QStringList{}}}},
        // Key 64 types Super, key 133 Alt.
        KeymapCase{"AltAndSuperSwapped",
                   {"us", "-option", "altwin:swap_alt_win"},
                   {kCtrlAltK, kAltTap},
                   {Gesture{"Ctrl+Super+K then J",
                            {"keydown", "ctrl", "keydown", "64", "key", "k", "keyup", "64", "keyup", "ctrl", "sleep",
                             "0.1", "key", "j"},
                            false,
                            std::nullopt},
                    Gesture{"Super tapped then J",
                            {"keydown", "64", "sleep", "0.08", "keyup", "64", "sleep", "0.1", "key", "j"},
                            false,
                            std::nullopt},
                    Gesture{"Ctrl+Alt+K then J",
                            {"keydown", "ctrl", "keydown", "133", "key", "k", "keyup", "133", "keyup", "ctrl",
                             "sleep", "0.1", "key", "j"},
                            true,
                            QStringList{}},
                    Gesture{"Alt tapped then J",
                            {"keydown", "133", "sleep", "0.08", "keyup", "133", "sleep", "0.4", "key", "j"},
                            true,
                            QStringList{}}}},
        // Key 66 types Escape, key 9 Caps Lock.
        KeymapCase{"EscapeOnCaps",
                   {"us", "-option", "caps:swapescape"},
                   {kCtrlAltK},
                   {// Escape ends the sequence and is no window's; the next key types.
                    Gesture{"Ctrl+Alt+K, Escape, J",
                            {"key", "ctrl+alt+k", "sleep", "0.1", "key", "66", "sleep", "0.2", "key", "j"},
                            false,
                            QStringList{"+j", "-j"}},
                    Gesture{"Escape under a held Space",
                            {"keydown", "space", "sleep", "0.35", "key", "66", "sleep", "0.1", "keyup", "space"},
                            false,
                            QStringList{}}}},
        // AltGr (108) is ISO_Level3_Shift.
        KeymapCase{"AltGr",
                   {"de"},
                   {kAltTap},
                   {Gesture{"AltGr tapped then J",
                            {"keydown", "108", "sleep", "0.08", "keyup", "108", "sleep", "0.4", "key", "j"},
                            false,
                            std::nullopt},
                    Gesture{"Alt tapped then J",
                            {"keydown", "64", "sleep", "0.08", "keyup", "64", "sleep", "0.4", "key", "j"},
                            true,
                            QStringList{}}}},
        // A key pressed with AltGr held is typing, as with Shift: the hold
        // leader's, and a combination leader's key with its modifiers.
        KeymapCase{"AltGrWithLeaderKeys",
                   {"de"},
                   {kCtrlAltK},
                   {Gesture{"AltGr, Space held, J",
                            {"keydown", "108", "sleep", "0.04", "keydown", "space", "sleep", "0.35", "key", "j",
                             "keyup", "space", "keyup", "108"},
                            false,
                            std::nullopt,
                            true},
                    Gesture{"AltGr, Space held alone",
                            {"keydown", "108", "sleep", "0.04", "keydown", "space", "sleep", "0.3", "keyup", "space",
                             "keyup", "108"},
                            false,
                            std::nullopt,
                            true},
                    Gesture{"Ctrl+Alt+AltGr+K then J",
                            {"keydown", "ctrl", "keydown", "alt", "keydown", "108", "key", "k", "keyup", "108",
                             "keyup", "alt", "keyup", "ctrl", "sleep", "0.1", "key", "j"},
                            false,
                            std::nullopt}}},
        // The second layout in use: key 108 is AltGr there, as in de, though
        // it is Alt in the first.
        KeymapCase{"SecondLayoutsAltGr",
                   {"-layout", "us,de"},
                   {kAltTap, kCtrlAltK},
                   {Gesture{"AltGr tapped then J",
                            {"keydown", "108", "sleep", "0.08", "keyup", "108", "sleep", "0.4", "key", "44"},
                            false,
                            std::nullopt},
                    Gesture{"Ctrl+AltGr+K then J",
                            {"keydown", "37", "keydown", "108", "key", "45", "keyup", "108", "keyup", "37", "sleep",
                             "0.1", "key", "44"},
                            false,
                            std::nullopt},
                    Gesture{"Alt tapped then J",
                            {"keydown", "64", "sleep", "0.08", "keyup", "64", "sleep", "0.4", "key", "44"},
                            true,
                            QStringList{}}},
                   1},
        // Under us the same key is Alt.
        KeymapCase{"RightAltUnderUs",
                   {"us"},
                   {kAltTap},
                   {Gesture{"Right Alt tapped then J",
                            {"keydown", "108", "sleep", "0.08", "keyup", "108", "sleep", "0.4", "key", "j"},
                            true,
                            QStringList{}}}},
        // Caps Lock's key (66) locks Shift.
        KeymapCase{"ShiftLock",
                   {"us", "-option", "caps:shiftlock"},
                   {},
                   {Gesture{"Space held, then J, under Shift Lock",
                            {"key", "66", "keydown", "space", "sleep", "0.5", "key", "j", "keyup", "space", "key",
                             "66"},
                            true,
                            QStringList{}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Under Shift Lock, the app's own keys type each character as itself (a
// pasting binding's Ctrl+V goes out as Ctrl+V), and Shift stays locked.
TEST_F(KeymapOptions, InsertTextUnderShiftLockTypesEveryCharacterAsItself) {
  QString text = "Hello World 123 ";
  for (char c = 0x20; c < 0x7f; ++c) text += QChar(c);  // every printable ASCII character
  const QString typedMarker = home.filePath("typed.txt"), pastedMarker = home.filePath("pasted.txt");
  addShellBinding("t", typedMarker);
  addShellBinding("p", pastedMarker);
  ASSERT_NO_FATAL_FAILURE(insertTextInstead(typedMarker, "typing", text));
  ASSERT_NO_FATAL_FAILURE(insertTextInstead(pastedMarker, "pasting", "pasted words"));
  ASSERT_EQ(QProcess::execute("setxkbmap", {"us", "-option", "caps:shiftlock"}), 0);
  ASSERT_NO_FATAL_FAILURE(startApp());
  KeyRecorder recorder;
  ASSERT_NO_FATAL_FAILURE(focus(recorder));
  xdotool({"key", "66"});
  ASSERT_TRUE(waitFor([] { return (lockedModifiers() & ShiftMask) != 0; })) << "Shift did not lock";

  xdotool({"keydown", "space", "sleep", "0.5", "key", "t", "keyup", "space"});
  EXPECT_TRUE(waitFor([&] { return recorder.text().size() >= text.size(); }, 20s))
      << "received \"" << recorder.text().toStdString() << '"';
  EXPECT_EQ(recorder.text().toStdString(), text.toStdString());
  EXPECT_NE(lockedModifiers() & ShiftMask, 0u) << "the app let go of Shift Lock";

  const size_t from = recorder.received().size();
  xdotool({"keydown", "space", "sleep", "0.5", "key", "p", "keyup", "space"});
  EXPECT_TRUE(waitFor([&] { return recorder.text().endsWith("pasted words"); }, 20s))
      << "received \"" << recorder.text().toStdString() << '"';
  const auto received = recorder.received();
  bool sawPaste = false;
  XConnection x;
  for (size_t i = from; i < received.size() && x; ++i) {
    const KeySym sym = XkbKeycodeToKeysym(x.get(), static_cast<KeyCode>(received[i].keycode), 0, 0);
    if (!received[i].press || sym != XK_v || !(received[i].state & ControlMask)) continue;
    sawPaste = true;
    EXPECT_EQ(received[i].state & ShiftMask, 0u) << "Ctrl+V went out as Ctrl+Shift+V";
  }
  EXPECT_TRUE(sawPaste) << "no Ctrl+V reached the window";
  EXPECT_NE(lockedModifiers() & ShiftMask, 0u) << "the app let go of Shift Lock";
}

// The keys the app posts for a modifier set it under the keymap in use:
// with Ctrl on another key, a pasting binding's Ctrl+V pastes and Send
// Keystroke's Ctrl+A goes out as Ctrl+A, and no lock turns on.
TEST_F(KeymapOptions, PostedModifiersAreKeysThatSetThem) {
  const QString pastedMarker = home.filePath("pasted.txt");
  addShellBinding("p", pastedMarker);
  ASSERT_NO_FATAL_FAILURE(insertTextInstead(pastedMarker, "pasting", "pasted words"));
  cli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "a", "--keystroke-key",
       "a", "--keystroke-modifiers", "ctrl"});
  ASSERT_NO_FATAL_FAILURE(startApp());
  KeyRecorder recorder;
  ASSERT_NO_FATAL_FAILURE(focus(recorder));
  // The modifiers the window saw with the first press of `keysym` since
  // `from` ("C" for Ctrl alone), once it arrives.
  const auto modifiersOfPress = [&](size_t from, KeySym keysym) -> std::string {
    std::optional<unsigned> state;
    waitFor([&] {
      XConnection x;
      const auto received = recorder.received();
      for (size_t i = from; i < received.size() && x; ++i) {
        if (received[i].press && XkbKeycodeToKeysym(x.get(), KeyCode(received[i].keycode), 0, 0) == keysym) {
          state = received[i].state;
          return true;
        }
      }
      return false;
    }, 20s);
    if (!state) return "no press";
    std::string mods;
    if (*state & ControlMask) mods += 'C';
    if (*state & ShiftMask) mods += 'S';
    if (*state & LockMask) mods += 'L';
    if (*state & Mod1Mask) mods += 'A';
    if (*state & Mod4Mask) mods += 'W';
    return mods;
  };
  for (const char* option : {"ctrl:swapcaps", "ctrl:swap_lalt_lctl"}) {
    SCOPED_TRACE(option);
    ASSERT_EQ(QProcess::execute("setxkbmap", {"us", "-option", "", "-option", option}), 0);
    ASSERT_NO_FATAL_FAILURE(refocus(recorder));
    play(recorder, {"sleep", "0.3"});

    const QString before = recorder.text();
    size_t from = recorder.received().size();
    xdotool(kQuiet + QStringList{"keydown", "space", "sleep", "0.5", "key", "p", "keyup", "space"});
    EXPECT_EQ(modifiersOfPress(from, XK_v), "C");
    EXPECT_TRUE(waitFor([&] { return recorder.text() == before + "pasted words"; }, 20s))
        << "received \"" << recorder.text().mid(before.size()).toStdString() << '"';
    EXPECT_EQ(lockedModifiers() & LockMask, 0u) << "Caps Lock turned on";

    from = recorder.received().size();
    xdotool(kQuiet + QStringList{"keydown", "space", "sleep", "0.5", "key", "a", "keyup", "space"});
    EXPECT_EQ(modifiersOfPress(from, XK_a), "C");
    EXPECT_EQ(lockedModifiers() & LockMask, 0u) << "Caps Lock turned on";
    ASSERT_TRUE(waitFor([] { return keyboardIsFree() && !anyKeyDown(); }, 10s)) << "a key or grab was left";
  }
}

}  // namespace
