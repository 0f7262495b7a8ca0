// Insert Text as the application receives it: the key events that reach a
// window of the test's own (tests/desktop/KeyRecorder.h), with their modifier
// state and the characters they type there, whatever the lock state, the
// layout, the keys the user presses meanwhile or how busy the window is; and
// the keyboard as the user had it afterwards, even after a crash.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QScopeGuard>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "desktop/OrvaneApp.h"
// Xlib last (OrvaneApp.h includes it).
#include "desktop/KeyRecorder.h"
#include "desktop/WindowManagerWatch.h"
#include <X11/XF86keysym.h>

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

// The key codes whose keysyms differ, for a failure's message.
std::string changedKeycodes(const std::vector<std::vector<KeySym>>& before,
                            const std::vector<std::vector<KeySym>>& after) {
  std::string out;
  for (size_t code = 0; code < before.size() && code < after.size(); ++code) {
    if (before[code] == after[code]) continue;
    out += " " + std::to_string(code) + ":";
    for (const KeySym sym : after[code]) out += " " + std::to_string(sym);
  }
  return out;
}

QString repeated(const QString& piece, int length) {
  QString text;
  while (text.size() < length) text += piece;
  return text.left(length);
}

// The key recorder as a process of its own (tests/desktop/programs), which the
// test can stop as a stalled application; what it has read comes from its file.
class RecorderProcess {
 public:
  RecorderProcess(const QString& folder, std::chrono::milliseconds lag)
      : m_state(QDir(folder).filePath(QStringLiteral("recorder-%1.json").arg(++s_count))) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(testsupport::builtProgram("key-recorder"),
                    {"--state", m_state, "--lag", QString::number(lag.count())});
  }
  ~RecorderProcess() {
    signal(SIGCONT);
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) m_process.kill();
  }
  // Waits for its window and gives it the focus.
  bool focus() {
    if (!m_window && m_process.waitForReadyRead(20000)) m_window = m_process.readLine().trimmed().toULong();
    return m_window && focusWindow(m_window);
  }
  Window window() const { return m_window; }
  void signal(int number) {
    if (m_process.processId() > 0) ::kill(static_cast<pid_t>(m_process.processId()), number);
  }
  QJsonObject state() const {
    QFile file(m_state);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
  }
  QString text() const { return state().value("text").toString(); }
  int presses() const { return state().value("presses").toInt(); }
  // Presses of a key with no symbol: keys read on a key code that had lost it.
  int blank() const { return state().value("blank").toInt(); }

 private:
  static inline int s_count = 0;
  QProcess m_process;
  QString m_state;
  Window m_window = 0;
};

// A second clipboard client (tests/desktop/programs/ClipboardClient.cpp).
class ClipboardClient {
 public:
  explicit ClipboardClient(const QStringList& arguments) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(testsupport::builtProgram("clipboard-client"), arguments);
  }
  ~ClipboardClient() {
    m_process.kill();
    m_process.waitForFinished(10000);
  }
  // Waits for its first line ("owned WINDOW", "managing").
  bool ready() {
    if (!m_process.waitForReadyRead(20000)) return false;
    const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
    if (words.size() == 2) m_window = words[1].toULong();
    return !words.first().isEmpty();
  }
  // Its window, when it owns the clipboard.
  Window window() const { return m_window; }
  bool running() const { return m_process.state() == QProcess::Running; }
  // The lines it printed since.
  QStringList lines() {
    m_lines += QString::fromUtf8(m_process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return m_lines;
  }

 private:
  QProcess m_process;
  QStringList m_lines;
  Window m_window = 0;
};

// What clipboard-client prints with `options` (--print, --print-png,
// --print-primary): a selection's contents as its owner serves them.
QByteArray printedSelection(const QStringList& options) {
  QProcess print;
  print.start(testsupport::builtProgram("clipboard-client"), options);
  return print.waitForFinished(10000) ? print.readAllStandardOutput() : QByteArray();
}

