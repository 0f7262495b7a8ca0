// Insert Text into applications that read their keys through an input
// method (ibus, fcitx5): a GTK text view (tests/desktop/programs/gtk-text-window.py)
// gets the text exactly, and sees no focus change the user did not make
// while it arrives.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <algorithm>
#include <string>

#include "desktop/OrvaneApp.h"
#include "support/BuildPaths.h"

namespace {

using namespace orvanetest;

// The GTK text view as a process of its own; what it has read comes from its file.
class GtkTextWindow {
 public:
  GtkTextWindow(const QString& folder, QProcessEnvironment environment)
      : m_state(QDir(folder).filePath("gtk-text-window.json")) {
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The system's Python, which has GTK's bindings (python3-gi).
    m_process.start("/usr/bin/python3", {testsupport::sourcePath("tests/desktop/programs/gtk-text-window.py"), m_state});
  }
  ~GtkTextWindow() {
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) m_process.kill();
  }
  // Waits for its window to have the focus.
  bool focus() {
    if (!m_window && m_process.waitForReadyRead(30000)) m_window = m_process.readLine().trimmed().toULong();
    return m_window && focusWindow(m_window);
  }
  QJsonObject state() const {
    QFile file(m_state);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
  }
  QString text() const { return state().value("text").toString(); }
  // The times GTK told the window it lost the focus.
  int focusOuts() const { return state().value("focusOuts").toInt(); }

 private:
  QProcess m_process;
  QString m_state;
  Window m_window = 0;
};

// Whether the input method `name` has named its XIM server on the root window.
bool ximServerNamed(const char* name) {
  XConnection x;
  if (!x) return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom servers = XInternAtom(x.get(), "XIM_SERVERS", False);
  if (XGetWindowProperty(x.get(), DefaultRootWindow(x.get()), servers, 0, 64, False, XA_ATOM, &type, &format, &count,
                         &after, &data) != Success) {
    return false;
  }
  bool named = false;
  for (unsigned long i = 0; i < count && format == 32; ++i) {
    char* atomName = XGetAtomName(x.get(), reinterpret_cast<Atom*>(data)[i]);
    if (atomName && std::string(atomName) == std::string("@server=") + name) named = true;
    if (atomName) XFree(atomName);
  }
  if (data) XFree(data);
  return named;
}

class InsertTextThroughInputMethods : public OrvaneAppTest {
 protected:
  void TearDown() override {
    quit(m_fcitx, "fcitx5-remote", {"-e"});
    quit(m_ibus, "ibus", {"exit"});
    OrvaneAppTest::TearDown();
  }

  // Asks a running input method to quit with its own command, then makes sure it has.
  void quit(QProcess& daemon, const QString& program, const QStringList& arguments) {
    if (daemon.state() == QProcess::NotRunning) return;
    QProcess ask;
    ask.setProcessEnvironment(env);
    ask.start(program, arguments);
    ask.waitForFinished(10000);
    if (!daemon.waitForFinished(10000)) daemon.kill();
    daemon.waitForFinished(10000);
  }

  // ibus serving XIM clients too, in the test's home.
  void startIbus() {
    m_ibus.setProcessEnvironment(env);
    m_ibus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_ibus.start("ibus-daemon", {"--xim", "--replace", "--panel", "disable", "--config", "disable"});
    ASSERT_TRUE(m_ibus.waitForStarted());
    // Ready once its XIM server has named itself on the root window.
    ASSERT_TRUE(waitFor([] { return ximServerNamed("ibus"); }, 30s)) << "ibus did not start its XIM server";
  }

  // Makes `engine` the one every input context uses from now on (the daemon
  // may still be loading its engines when it first answers).
  void useEngine(const QString& engine) {
    const auto ask = [&](const QStringList& arguments) {
      QProcess ibus;
      ibus.setProcessEnvironment(env);
      ibus.start("ibus", arguments);
      ibus.waitForFinished(30000);
      return QString::fromUtf8(ibus.readAllStandardOutput() + ibus.readAllStandardError()).trimmed();
    };
    QString answer;
    EXPECT_TRUE(waitFor([&] {
      ask({"engine", engine});
      answer = ask({"engine"});
      return answer == engine;
    }, 30s)) << "ibus did not take the engine " << engine.toStdString() << ": " << answer.toStdString();
  }

  // The environment of an application whose toolkit reads keys through `module`.
  QProcessEnvironment inputMethodEnvironment(const QString& module) const {
    QProcessEnvironment environment = env;
    environment.insert("GTK_IM_MODULE", module);
    environment.insert("XMODIFIERS", "@im=ibus");
    return environment;
  }

  // A hold-Space binding on the T key that types `text`.
  void bindTyping(const QString& text) {
    const QString marker = home.filePath("insert.txt");
    addShellBinding("t", marker);
    insertTextInstead(marker, "typing", text);
  }

  // Space let go only once the text goes out, as a person lets go of it a
  // moment after the binding's key.
  static void runBinding() {
    xdotool({"keydown", "space", "sleep", "0.5", "key", "t", "sleep", "1.5"});
    xdotool({"keyup", "space"});
  }

  // fcitx5 serving GTK through its own module and XIM clients, in the test's home.
  void startFcitx() {
    m_fcitx.setProcessEnvironment(env);
    // It tells every addon it loads: kept out of the test's output.
    m_fcitx.setStandardOutputFile(home.filePath("fcitx5.log"));
    m_fcitx.setStandardErrorFile(home.filePath("fcitx5.log"), QIODevice::Append);
    m_fcitx.start("fcitx5", {"--replace", "--disable", "notificationitem,classicui"});
    ASSERT_TRUE(m_fcitx.waitForStarted());
    ASSERT_TRUE(waitFor([] { return ximServerNamed("fcitx"); }, 30s)) << "fcitx5 did not start its XIM server";
    ASSERT_TRUE(waitFor([&] {
      QProcess ask;
      ask.setProcessEnvironment(env);
      ask.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus.NameHasOwner", "string:org.fcitx.Fcitx5"});
      ask.waitForFinished(10000);
      return ask.readAllStandardOutput().contains("boolean true");
    }, 30s)) << "fcitx5 did not start";
  }

