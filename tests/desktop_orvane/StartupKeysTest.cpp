// Keys typed while the app starts: Space and letters tapped into the focused
// application from before orvane starts until a second after its engine is
// live. Whatever arrives while the engine comes up, the keyboard is never
// left grabbed, and every key reaches the application, in order.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "desktop/OrvaneApp.h"

#include <X11/extensions/XTest.h>

namespace {

using namespace orvanetest;

// Taps keys from its own X connection, one every `interval`, as a person
// typing fast would: Space, and a letter now and then.
class Tapper {
 public:
  explicit Tapper(std::chrono::microseconds interval) : m_interval(interval) {}
  ~Tapper() { stop(); }

  bool start() {
    m_display = XOpenDisplay(nullptr);
    if (!m_display) return false;
    m_space = XKeysymToKeycode(m_display, XK_space);
    m_thread = std::thread([this] { run(); });
    return true;
  }
  // Stops after a whole tap (press and release); returns what it typed.
  QString stop() {
    m_stopping = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_display) XCloseDisplay(m_display);
    m_display = nullptr;
    return typed();
  }
  int count() const { return m_count; }
  QString typed() const {
    std::lock_guard lock(m_mutex);
    return m_typed;
  }

 private:
  void run() {
    for (int i = 0; !m_stopping; ++i) {
      // Two spaces, then a letter: " a  b  c ...".
      const char letter = static_cast<char>('a' + (i / 3) % 26);
      const bool space = i % 3 != 2;
      const KeyCode key = space ? m_space : XKeysymToKeycode(m_display, static_cast<KeySym>(letter));
      XTestFakeKeyEvent(m_display, key, True, CurrentTime);
      XTestFakeKeyEvent(m_display, key, False, CurrentTime);
      XSync(m_display, False);
      {
        std::lock_guard lock(m_mutex);
        m_typed += space ? QChar(' ') : QChar(letter);
      }
      ++m_count;
      std::this_thread::sleep_for(m_interval);
    }
  }

  std::chrono::microseconds m_interval;
  Display* m_display = nullptr;
  KeyCode m_space = 0;
  std::thread m_thread;
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_count{0};
  mutable std::mutex m_mutex;
  QString m_typed;
};

// Whether the engine is live: its Space grab holds in every lock state. The
// probe asks with Caps Lock, which the tapper never turns on, so that it
// never takes a tapped key itself.
bool engineIsLive() { return keyIsGrabbed("space", LockMask); }

// Asks seldom: each probe holds a grab for a moment, which the app's own
// grab of the same key would find taken.
bool waitForEngine() {
  QElapsedTimer sinceProbe;
  return waitFor([&] {
    if (sinceProbe.isValid() && sinceProbe.elapsed() < 100) return false;
    sinceProbe.start();
    return engineIsLive();
  }, 60s);
}

class StartupKeys : public OrvaneAppTest {
 protected:
  struct Outcome {
    QStringList frozen;  // starts after which the keyboard stayed grabbed or a key down
    QStringList lost;    // starts after which the target's text was not what was typed
  };

  // Starts the app ORVANE_STARTUP_KEYS_ROUNDS times (10 by default) while
  // Space and letters are tapped every 3 ms, from before the start until a
  // second after the engine is live.
  Outcome tapThroughStarts() {
    const int rounds = qEnvironmentVariableIsSet("ORVANE_STARTUP_KEYS_ROUNDS")
                           ? qEnvironmentVariableIntValue("ORVANE_STARTUP_KEYS_ROUNDS")
                           : 10;
    Outcome outcome;
    EXPECT_TRUE(target.start(home.path()));
    for (int round = 0; round < rounds && !HasFatalFailure(); ++round) {
      SCOPED_TRACE(round);
      tapThroughOneStart(QString::number(round), outcome);
    }
    m_rounds = rounds;
    return outcome;
  }

  void tapThroughOneStart(const QString& round, Outcome& outcome) {
    ASSERT_TRUE(target.activate());
    target.command("clear");
    ASSERT_TRUE(waitFor([&] { return target.text().isEmpty(); }));

    // The first start writes the starter bindings; later ones read them.
    Tapper tapper(std::chrono::milliseconds(3));
    ASSERT_TRUE(tapper.start());
    ASSERT_TRUE(waitFor([&] { return tapper.count() >= 10; }));
    ASSERT_NO_FATAL_FAILURE(startApp({}, false));
    ASSERT_TRUE(waitForEngine()) << "the engine never came up";
    // Fifty taps into the live engine: the gesture, counted rather than timed
    // (a busy machine taps far fewer in a second than an idle one).
    const int atLive = tapper.count();
    EXPECT_TRUE(waitFor([&] { return tapper.count() > atLive + 50; }, 60s)) << "the tapper was held back";
    const QString typed = tapper.stop();

    // Nothing stays grabbed or down once the taps stop, and typing reaches
    // the target. Keys arrive in order: once the sentinel is there, so is
    // everything typed before it.
    const bool free = waitFor([] { return keyboardIsFree() && !anyKeyDown(); }, 15s);
    xdotool({"key", "period"});
    const bool arrived = waitFor([&] { return target.text().endsWith('.'); }, 30s);
    if (!free || !arrived) outcome.frozen << round;
    if (const QString got = target.text(); got != typed + '.') {
      outcome.lost << round;
      // Where the keys went astray: typed and received from the first difference on.
      qsizetype at = 0;
      while (at < typed.size() && at < got.size() && typed[at] == got[at]) ++at;
      const auto show = [at](const QString& text) {
        return text.mid(std::max<qsizetype>(0, at - 8), 40).replace(' ', '_').toStdString();
      };
      const auto letters = [](const QString& text) {
        return std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
      };
      ADD_FAILURE() << "start " << round.toStdString() << ": typed " << typed.count(' ') << " spaces and "
                    << letters(typed) << " letters, received " << got.count(' ') << " and " << letters(got)
                    << "; from key " << at << " typed \"" << show(typed) << "\" received \"" << show(got) << "\"";
    }

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_TRUE(waitFor([] { return keyboardIsFree(); }));
  }

  TargetApp target;
  int m_rounds = 0;
};

TEST_F(StartupKeys, SpaceAndLettersTappedWhileTheAppStartsNeverLeaveTheKeyboardFrozen) {
  const Outcome outcome = tapThroughStarts();
  EXPECT_TRUE(outcome.frozen.isEmpty()) << outcome.frozen.size() << " of " << m_rounds
                                        << " starts left the keyboard frozen: " << outcome.frozen.join(' ').toStdString();
}

// Every key reaches the application once and in order: none taken by a grab
// and let go of behind later keys, none dropped by the server because a key
// the app posted for the user stayed down on the XTest device the user types
// on as well.
TEST_F(StartupKeys, SpaceAndLettersTappedWhileTheAppStartsAllReachTheApplicationInOrder) {
  const Outcome outcome = tapThroughStarts();
  EXPECT_TRUE(outcome.frozen.isEmpty()) << outcome.frozen.join(' ').toStdString();
  EXPECT_TRUE(outcome.lost.isEmpty()) << outcome.lost.size() << " of " << m_rounds
                                      << " starts lost or reordered keys: " << outcome.lost.join(' ').toStdString();
}

}  // namespace