// xterm, which pastes the PRIMARY selection with Shift+Insert; what it sends
// its program, as it gets it, is kept in a file.
class PastingTerminal {
 public:
  explicit PastingTerminal(const QString& folder) : m_received(QDir(folder).filePath("terminal-input.txt")) {}
  ~PastingTerminal() {
    m_process.kill();
    m_process.waitForFinished(10000);
  }
  // Starts it and gives it the focus once its program reads.
  bool start() {
    QFile::remove(m_received);
    m_process.start("xterm", {"-fn", "fixed", "-title", "Pasting Terminal", "-e", "sh", "-c",
                              QString("stty -icanon -echo; exec cat > '%1'").arg(m_received)});
    if (!m_process.waitForStarted()) return false;
    std::optional<XWindow> window;
    return waitFor([&] { return (window = viewableWindow("Pasting Terminal")).has_value(); }, 20s) &&
           focusWindow(window->id) && waitFor([&] { return QFile::exists(m_received); }, 20s);
  }
  QString input() const {
    QFile file(m_received);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

 private:
  QProcess m_process;
  QString m_received;
};

Window clipboardOwner() {
  XConnection x;
  return x ? XGetSelectionOwner(x.get(), XInternAtom(x.get(), "CLIPBOARD", False)) : 0;
}

// Where `received` first differs from `sent`, for a failure's message.
std::string firstDifference(const QString& received, const QString& sent) {
  qsizetype same = 0;
  while (same < received.size() && same < sent.size() && received[same] == sent[same]) ++same;
  return "from character " + std::to_string(same) + " on, received \"" + received.mid(same, 40).toStdString() +
         "\" for \"" + sent.mid(same, 40).toStdString() + '"';
}

// Under a Cyrillic layout, more characters to borrow than a few spare key
// codes hold, even four to a key code.
const QString kBorrowingText =
    QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789 `~^{}|@ THE QUICK BROWN FOX JUMPS OVER ");

// Gives every empty key code but the `left` lowest a keysym of its own, as a
// keymap that names many keys leaves few spare.
void leaveSpareKeyCodes(size_t left) {
  XConnection x;
  if (!x) return;
  const auto spare = emptyKeycodes(coreKeymap());
  for (size_t i = left; i < spare.size(); ++i) {
    KeySym keysym = XF86XK_Launch0 + KeySym(i % 16);
    XChangeKeyboardMapping(x.get(), spare[i], 1, &keysym, 1);
  }
  XSync(x.get(), False);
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

  // A typing binding of `text`, under a layout (ru) that types few of its
  // characters: most are typed on borrowed key codes, of which the keymap
  // leaves four spare (and the key of no meaning).
  void bindBorrowingText(const QString& text) {
    ASSERT_NO_FATAL_FAILURE(bindText("typing", text));
    ASSERT_EQ(QProcess::execute("setxkbmap", {"ru"}), 0);
    leaveSpareKeyCodes(5);
  }

  // Three borrowing texts, into one window or each into a new one, with
  // Return typed on the user keyboard after 150 presses of each: the window
  // gets each text whole, and Return after it.
  enum class WindowPerText { one, new_ };
  void expectBorrowingTextsWithReturnAfterEach(WindowPerText windows) {
    const QString text = repeated(kBorrowingText, 1500);
    ASSERT_NO_FATAL_FAILURE(bindBorrowingText(text));
    ASSERT_NO_FATAL_FAILURE(startApp());
    std::unique_ptr<KeyRecorder> recorder;
    // The keymap's few spare key codes are lent again and again, and the
    // window manager takes in each change: on a busy machine it is well
    // behind by the end. A window closed is done with once it lets it go.
    const auto closeRecorder = [&] {
      if (!recorder) return;
      const unsigned long window = recorder->window();
      recorder.reset();
      EXPECT_TRUE(waitFor([&] {
        XConnection x;
        const auto managed = longsProperty(x.get(), DefaultRootWindow(x.get()), "_NET_CLIENT_LIST");
        return std::find(managed.begin(), managed.end(), window) == managed.end();
      }, 120s)) << "the window manager kept the closed window";
    };
    QString expected;
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      if (!recorder || windows == WindowPerText::new_) {
        closeRecorder();  // before the next opens
        recorder = std::make_unique<KeyRecorder>();
        expected.clear();
        ASSERT_NO_FATAL_FAILURE(focus(*recorder));
      }
      const int before = presses(*recorder);
      runBinding("Cyrillic_ie");
      ASSERT_TRUE(waitFor([&] { return presses(*recorder) >= before + 150; }, 30s))
          << "the text did not begin: received \"" << recorder->text().mid(expected.size(), 80).toStdString() << '"';
      const qsizetype typed = recorder->text().size() - expected.size();
      userKeyboard({"key", "Return"});
      expected += text + "\r";
      EXPECT_TRUE(waitFor([&] { return recorder->text().size() >= expected.size(); }, 120s))
          << "received " << recorder->text().size() - (expected.size() - text.size() - 1) << " of " << text.size()
          << " characters";
      ASSERT_LT(typed + 100, text.size()) << "the text was typed before the user's key";
      ASSERT_TRUE(recorder->text() == expected) << firstDifference(recorder->text(), expected);
      ASSERT_TRUE(waitFor([] { return !anyKeyDown(); }));
    }
    closeRecorder();
  }

  // The app's loans file for this display, in a runtime folder made as the
  // app makes it.
  QString loansFile() const {
    const QString folder = env.value("XDG_RUNTIME_DIR") + "/orvane";
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString display = qEnvironmentVariable("DISPLAY");
    const qsizetype screen = display.indexOf('.', display.lastIndexOf(':'));
    if (screen >= 0) display = display.left(screen);
    for (QChar& c : display) {
      if (!c.isLetterOrNumber()) c = '_';
    }
    return folder + "/typing-loans" + display + ".json";
  }

  // Opens the recorder and makes it the active window with the focus.
  void focus(KeyRecorder& recorder) {
    ASSERT_TRUE(recorder.open());
    ASSERT_TRUE(activateUntilFocused(recorder.window(), [&] { return recorder.focused(); }))
        << "the recorder did not get the focus";
  }

  // Holds Space and types the key where US has T (`key`, a keysym of the
  // layout in use), on the person's own keyboard.
  static void runBinding(const QString& key = "t") {
    userKeyboard({"keydown", "space", "sleep", "0.5", "key", key});
    userKeyboard({"keyup", "space"});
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

  // The windows of the app on screen now, by id.
  std::vector<Window> appWindows() const {
    std::vector<Window> ids;
    for (const auto& window : viewableWindowsOf(app.processId())) ids.push_back(window.id);
    std::sort(ids.begin(), ids.end());
    return ids;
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
// keys: each arrives with only the modifiers its character needs. The second
// round's hold leader leads as the first did, however far the app's reading
// of its own keys is behind.
TEST_F(InsertTextIntoApplications, AModifierHeldMeanwhileChangesNoTypedKey) {
  const QString text = repeated("1234567890 abcdefghij ", 6000);
  ASSERT_NO_FATAL_FAILURE(bindText("typing", text));
  ASSERT_NO_FATAL_FAILURE(startApp());
  for (const char* modifier : {"ctrl", "shift"}) {
    SCOPED_TRACE(modifier);
    KeyRecorder recorder;
    ASSERT_NO_FATAL_FAILURE(focus(recorder));
    runBinding();
    ASSERT_TRUE(waitFor([&] { return presses(recorder) >= 300; }, 30s))
        << "the text did not begin: received \"" << recorder.text().left(80).toStdString() << '"';
    const int before = presses(recorder);
    userKeyboard({"keydown", modifier, "sleep", "0.3", "keyup", modifier});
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
}

// Keys the user types while a long text goes out: a key reaches the window
// after the text's last character, every press and release as without the
// app (a lock key and a layout switch too); a lock or a layout switched
// meanwhile changes no character of the text, and is the user's afterwards.
TEST_F(InsertTextIntoApplications, KeysTypedMeanwhileComeAfterTheTextAndChangeNoCharacter) {
  const QString text = repeated("Pack my box with FIVE dozen liquor jugs! #42 & (x+y)*z = 7; ", 3000);
  ASSERT_NO_FATAL_FAILURE(bindText("typing", text));
  struct Round {
    const char* name;
    QStringList keymap;  // setxkbmap's arguments
    QStringList keys;    // on the user's keyboard, mid-text
    QString after;       // what the window gets after the text, with Shift
    unsigned locked;     // the locked modifiers afterwards
    int group;           // the layout group afterwards
  };
  // Held as a person holds a key, for several runs of the text's keys.
  const QStringList capsLockTapped{"keydown", "66", "sleep", "0.1", "keyup", "66"};
  const Round rounds[] = {
      {"Shift+Return", {"us"}, {"keydown", "shift", "key", "Return", "sleep", "0.1", "keyup", "shift"}, "\r", 0, 0},
      {"Caps Lock", {"us"}, capsLockTapped, "", LockMask, 0},
      {"Shift Lock", {"us", "-option", "caps:shiftlock"}, capsLockTapped, "", ShiftMask, 0},
      {"layout on Caps Lock", {"-layout", "us,ru", "-option", "grp:caps_toggle"}, capsLockTapped, "", 0, 1},
      {"layout on Alt+Shift",
       {"-layout", "us,ru", "-option", "grp:alt_shift_toggle"},
       {"keydown", "alt", "keydown", "shift", "sleep", "0.1", "keyup", "shift", "keyup", "alt"},
       "",
       0,
       1},
  };
  // Each event as "+50/1", a press of key code 50 with Shift, the layout
  // group among the state's bits; only events of the key codes in `keys`
  // when given.
  const auto events = [](const std::vector<testdesktop::RecordedKey>& received, size_t from,
                         const std::set<unsigned>& keys = {}) {
    QStringList out;
    for (size_t i = from; i < received.size(); ++i) {
      if (!keys.empty() && !keys.count(received[i].keycode)) continue;
      const unsigned state = received[i].state & (ShiftMask | LockMask | ControlMask | Mod1Mask | Mod4Mask | 0x6000);
      out << QStringLiteral("%1%2/%3").arg(received[i].press ? '+' : '-').arg(received[i].keycode).arg(state);
    }
    return out.join(' ').toStdString();
  };
  // The same keys without the app, up to a sentinel's press (the key where
  // US has Z), with the key codes they are typed on.
  std::vector<std::string> withoutApp;
  std::vector<std::set<unsigned>> keysOf;
  for (const Round& round : rounds) {
    ASSERT_EQ(QProcess::execute("setxkbmap", QStringList{"-option", ""} + round.keymap), 0);
    KeyRecorder recorder;
    ASSERT_NO_FATAL_FAILURE(focus(recorder));
    userKeyboard(round.keys);
    userKeyboard({"key", "52"});
    const auto sentinel = [&] {
      const auto received = recorder.received();
      return std::find_if(received.begin(), received.end(), [](const auto& key) { return key.keycode == 52; }) -
             received.begin();
    };
    ASSERT_TRUE(waitFor([&] { return size_t(sentinel()) < recorder.received().size(); }, 20s));
    auto received = recorder.received();
    received.resize(size_t(sentinel()));
    withoutApp.push_back(events(received, 0));
    keysOf.emplace_back();
    for (const auto& key : received) keysOf.back().insert(key.keycode);
    if (round.locked || round.group) userKeyboard(round.keys);
  }
  ASSERT_NO_FATAL_FAILURE(startApp());
  for (size_t r = 0; r < std::size(rounds); ++r) {
    const Round& round = rounds[r];
    SCOPED_TRACE(round.name);
    ASSERT_EQ(QProcess::execute("setxkbmap", QStringList{"-option", ""} + round.keymap), 0);
    KeyRecorder recorder;
    ASSERT_NO_FATAL_FAILURE(focus(recorder));
    runBinding();
    ASSERT_TRUE(waitFor([&] { return presses(recorder) >= 150; }, 30s))
        << "the text did not begin: received \"" << recorder.text().left(80).toStdString() << '"';
    const qsizetype before = recorder.text().size();
    // The keyboard program's first request waits out the app's server grab,
    // so keys it sends at once go out as a run of the text's keys ends; a
    // moment later, on a keyboard device, they land while a run goes out.
    userKeyboard(QStringList{"sleep", "0.037"} + round.keys);
    EXPECT_TRUE(waitFor([&] { return recorder.text().size() >= text.size() + round.after.size(); }, 120s))
        << "received " << recorder.text().size() << " of " << text.size() << " characters";
    ASSERT_LT(before + 100, text.size()) << "the text was typed before the user's key";
    EXPECT_TRUE(recorder.text() == text + round.after) << firstDifference(recorder.text(), text + round.after);
    // The user's keys, every press and release as typed, in one run. (On a
    // machine too busy for the engine to answer in time, the app lets the
    // keyboard go, and keys typed then may reach the window inside the text:
    // where they land is judged by the text above, which they leave as it is.)
    // They may still be on their way once the text's last character is in.
    const auto all = [&] { return ' ' + events(recorder.received(), 0, keysOf[r]) + ' '; };
    EXPECT_TRUE(waitFor([&] { return all().find(' ' + withoutApp[r] + ' ') != std::string::npos; }))
        << "the user's keys arrived otherwise: " << all() << " for " << withoutApp[r];
    EXPECT_TRUE(waitFor([&] {
      XConnection x;
      XkbStateRec state{};
      return x && XkbGetState(x.get(), XkbUseCoreKbd, &state) == Success &&
             (state.locked_mods & (LockMask | ShiftMask)) == round.locked && state.group == round.group;
    })) << "the user's lock or layout was not theirs afterwards";
    // The lock or the group switched back for the next round.
    if (round.locked || round.group) userKeyboard(round.keys);
    ASSERT_TRUE(waitFor([] { return !anyKeyDown(); }));
  }
}

// The same while a borrowing text goes out: between its runs the typer waits
// for the window to read the keys on the codes it lent before it lends them
// again, and a key the user types then still comes after the text.
TEST_F(InsertTextIntoApplications, KeysTypedMeanwhileComeAfterABorrowingText) {
  ASSERT_NO_FATAL_FAILURE(expectBorrowingTextsWithReturnAfterEach(WindowPerText::one));
}

// Each text into a window opened after the last one closed: the X server
// hands the new window the closed one's id, and nothing the typer or the
// keyboard hold knew of the closed window holds the new one up.
TEST_F(InsertTextIntoApplications, BorrowingTextsIntoWindowsOpenedOneAfterAnotherArriveWhole) {
  ASSERT_NO_FATAL_FAILURE(expectBorrowingTextsWithReturnAfterEach(WindowPerText::new_));
}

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
  KeyRecorder recorder({0ms, {"text/plain;charset=utf-8", "UTF8_STRING"}, 300ms, {}});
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
  const QString text = repeated(kBorrowingText, 800);
  ASSERT_NO_FATAL_FAILURE(bindBorrowingText(text));
  const auto keymap = coreKeymap();
  ASSERT_GT(emptyKeycodes(keymap).size(), 2u);
  ASSERT_NO_FATAL_FAILURE(startApp());
  {
    KeyRecorder recorder({15ms, {"UTF8_STRING"}, 0ms, {}});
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

// Under a Cyrillic layout, a long text with every Latin letter in both cases
// and the symbols the layout has no key for goes out in few keymap changes (at
// most one per 16 characters): the window manager, which reads the keymap
// again at each, answers within moments of the text and gives a window started
// afterwards the focus, as after any other text.
TEST_F(InsertTextIntoApplications, TheWindowManagerAnswersRightAfterALongBorrowedText) {
  const QString text = repeated(QStringLiteral("The Quick Brown Fox Jumps Over The Lazy Dog; the quick brown fox jumps over "
                                               "the lazy dog. THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG "
                                               "0123456789 `~@#$^&[]{}|<>' "),
                                1500);
  ASSERT_NO_FATAL_FAILURE(bindText("typing", text));
  ASSERT_EQ(QProcess::execute("setxkbmap", {"ru"}), 0);
  const auto keymap = coreKeymap();
  ASSERT_NO_FATAL_FAILURE(startApp());
  testdesktop::KeymapChanges changes;
  {
    KeyRecorder recorder;
    ASSERT_NO_FATAL_FAILURE(focus(recorder));
    changes.reset();
    runBinding("Cyrillic_ie");
    EXPECT_TRUE(waitFor([&] { return recorder.text().size() >= text.size(); }, 120s))
        << "received " << recorder.text().size() << " of " << text.size() << " characters";
    EXPECT_TRUE(recorder.text() == text) << firstDifference(recorder.text(), text);
  }
  EXPECT_TRUE(waitFor([&] { return coreKeymap() == keymap; }, 30s)) << "the keymap stayed changed";
  // The loans given back count too.
  EXPECT_LE(changes.count(), text.size() / 16) << "keymap changes for " << text.size() << " characters";
  // A second is the aim; a busy machine gets more, far below the minutes
  // that a keymap change every few characters cost.
  EXPECT_TRUE(testdesktop::windowManagerCaughtUp(5s)) << "the window manager did not answer within 5 s";
  QElapsedTimer sinceStart;
  sinceStart.start();
  TargetApp later;
  EXPECT_TRUE(later.start(home.path())) << "the application started afterwards never had the focus";
  EXPECT_LT(sinceStart.elapsed(), 15000) << "the window manager took " << sinceStart.elapsed()
                                         << " ms to give a new window the focus";
}