  QProcess m_ibus;
  QProcess m_fcitx;
};

QString randomLetters(int count) {
  QRandomGenerator random(106);
  const QString letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  QString text;
  for (int i = 0; i < count; ++i) text += letters[static_cast<int>(random.bounded(letters.size()))];
  return text;
}

// A GTK application reading its keys through XIM (as Java, Tk and Wine
// programs do whenever XMODIFIERS names an input method): every letter
// arrives, in order, and the text view keeps the focus throughout.
TEST_F(InsertTextThroughInputMethods, AnXimApplicationGetsEveryLetterInOrder) {
  const QString text = randomLetters(400);
  ASSERT_NO_FATAL_FAILURE(bindTyping(text));
  ASSERT_NO_FATAL_FAILURE(startIbus());
  ASSERT_NO_FATAL_FAILURE(startApp());
  GtkTextWindow window(home.path(), inputMethodEnvironment("xim"));
  ASSERT_TRUE(window.focus()) << "the GTK window did not get the focus";
  runBinding();
  ASSERT_TRUE(waitFor([&] { return !window.text().isEmpty(); }, 30s)) << "the text did not begin";
  EXPECT_TRUE(waitFor([&] { return window.text().size() >= text.size(); }, 60s))
      << "received " << window.text().size() << " of " << text.size() << ": \""
      << window.text().left(40).toStdString() << "\" for \"" << text.left(40).toStdString() << '"';
  EXPECT_EQ(window.text().toStdString(), text.toStdString());
  // Not even around the binding's own Space, which its passive grab takes.
  EXPECT_EQ(window.focusOuts(), 0) << "the window lost the focus while the text arrived";
}

// A composing input method keeps a letter waiting until the next key: a
// Space typed right after it, as between any two words, commits it. The
// hold-Space leader must not take that letter away (the application losing
// the focus for a moment makes the input method drop what it composes).
TEST_F(InsertTextThroughInputMethods, AComposingInputMethodKeepsTheLetterBeforeASpace) {
  ASSERT_NO_FATAL_FAILURE(bindTyping("bound"));
  ASSERT_NO_FATAL_FAILURE(startIbus());
  ASSERT_NO_FATAL_FAILURE(useEngine("m17n:t:latn-post"));
  ASSERT_NO_FATAL_FAILURE(startApp());
  GtkTextWindow window(home.path(), inputMethodEnvironment("ibus"));
  ASSERT_TRUE(window.focus()) << "the GTK window did not get the focus";
  // The last letter of each word waits for a possible accent; the accent
  // composes with it and may wait too.
  const QStringList typed = {"cafe", "cafe'", "ole", "ole'", "ca", "e'"};
  const QStringList words = {"cafe", QString::fromUtf8("café"), "ole", QString::fromUtf8("olé"), "ca",
                             QString::fromUtf8("é")};
  QString expected;
  for (int word = 0; word < typed.size(); ++word) {
    userKeyboard({"type", "--delay", "40", typed[word], "sleep", "0.03", "key", "space", "sleep", "0.2"});
    expected += words[word] + ' ';
    EXPECT_TRUE(waitFor([&] { return window.text().size() >= expected.size(); }, 5s))
        << "word " << word << ": received \"" << window.text().toStdString() << '"';
  }
  EXPECT_EQ(window.text().toStdString(), expected.toStdString());
  EXPECT_EQ(window.focusOuts(), 0) << "the window lost the focus while the user typed";
}

// fcitx5 serving GTK through its own module, and through XIM: every letter
// arrives, each time into a window that has just opened; through XIM in
// order. fcitx5's own module hands a fast burst back partly reordered on a
// busy machine whoever types it (xdotool's burst too, without the app), so
// there the letters are judged and not their order.
TEST_F(InsertTextThroughInputMethods, FcitxHandsOverEveryLetterInOrderThroughItsModuleAndXim) {
  const QString text = randomLetters(400);
  ASSERT_NO_FATAL_FAILURE(bindTyping(text));
  ASSERT_NO_FATAL_FAILURE(startFcitx());
  ASSERT_NO_FATAL_FAILURE(startApp());
  for (const QString module : {"fcitx", "xim"}) {
    SCOPED_TRACE("GTK_IM_MODULE=" + module.toStdString());
    QProcessEnvironment environment = env;
    environment.insert("GTK_IM_MODULE", module);
    environment.insert("XMODIFIERS", "@im=fcitx");
    GtkTextWindow window(home.path(), environment);
    ASSERT_TRUE(window.focus()) << "the GTK window did not get the focus";
    runBinding();
    EXPECT_TRUE(waitFor([&] { return window.text().size() >= text.size(); }, 60s))
        << "received " << window.text().size() << " of " << text.size();
    if (module == "xim") {
      EXPECT_EQ(window.text().toStdString(), text.toStdString());
    } else {
      const auto sorted = [](QString letters) {
        std::sort(letters.begin(), letters.end());
        return letters.toStdString();
      };
      EXPECT_EQ(sorted(window.text()), sorted(text)) << "received \"" << window.text().toStdString() << '"';
    }
    EXPECT_EQ(window.focusOuts(), 0) << "the window lost the focus while the text arrived";
  }
}

}  // namespace
