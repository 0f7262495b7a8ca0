// The key-bindings window of the app as shipped, fed what a person can paste
// that is far larger than anything typed: a binding of 30,000 keys, a
// clipboard whose owner never answers or holds 16 MB, a package of 10,000
// bindings. The window refuses what it cannot take with a message, and
// answers its keys at once throughout.
#include <gtest/gtest.h>

#include "desktop/Atspi.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>

#include "desktop/KeyBindingsWindow.h"

namespace {

using namespace orvanetest;

// Owns the clipboard and never answers a request for it, as a hung program does.
class SilentClipboardOwner {
 public:
  SilentClipboardOwner() {
    Display* display = m_x.get();
    m_clipboard = XInternAtom(display, "CLIPBOARD", False);
    m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, m_clipboard, m_window, CurrentTime);
    XSync(display, False);
  }
  bool ownsClipboard() { return XGetSelectionOwner(m_x.get(), m_clipboard) == m_window; }

 private:
  XConnection m_x;
  Atom m_clipboard = None;
  Window m_window = 0;
};

class LargeInput : public KeyBindingsWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KeyBindingsWindowTest::SetUp());
    addShellBinding("g", home.filePath("marker.txt"), "Greeting");
    addShellBinding("h", home.filePath("other.txt"), "Bold farewell");
    ASSERT_NO_FATAL_FAILURE(startApp());
  }
  void TearDown() override {
    // The test's own clipboard goes before the app ends.
    QGuiApplication::clipboard()->clear();
    KeyBindingsWindowTest::TearDown();
  }

  // Whether the app answers a screen reader's question within `bound`: it is
  // answered on the app's main thread, so a standing main thread answers none.
  bool answers(std::chrono::milliseconds bound) {
    return waitFor([&] { return !testatspi::tree(app.processId(), 0).empty(); }, bound);
  }

  // Filters the list from the keyboard, as a person searches: "/" and a word
  // of keys that are commands outside a text field.
  void filterFor(const QString& word) {
    ASSERT_TRUE(editor() && focusWindow(editor()->id));
    xdotool({"key", "slash"});
    xdotool({"type", "--delay", "30", word});
  }
  QByteArray configBytes() const {
    QFile file(configPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // The stored form of the "Greeting" binding, as orvane-cli gives it.
  QJsonObject greetingRow() {
    const QJsonObject answer =
        QJsonDocument::fromJson(cli({"bindings", "list", "--json", "--fields", "raw"})).object();
    for (const auto& value : answer.value("data").toObject().value("keyBindings").toArray()) {
      const QJsonObject raw = value.toObject().value("raw").toObject();
      if (raw.value("action").toObject().value("actionDescription").toString() == "Greeting" ||
          QJsonDocument(raw).toJson().contains("marker.txt")) {
        return raw;
      }
    }
    ADD_FAILURE() << "no Greeting binding";
    return {};
  }
};

// A binding of 30,000 keys on the clipboard (120 KB of text), pasted with
// Ctrl+V: refused with a message naming the limit; the app lives on.
TEST_F(LargeInput, OverlongSequencePasteIsRefusedWithTheLimit) {
  QJsonObject row = greetingRow();
  row.remove("id");
  QJsonArray keys;
  for (int i = 0; i < 30000; ++i) keys.append(40);
  row.insert("keys", keys);
  const QByteArray text = QJsonDocument(QJsonArray{row}).toJson(QJsonDocument::Compact);
  ASSERT_GT(text.size(), 90000);
  QGuiApplication::clipboard()->setText(QString::fromUtf8(text));

  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  const QByteArray before = configBytes();
  xdotool({"key", "ctrl+v"});
  ASSERT_TRUE(waitFor([&] { return boxText().contains("A key sequence can have at most 100 keys."); }, 30s))
      << "no refusal; the app " << (app.state() == QProcess::NotRunning ? "ended" : "runs") << "; box: "
      << boxText().toStdString();
  ASSERT_NO_FATAL_FAILURE(answerBoxWithReturn());
  EXPECT_EQ(app.state(), QProcess::Running);
  EXPECT_EQ(configBytes(), before);
  EXPECT_TRUE(answers(5s));
}

// Command keys never wait for the clipboard: with an owner that never
// answers, and with 16 MB on it, "/" and a word typed into the filter take
// effect at once. Ctrl+V with the silent owner gives up after its bound.
TEST_F(LargeInput, CommandKeysDoNotWaitForTheClipboard) {
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  {
    SilentClipboardOwner silent;
    ASSERT_TRUE(silent.ownsClipboard());
    xdotool({"key", "j"});
    EXPECT_TRUE(waitFor([&] { return inspectedCommand().contains("other.txt"); }, 5s))
        << "j moved nothing: " << inspectedCommand().toStdString();
    ASSERT_NO_FATAL_FAILURE(filterFor("farewell"));
    EXPECT_TRUE(waitFor([&] { return targets() == QStringList{"Bold farewell"}; }, 8s))
        << "the filter left: " << targets().join(", ").toStdString();
    xdotool({"key", "Escape"});
    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitFor([&] { return targets().size() == 2; }, 8s)) << targets().join(", ").toStdString();

    // A paste asks the silent owner, gives up and says so; the window
    // answers meanwhile.
    ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
    xdotool({"key", "ctrl+v"});
    EXPECT_TRUE(answers(2s)) << "the window stands still while the clipboard is asked";
    EXPECT_TRUE(waitFor([&] { return boxText().contains("Paste Failed"); }, 20s)) << boxText().toStdString();
    ASSERT_NO_FATAL_FAILURE(answerBoxWithReturn());
  }

  // 16 MB of text, from an owner that answers.
  QGuiApplication::clipboard()->setText(QString(16 * 1024 * 1024, QLatin1Char('x')));
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  ASSERT_NO_FATAL_FAILURE(filterFor("farewell"));
  EXPECT_TRUE(waitFor([&] { return targets() == QStringList{"Bold farewell"}; }, 8s))
      << "the filter left: " << targets().join(", ").toStdString();
}

