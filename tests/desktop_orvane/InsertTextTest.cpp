// Insert Text as the application receives it: the key events that reach a
// window of the test's own (tests/desktop/KeyRecorder.h), with their modifier
// state and the characters they type there, whatever the lock state, the
// layout, the keys the user presses meanwhile or how busy the window is; and
// the keyboard as the user had it afterwards, even after a crash.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <functional>

#include "desktop/OrvaneApp.h"
// Xlib last (OrvaneApp.h includes it).
#include "desktop/KeyRecorder.h"

namespace {

using namespace orvanetest;
using testdesktop::KeyRecorder;

bool capsLockOn() {
  XConnection x;
  XkbStateRec state{};
  return x && XkbGetState(x.get(), XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask);
}

// The core keymap: each key code's keysyms, trailing NoSymbols left out.
std::vector<std::vector<KeySym>> coreKeymap() {
  XConnection x;
  if (!x) return {};
  int first = 0, last = 0, width = 0;
  XDisplayKeycodes(x.get(), &first, &last);
  std::vector<std::vector<KeySym>> map(256);
  KeySym* syms = XGetKeyboardMapping(x.get(), static_cast<KeyCode>(first), last - first + 1, &width);
  if (!syms) return {};
  for (int code = first; code <= last; ++code) {
    const KeySym* own = syms + static_cast<std::ptrdiff_t>(code - first) * width;
    std::vector<KeySym> keysyms(own, own + width);
    while (!keysyms.empty() && keysyms.back() == NoSymbol) keysyms.pop_back();
    map[static_cast<size_t>(code)] = keysyms;
  }
  XFree(syms);
  return map;
}

// Key codes with no keysym.
std::vector<int> emptyKeycodes(const std::vector<std::vector<KeySym>>& map) {
  std::vector<int> codes;
  for (size_t code = 8; code < map.size(); ++code) {
    if (map[code].empty()) codes.push_back(static_cast<int>(code));
  }
  return codes;
}

QString repeated(const QString& piece, int length) {
  QString text;
  while (text.size() < length) text += piece;
  return text.left(length);
}

class InsertTextIntoApplications : public OrvaneAppTest {
 protected:
  void TearDown() override {
    if (capsLockOn()) xdotool({"key", "Caps_Lock"});
    QProcess::execute("setxkbmap", {"us"});
    OrvaneAppTest::TearDown();
  }

  // A hold-Space binding on the T key that inserts `text`.
  void bindText(const QString& mode, const QString& text) {
    const QString marker = home.filePath("insert.txt");
    addShellBinding("t", marker);
    insertTextInstead(marker, mode, text);
  }

  // Opens the recorder and makes it the active window with the focus.
  void focus(KeyRecorder& recorder) {
    ASSERT_TRUE(recorder.open());
    const QString id = QString::number(recorder.window());
    ASSERT_TRUE(waitFor([&] {
      if (recorder.focused() && activeWindow() == recorder.window()) return true;
      xdotool({"windowactivate", id});
      return waitFor([&] { return recorder.focused() && activeWindow() == recorder.window(); }, 1s);
    }, 20s)) << "the recorder did not get the focus";
  }

  // Holds Space and types the key where US has T (`key`, a keysym of the layout in use).
  static void runBinding(const QString& key = "t") {
    xdotool({"keydown", "space", "sleep", "0.5", "key", key});
    xdotool({"keyup", "space"});
  }

  // The first keys received, for a failure's message.
  static std::string firstKeys(const KeyRecorder& recorder, size_t count = 24) {
    std::string out;
    const auto keys = recorder.received();
    for (size_t i = 0; i < keys.size() && i < count; ++i) {
      out += (keys[i].press ? " +" : " -") + std::to_string(keys[i].keycode) + "/" + std::to_string(keys[i].state) +
             "'" + keys[i].text.toStdString() + "'";
    }
    return out;
  }