// The app killed while it types a borrowing text: its loans of spare key
// codes come back at its next start, and the lowest spare key code (the key
// of no meaning its Alt and Super taps need) was never lent.
TEST_F(InsertTextIntoApplications, AKilledAppsLoansComeBackAtTheNextStart) {
  const QString text = repeated(kBorrowingText, 6000);
  ASSERT_NO_FATAL_FAILURE(bindBorrowingText(text));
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
  EXPECT_TRUE(waitFor([&] { return coreKeymap() == keymap; }, 30s))
      << "the loans did not come back:" << changedKeycodes(keymap, coreKeymap());
}

// The app killed as it writes down a loan: the next start finds every key
// code it had lent, as the loan is on file before the keymap changes.
TEST_F(InsertTextIntoApplications, AKillAsTheLoanIsWrittenDownLeavesNoKeyCodeLent) {
  ASSERT_NO_FATAL_FAILURE(bindBorrowingText(repeated(kBorrowingText, 200)));
  const auto keymap = coreKeymap();
  const QProcessEnvironment plain = env;
  env.insert("LD_PRELOAD", testsupport::builtProgram("libwrite-fault.so"));
  env.insert("ORVANE_WRITE_FAULT_AT", "kill-at-rename");
  env.insert("ORVANE_WRITE_FAULT_IN", env.value("XDG_RUNTIME_DIR") + "/orvane/typing-loans");
  ASSERT_NO_FATAL_FAILURE(startApp());
  KeyRecorder recorder;
  ASSERT_NO_FATAL_FAILURE(focus(recorder));
  runBinding("Cyrillic_ie");
  ASSERT_TRUE(app.waitForFinished(30000)) << "the app did not write down a loan";
  env = plain;
  ASSERT_NO_FATAL_FAILURE(startApp());
  EXPECT_TRUE(waitFor([&] { return coreKeymap() == keymap; }, 30s))
      << "a key code stayed lent:" << changedKeycodes(keymap, coreKeymap());
}