// 10,000 bindings pasted at once: the app answers while they are merged and
// saved (asked again and again until the file holds them) and after it, and
// ends on SIGTERM. How long one answer may take depends on the machine: the
// same main-thread work takes several times as long in a sanitizer build on
// two busy cores. The bound is 5 s or, when longer, three quarters of the
// time the merge and save took on this machine: a window doing that work on
// its own thread stands still for nearly all of it, and a busy machine can
// hold one answer of a window that does not for half of it.
TEST_F(LargeInput, LargePasteMergesAndTheWindowKeepsAnswering) {
  QJsonObject row = greetingRow();
  row.remove("id");
  const int letters[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 31, 32, 34, 35, 37, 38, 40, 45, 46, 4};
  QJsonArray rows;
  for (int i = 0; i < 10000; ++i) {
    QJsonObject pasted = row;
    pasted.insert("keys", QJsonArray{letters[i / 676 % 26], letters[i / 26 % 26], letters[i % 26]});
    QJsonObject action = pasted.value("action").toObject();
    action.insert("actionDescription", QStringLiteral("Pasted %1").arg(i));
    pasted.insert("action", action);
    rows.append(pasted);
  }
  QGuiApplication::clipboard()->setText(QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));

  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_NO_FATAL_FAILURE(clickRow("Greeting"));
  xdotool({"key", "ctrl+v"});
  QElapsedTimer pasting;
  pasting.start();
  const auto saved = [&] { return configBytes().count("\"order\"") == 10002; };
  // Between the questions this process goes on answering for its clipboard.
  QDeadlineTimer deadline(120s);
  qint64 longestAnswer = 0;
  while (!waitFor(saved, 500ms) && !deadline.hasExpired()) {
    QElapsedTimer asking;
    asking.start();
    ASSERT_TRUE(answers(60s)) << "the window stands still while the paste is merged and saved";
    longestAnswer = std::max(longestAnswer, asking.elapsed());
  }
  ASSERT_TRUE(saved()) << "saved " << configBytes().count("\"order\"") << " bindings";
  EXPECT_LE(longestAnswer, std::max<qint64>(5000, pasting.elapsed() * 3 / 4))
      << "the window stood still for " << longestAnswer << " ms of the " << pasting.elapsed()
      << " ms the paste took to be merged and saved";
  ASSERT_TRUE(editor().has_value());
  EXPECT_TRUE(answers(20s)) << "the window stands still after the paste";
  EXPECT_TRUE(endApp(SIGTERM)) << "the app did not end on SIGTERM";
}

}  // namespace