  static int presses(const KeyRecorder& recorder) {
    const auto keys = recorder.received();
    return static_cast<int>(std::count_if(keys.begin(), keys.end(), [](const auto& key) { return key.press; }));
  }
};

// Caps Lock on: the letters come as written, and the lock stays on.
TEST_F(InsertTextIntoApplications, CapsLockLeavesTheLettersAsWritten) {
  ASSERT_NO_FATAL_FAILURE(bindText("typing", "Hello World"));
  ASSERT_NO_FATAL_FAILURE(startApp());
  KeyRecorder recorder;
  ASSERT_NO_FATAL_FAILURE(focus(recorder));
  xdotool({"key", "Caps_Lock"});
  ASSERT_TRUE(waitFor([] { return capsLockOn(); }));
  runBinding();
  EXPECT_TRUE(waitFor([&] { return recorder.text() == "Hello World"; }, 20s))
      << "received \"" << recorder.text().toStdString() << '"';
  EXPECT_TRUE(capsLockOn()) << "the app turned Caps Lock off";
}

// A modifier the user holds while a long text types changes none of its
// keys: each arrives with only the modifiers its character needs.
class ModifierHeldWhileTyping : public InsertTextIntoApplications,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(ModifierHeldWhileTyping, ChangesNoTypedKey) {
  const char* modifier = GetParam();
  const QString text = repeated("1234567890 abcdefghij ", 6000);
  ASSERT_NO_FATAL_FAILURE(bindText("typing", text));
  ASSERT_NO_FATAL_FAILURE(startApp());
  KeyRecorder recorder;
  ASSERT_NO_FATAL_FAILURE(focus(recorder));
  runBinding();
  ASSERT_TRUE(waitFor([&] { return presses(recorder) >= 300; }, 30s))
      << "the text did not begin: received \"" << recorder.text().left(80).toStdString() << '"';
  const int before = presses(recorder);
  xdotool({"keydown", modifier, "sleep", "0.3", "keyup", modifier});
  EXPECT_TRUE(waitFor([&] { return recorder.text() == text; }, 120s))
      << "received " << recorder.text().size() << " of " << text.size() << " characters";
  ASSERT_LT(before, text.size()) << "the text was typed before the modifier went down";
  int changed = 0;
  for (const auto& key : recorder.received()) {
    const bool typing = key.press && !key.text.isEmpty();
    if (typing && (key.state & (ControlMask | ShiftMask | Mod1Mask | Mod4Mask))) ++changed;
  }
  EXPECT_EQ(changed, 0) << "typed keys arrived with the user's modifier";
  ASSERT_TRUE(waitFor([] { return !anyKeyDown(); }));
}

INSTANTIATE_TEST_SUITE_P(Modifiers, ModifierHeldWhileTyping, ::testing::Values("ctrl", "shift"),
                         [](const auto& info) { return std::string(info.param); });

// GTK asks for "text/plain;charset=utf-8" (which the app does not serve)
// and then, a moment later, for UTF8_STRING: the text is still there for the
// second request, and the user's clipboard comes back after.
TEST_F(InsertTextIntoApplications, APasteFetchedInASecondFormatGetsTheText) {
  TargetApp owner;
  ASSERT_TRUE(owner.start(home.path()));
  owner.command("own-clipboard");
  const QString dump = home.filePath("clipboard.json");
  const auto ownerClipboard = [&] {
    QFile::remove(dump);
    owner.command(("dump-clipboard " + dump).toUtf8());
    if (!waitFor([&] { return QFile::exists(dump); })) return QJsonObject();
    QFile file(dump);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
  };
  ASSERT_TRUE(ownerClipboard().contains("text/html"));
  ASSERT_NO_FATAL_FAILURE(bindText("pasting", "pasted words"));
  ASSERT_NO_FATAL_FAILURE(startApp());
  KeyRecorder recorder({0ms, {"text/plain;charset=utf-8", "UTF8_STRING"}, 300ms});
  ASSERT_NO_FATAL_FAILURE(focus(recorder));
  runBinding();
  EXPECT_TRUE(waitFor([&] { return !recorder.text().isEmpty(); }, 20s)) << "nothing was pasted:" << firstKeys(recorder);
  EXPECT_EQ(recorder.text(), "pasted words");
  EXPECT_TRUE(waitFor([&] { return ownerClipboard().contains("text/html"); }, 20s))
      << "the user's clipboard did not come back";
}

// Latin text under a Cyrillic layout needs more characters than the keymap
// has spare key codes, and the window reads its keys late: every character
// arrives as itself, and the keymap is as before afterwards.
TEST_F(InsertTextIntoApplications, MoreBorrowedCharactersThanSpareKeysIntoABusyWindow) {
  const QString text = repeated("The quick brown fox jumps over the lazy dog 0123456789 `~^{}|@ ", 800);
  ASSERT_NO_FATAL_FAILURE(bindText("typing", text));
  ASSERT_EQ(QProcess::execute("setxkbmap", {"ru"}), 0);
  const auto keymap = coreKeymap();
  ASSERT_GT(emptyKeycodes(keymap).size(), 2u);
  ASSERT_NO_FATAL_FAILURE(startApp());
  {
    KeyRecorder recorder({15ms, {"UTF8_STRING"}, 0ms});
    ASSERT_NO_FATAL_FAILURE(focus(recorder));
    runBinding("Cyrillic_ie");
    EXPECT_TRUE(waitFor([&] { return recorder.text().size() >= text.size(); }, 120s))
        << "received " << recorder.text().size() << " of " << text.size() << " characters";
    const QString received = recorder.text();
    qsizetype same = 0;
    while (same < received.size() && same < text.size() && received[same] == text[same]) ++same;
    EXPECT_EQ(same, text.size()) << "from character " << same << " on, received \""
                                 << received.mid(same, 40).toStdString() << "\" for \""
                                 << text.mid(same, 40).toStdString() << '"';
  }
  EXPECT_TRUE(waitFor([&] { return coreKeymap() == keymap; }, 30s)) << "the keymap stayed changed";
  // An application started afterwards gets the keyboard. The window manager
  // re-reads its key bindings at every keymap change, and takes new windows
  // in only once it has caught up with them all.
  TargetApp later;
  ASSERT_TRUE(later.start(home.path()) || waitFor([&] { return later.activate(); }, 180s))
      << "the application started afterwards never had the focus";
  xdotool({"key", "Cyrillic_ef"});
  EXPECT_TRUE(waitFor([&] { return later.text() == QString::fromUtf8("\u0444"); }, 20s))
      << "an application started afterwards got \"" << later.text().toStdString() << '"';
}

// The app killed while it types a borrowing text: its loans of spare key
// codes come back at its next start, and the lowest spare key code (the key
// of no meaning its Alt and Super taps need) was never lent.
TEST_F(InsertTextIntoApplications, AKilledAppsLoansComeBackAtTheNextStart) {
  const QString text = repeated("The quick brown fox jumps over the lazy dog 0123456789 `~^{}|@ ", 6000);
  ASSERT_NO_FATAL_FAILURE(bindText("typing", text));
  ASSERT_EQ(QProcess::execute("setxkbmap", {"ru"}), 0);
  const auto keymap = coreKeymap();
  const std::vector<int> spare = emptyKeycodes(keymap);
  ASSERT_GT(spare.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(startApp());
  KeyRecorder recorder;
  ASSERT_NO_FATAL_FAILURE(focus(recorder));
  runBinding("Cyrillic_ie");
  // Typing until every other spare key code is lent.
  bool lowestLent = false;
  EXPECT_TRUE(waitFor([&] {
    const auto now = coreKeymap();
    lowestLent = lowestLent || !now[size_t(spare.front())].empty();
    const auto lent = std::count_if(spare.begin(), spare.end(), [&](int code) { return !now[size_t(code)].empty(); });
    return lent >= std::ptrdiff_t(spare.size()) - 1;
  }, 60s)) << "the text did not borrow every spare key code";
  EXPECT_FALSE(lowestLent) << "the lowest spare key code was lent";
  ASSERT_TRUE(endApp(SIGKILL));
  ASSERT_NE(coreKeymap(), keymap) << "no loan was out when the app ended";
  ASSERT_NO_FATAL_FAILURE(startApp());
  EXPECT_TRUE(waitFor([&] { return coreKeymap() == keymap; }, 30s)) << "the loans did not come back";
}

}  // namespace