// A window that stalls longer than the app waits for it, in the middle of a
// borrowing text: the app stops with its alert, and once the window reads
// what it was sent, every key arrives as sent: the key codes lent for them
// kept their symbols until the window had read them.
TEST_F(InsertTextIntoApplications, AWindowThatStallsReadsWhatItWasSent) {
  const QString text = repeated(kBorrowingText, 600);
  ASSERT_NO_FATAL_FAILURE(bindBorrowingText(text));
  const auto keymap = coreKeymap();
  ASSERT_NO_FATAL_FAILURE(startApp());
  TargetApp target;
  ASSERT_TRUE(target.start(home.path()));
  const auto windowsBefore = appWindows();
  runBinding("Cyrillic_ie");
  ASSERT_TRUE(waitFor([&] { return target.text().size() >= 3; }, 30s)) << "the text did not begin";
  ::kill(static_cast<pid_t>(target.pid()), SIGSTOP);
  // The app gives up waiting for it and says so; the user closes the alert
  // while the window still stalls.
  ASSERT_TRUE(waitFor([&] { return appWindows() != windowsBefore; }, 30s)) << "no alert while the window stalled";
  xdotool({"key", "Return"});
  ASSERT_TRUE(waitFor([&] { return appWindows() == windowsBefore; }, 20s)) << "the alert stayed";
  // Its keys not read yet, the key codes lent for them keep their keysyms.
  EXPECT_TRUE(coreKeymap() != keymap) << "the loans went back while the window had not read its keys";
  ::kill(static_cast<pid_t>(target.pid()), SIGCONT);
  // It has read everything once the loans are back (they wait for its answer).
  EXPECT_TRUE(waitFor([&] { return coreKeymap() == keymap; }, 60s)) << "the keymap stayed changed";
  const QString received = target.text();
  EXPECT_LT(received.size(), text.size()) << "the text did not stop";
  EXPECT_TRUE(received == text.left(received.size())) << firstDifference(received, text);
}

// The focus moves to another window in the middle of a borrowing text, while
// the first one has not read all of its keys yet: each window gets its part
// of the text as sent, the first one's keys read with the symbols they were sent with.
TEST_F(InsertTextIntoApplications, AFocusChangeMidTextLeavesTheFirstWindowsKeysAsSent) {
  const QString text = repeated(kBorrowingText, 1000);
  ASSERT_NO_FATAL_FAILURE(bindBorrowingText(text));
  const auto keymap = coreKeymap();
  ASSERT_NO_FATAL_FAILURE(startApp());
  {
    KeyRecorder second;
    ASSERT_TRUE(second.open());
    RecorderProcess first(home.path(), 20ms);
    ASSERT_TRUE(first.focus()) << "the first window did not get the focus";
    runBinding("Cyrillic_ie");
    ASSERT_TRUE(waitFor([&] { return first.presses() >= 100; }, 60s))
        << "the text did not begin: " << first.presses() << " presses, \"" << first.text().toStdString() << '"';
    // The first window busy while the focus moves.
    first.signal(SIGSTOP);
    ASSERT_TRUE(focusWindow(second.window())) << "the second window did not get the focus";
    waitFor([&] { return presses(second) > 0; }, 1s);
    first.signal(SIGCONT);
    EXPECT_TRUE(waitFor([&] { return first.text().size() + second.text().size() >= text.size(); }, 180s))
        << "received " << first.text().size() << " + " << second.text().size() << " of " << text.size();
    EXPECT_TRUE(waitFor([&] { return coreKeymap() == keymap; }, 60s)) << "the keymap stayed changed";
    const QString one = first.text();
    const QString two = second.text();
    EXPECT_TRUE(one == text.left(one.size())) << "the first window: " << firstDifference(one, text);
    EXPECT_TRUE(two == text.mid(one.size(), two.size()))
        << "the second window: " << firstDifference(two, text.mid(one.size()));
    EXPECT_EQ(first.blank(), 0) << "keys arrived with no symbol";
  }
  // The window manager re-reads its key bindings at every keymap change and
  // lets the closed windows go once it has caught up with them all.
  EXPECT_TRUE(waitFor([] { return leftoverWindows().empty(); }, 180s)) << "the window manager never caught up";
}

// A loans file that is not this app's to act on (an older one of another X
// server under the same display name, naming real keys under a process id
// that does not run): the keymap stays as it is.
TEST_F(InsertTextIntoApplications, AStaleLoansFileEmptiesNoKeyOfTheLayout) {
  const auto keymap = coreKeymap();
  ASSERT_FALSE(keymap[65].empty());
  QFile file(loansFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"pid": 999999, "loans": [[65, 32], [38, 97]]})");
  file.close();
  ASSERT_NO_FATAL_FAILURE(startApp());
  KeyRecorder recorder;
  ASSERT_NO_FATAL_FAILURE(focus(recorder));
  xdotool({"type", "a a"});
  EXPECT_TRUE(waitFor([&] { return recorder.text() == "a a"; }, 20s)) << "received \"" << recorder.text().toStdString() << '"';
  EXPECT_EQ(coreKeymap(), keymap) << "the app emptied keys of the layout";
}

// A link planted at the loans file's name: the app writes its loans to a
// file of its own there and leaves the file the link names as it was.
TEST_F(InsertTextIntoApplications, ALinkAtTheLoansFilesNameIsNotWrittenThrough) {
  const QString text = repeated(kBorrowingText, 200);
  ASSERT_NO_FATAL_FAILURE(bindBorrowingText(text));
  const QString victim = home.filePath("victim.json");
  {
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("the user's own") == 14);
  }
  const QString loans = loansFile();
  ASSERT_TRUE(QFile::link(victim, loans));
  ASSERT_NO_FATAL_FAILURE(startApp());
  KeyRecorder recorder;
  ASSERT_NO_FATAL_FAILURE(focus(recorder));
  runBinding("Cyrillic_ie");
  EXPECT_TRUE(waitFor([&] { return recorder.text() == text; }, 60s)) << firstDifference(recorder.text(), text);
  QFile written(victim);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray("the user's own"));
  EXPECT_FALSE(QFileInfo(loans).isSymLink()) << "the loans were written through the link";
}

// A clipboard manager reads every new clipboard at once; the paste target
// asks later, and in a second format: it still gets the pasted text.
TEST_F(InsertTextIntoApplications, AClipboardManagerDoesNotEndThePasteWait) {
  ClipboardClient earlier({"--own", "earlier text"});
  ASSERT_TRUE(earlier.ready());
  ClipboardClient manager({"--manager"});
  ASSERT_TRUE(manager.ready());
  ASSERT_TRUE(waitFor([&] { return manager.lines().contains("earlier text"); })) << "the manager does not read";
  ASSERT_NO_FATAL_FAILURE(bindText("pasting", "pasted words"));
  ASSERT_NO_FATAL_FAILURE(startApp());
  KeyRecorder recorder({0ms, {"text/plain;charset=utf-8", "UTF8_STRING"}, 300ms, {}});
  ASSERT_NO_FATAL_FAILURE(focus(recorder));
  runBinding();
  EXPECT_TRUE(waitFor([&] { return !recorder.text().isEmpty(); }, 20s)) << "nothing was pasted:" << firstKeys(recorder);
  EXPECT_TRUE(manager.lines().contains("pasted words")) << "the manager never read the pasted text";
  EXPECT_EQ(recorder.text().toStdString(), "pasted words");
}

// A clipboard manager that takes an emptied selection over at once, with
// what it held: the paste puts its text on the selection and the user's back
// each in one change, never leaving it empty, so the target gets the pasted
// text and the user's content comes back as it was: a text, a picture offered
// only as image/png, and for a terminal that pastes the text last selected,
// that selection as well as the clipboard, under a manager that keeps both;
// and Xfce's own manager with its defaults.
TEST_F(InsertTextIntoApplications, AManagerThatFillsAnEmptiedClipboardChangesNoPaste) {
  struct Held {
    QStringList own;    // clipboard-client's options that make it the owner
    QStringList print;  // and those that print it
    bool picture = false;
  };
  struct Case {
    const char* name;
    std::vector<Held> held;
    QString manager;  // clipboard-client's option, or a manager program
    bool terminal;    // xterm, which pastes PRIMARY, in place of the recorder
  };
  const Held text{{"--own", "earlier text"}, {"--print"}};
  const Held picture{{"--own-png"}, {"--print-png"}, true};
  const Held selection{{"--own-primary", "earlier selection"}, {"--print-primary"}};
  const Case cases[] = {
      {"a text", {text}, "--filling-manager", false},
      {"a picture", {picture}, "--filling-manager", false},
      {"a selection and a text, into xterm", {text, selection}, "--filling-manager-primary", true},
      {"a text, under xfce4-clipman", {text}, "xfce4-clipman", false},
  };
  ASSERT_NO_FATAL_FAILURE(bindText("pasting", "pasted words"));
  ASSERT_NO_FATAL_FAILURE(startApp());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    [&] {
      std::vector<std::unique_ptr<ClipboardClient>> owners;
      std::vector<QByteArray> before;
      for (const Held& held : c.held) {
        owners.push_back(std::make_unique<ClipboardClient>(held.own));
        ASSERT_TRUE(owners.back()->ready());
        before.push_back(printedSelection(held.print));
        ASSERT_FALSE(before.back().isEmpty()) << held.print.join(' ').toStdString() << " printed nothing";
      }
      std::unique_ptr<ClipboardClient> manager;
      QProcess program;
      const auto endProgram = qScopeGuard([&] {
        program.terminate();
        if (!program.waitForFinished(10000)) program.kill();
        program.waitForFinished(10000);
      });
      if (c.manager.startsWith("--")) {
        manager = std::make_unique<ClipboardClient>(QStringList{c.manager});
        ASSERT_TRUE(manager->ready());
        for (size_t i = 0; i < c.held.size(); ++i) {
          // The line it prints once it has fetched it.
          const QString fetched = c.held[i].picture ? QString("image/png %1 bytes").arg(before[i].size())
                                                    : QString::fromUtf8(before[i]);
          ASSERT_TRUE(waitFor([&] { return manager->lines().contains(fetched); }))
              << "the manager did not fetch " << fetched.toStdString();
        }
      } else {
        // Up once it has fetched the clipboard from its owner.
        const qsizetype served = owners.front()->lines().filter("served").size();
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.start(c.manager, {});
        ASSERT_TRUE(program.waitForStarted()) << c.manager.toStdString() << " did not start";
        ASSERT_TRUE(waitFor([&] { return owners.front()->lines().filter("served").size() > served; }, 20s))
            << c.manager.toStdString() << " did not fetch the clipboard";
      }
      std::unique_ptr<KeyRecorder> recorder;
      std::unique_ptr<PastingTerminal> terminal;
      if (c.terminal) {
        terminal = std::make_unique<PastingTerminal>(home.path());
        ASSERT_TRUE(terminal->start()) << "xterm did not come up with the focus";
      } else {
        recorder = std::make_unique<KeyRecorder>();
        ASSERT_NO_FATAL_FAILURE(focus(*recorder));
      }
      const auto pasted = [&] { return terminal ? terminal->input() : recorder->text(); };
      runBinding();
      EXPECT_TRUE(waitFor([&] { return pasted() == "pasted words"; }, 20s))
          << "the target got \"" << pasted().toStdString() << '"';
      for (size_t i = 0; i < c.held.size(); ++i) {
        EXPECT_TRUE(waitFor([&] { return printedSelection(c.held[i].print) == before[i]; }, 20s))
            << c.held[i].print.join(' ').toStdString() << " printed "
            << printedSelection(c.held[i].print).toHex().toStdString() << " for " << before[i].toHex().toStdString();
      }
      for (const QString& line : manager ? manager->lines() : QStringList()) {
        EXPECT_FALSE(line.startsWith("took over")) << "the manager " << line.toStdString() << ": it was left empty";
      }
    }();
  }
}

// The user copies something while a paste waits for a target that never
// pastes: the new copy stays on the clipboard.
TEST_F(InsertTextIntoApplications, ACopyMadeWhileThePasteWaitsStays) {
  ClipboardClient earlier({"--own", "earlier text"});
  ASSERT_TRUE(earlier.ready());
  const QString marker = home.filePath("insert.txt");
  addShellBinding("t", marker);
  insertTextInstead(marker, "pasting", "pasted words");
  const QString after = home.filePath("after.txt");
  addShellBinding("y", after);
  insertTextInstead(after, "typing", "typed after");
  ASSERT_NO_FATAL_FAILURE(startApp());
  KeyRecorder recorder({0ms, {}, 0ms, {}});
  ASSERT_NO_FATAL_FAILURE(focus(recorder));
  runBinding();
  ASSERT_TRUE(waitFor([&] {
    const auto keys = recorder.received();
    return std::any_of(keys.begin(), keys.end(), [](const auto& key) { return key.press && (key.state & ControlMask); });
  }, 20s)) << "no Ctrl+V arrived";
  ASSERT_NE(clipboardOwner(), earlier.window()) << "the paste did not take the clipboard";
  ClipboardClient copy({"--own", "copied meanwhile"});
  ASSERT_TRUE(copy.ready());
  ASSERT_EQ(clipboardOwner(), copy.window());
  // A second binding runs once the paste is over.
  runBinding("y");
  EXPECT_TRUE(waitFor([&] { return recorder.text() == "typed after"; }, 30s))
      << "received \"" << recorder.text().toStdString() << '"';
  EXPECT_EQ(clipboardOwner(), copy.window()) << "the user's copy was replaced";
}

// xterm pastes the text last selected (the PRIMARY selection) with
// Shift+Insert, and has no key that pastes the clipboard: a pasting binding
// gets its text there that way, and the user's selection comes back after.
TEST_F(InsertTextIntoApplications, XtermGetsThePastedText) {
  ClipboardClient selection({"--own-primary", "earlier selection"});
  ASSERT_TRUE(selection.ready());
  const auto primaryText = [] { return QString::fromUtf8(printedSelection({"--print-primary"})); };
  ASSERT_EQ(primaryText(), "earlier selection");
  ASSERT_NO_FATAL_FAILURE(bindText("pasting", "pasted words"));
  ASSERT_NO_FATAL_FAILURE(startApp());
  PastingTerminal terminal(home.path());
  ASSERT_TRUE(terminal.start()) << "xterm did not come up with the focus";
  runBinding();
  EXPECT_TRUE(waitFor([&] { return terminal.input() == "pasted words"; }, 20s))
      << "the terminal got \"" << terminal.input().toStdString() << '"';
  EXPECT_TRUE(waitFor([&] { return primaryText() == "earlier selection"; }, 20s))
      << "the user's selection did not come back: \"" << primaryText().toStdString() << '"';
}

}  // namespace
