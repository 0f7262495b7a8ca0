// Keys typed while the app starts: Space and letters tapped into the focused
// application from before orvane starts until a second after its engine is
// live. Whatever arrives while the engine comes up, the keyboard is never
// left grabbed, and every key reaches the application, in order; also on one
// core shared with a busy loop, where the engine falls behind.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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
bool waitForEngine(std::chrono::milliseconds bound = 60s) {
  QElapsedTimer sinceProbe;
  return waitFor([&] {
    if (sinceProbe.isValid() && sinceProbe.elapsed() < 100) return false;
    sinceProbe.start();
    return engineIsLive();
  }, bound);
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

  // Empties the target and brings it forward, starts the taps and, once they
  // flow, starts the app and waits for its engine.
  void startAppWhileTapping(Tapper& tapper, std::chrono::milliseconds engineBound = 60s) {
    ASSERT_TRUE(target.activate());
    target.command("clear");
    ASSERT_TRUE(waitFor([&] { return target.text().isEmpty(); }));
    ASSERT_TRUE(tapper.start());
    ASSERT_TRUE(waitFor([&] { return tapper.count() >= 10; }));
    ASSERT_NO_FATAL_FAILURE(startApp({}, false));
    ASSERT_TRUE(waitForEngine(engineBound)) << "the engine never came up";
  }

  void tapThroughOneStart(const QString& round, Outcome& outcome) {
    // The first start writes the starter bindings; later ones read them.
    Tapper tapper(std::chrono::milliseconds(3));
    ASSERT_NO_FATAL_FAILURE(startAppWhileTapping(tapper));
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

// ---- One busy core

// The threads of process `pid`.
QList<pid_t> threadsOf(qint64 pid) {
  QList<pid_t> threads;
  for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    threads << static_cast<pid_t>(task.toInt());
  }
  return threads;
}

QByteArray commandName(const QString& folder) {
  QFile comm(folder + "/comm");
  return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

// A field of /proc/.../stat (1-based, as proc(5) counts them); -1 when unread.
qint64 statField(const QString& folder, int field) {
  QFile stat(folder + "/stat");
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');  // from field 3 on
  return field >= 3 && field - 3 < fields.size() ? fields[field - 3].toLongLong() : -1;
}

// The test desktop's X server: a child of the nearest ancestor that has one.
qint64 testDesktopServer() {
  for (qint64 ancestor = ::getppid(); ancestor > 1;) {
    for (qint64 child : childProcesses(ancestor)) {
      if (commandName(QStringLiteral("/proc/%1").arg(child)) == "Xvfb") return child;
    }
    ancestor = statField(QStringLiteral("/proc/%1").arg(ancestor), 4);  // its parent
  }
  return 0;
}

// Everything the typing goes through on one CPU, shared with busy loops that
// never yield: this process (the typist, and the app and the target it
// starts from now on), the X server, and children that spin. Each thread's
// CPUs are put back, and the children always end, at the end of the scope
// (or stop()); they also end with this process.
class OneBusyCore {
 public:
  explicit OneBusyCore(int hogs) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
    CPU_ZERO(&m_one);
    CPU_SET(cpu, &m_one);
    m_server = testDesktopServer();
    pin(0);  // this thread: what it starts inherits the CPU
    if (m_server > 0) {
      for (pid_t thread : threadsOf(m_server)) pin(thread);
    }
    const pid_t parent = ::getpid();
    for (int i = 0; i < hogs; ++i) {
      const pid_t hog = ::fork();
      if (hog == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(0);
        volatile unsigned spin = 0;
        for (;;) spin = spin + 1;
      }
      if (hog > 0) m_hogs.push_back(hog);
    }
  }
  ~OneBusyCore() {
    stop();
    for (const auto& [thread, cpus] : m_saved) ::sched_setaffinity(thread, sizeof cpus, &cpus);
  }
  // Ends the busy loops: the core is the app's again.
  void stop() {
    for (pid_t hog : m_hogs) {
      ::kill(hog, SIGKILL);
      ::waitpid(hog, nullptr, 0);
    }
    m_hogs.clear();
  }
  bool ready() const { return !m_hogs.empty() && !m_saved.empty(); }
  bool serverPinned() const { return m_server > 0; }

 private:
  void pin(pid_t thread) {
    cpu_set_t before;
    CPU_ZERO(&before);
    if (::sched_getaffinity(thread, sizeof before, &before) != 0) return;
    if (::sched_setaffinity(thread, sizeof m_one, &m_one) == 0) m_saved.emplace(thread, before);
  }

  cpu_set_t m_one{};
  qint64 m_server = 0;
  std::vector<pid_t> m_hogs;
  std::map<pid_t, cpu_set_t> m_saved;
};

// A thread of a child process stopped, through ptrace, where it waits for
// work in its event loop, so that it holds no lock and no grab of the X
// server; the rest of its process runs on. It goes on again at the end of
// the scope, or with resume().
class StoppedThread {
 public:
  explicit StoppedThread(qint64 process) : m_process(process) {}
  ~StoppedThread() { resume(); }
  StoppedThread(const StoppedThread&) = delete;
  StoppedThread& operator=(const StoppedThread&) = delete;

  // Stops the thread named `name` (its first 15 characters, as Linux keeps
  // them) that waits in an event loop; false, with the reason, when none
  // could be stopped there within `bound`.
  bool stopInEventLoop(const QByteArray& name, std::chrono::milliseconds bound, std::string& why) {
    const QByteArray shortName = name.left(15);
    QDeadlineTimer deadline(bound);
    while (!deadline.hasExpired()) {
      for (pid_t thread : threadsOf(m_process)) {
        if (commandName(folder(thread)) != shortName || !waitsInEventLoop(thread)) continue;
        if (::ptrace(PTRACE_SEIZE, thread, nullptr, nullptr) != 0) {
          why = std::string("ptrace refused: ") + std::strerror(errno);
          return false;
        }
        m_thread = thread;
        // It may have woken between the look and the stop: look again.
        if (interrupt() && waitsInEventLoop(thread)) return true;
        resume();
      }
      testdesktop::processEventsFor(std::chrono::milliseconds(2));
    }
    why = "no thread called " + shortName.toStdString() + " waited in its event loop";
    return false;
  }

  void resume() {
    if (!m_thread) return;
    if (m_stopped || interrupt()) ::ptrace(PTRACE_DETACH, m_thread, nullptr, nullptr);
    m_thread = 0;
    m_stopped = false;
  }

 private:
  QString folder(pid_t thread) const { return QStringLiteral("/proc/%1/task/%2").arg(m_process).arg(thread); }

  bool interrupt() {
    if (::ptrace(PTRACE_INTERRUPT, m_thread, nullptr, nullptr) != 0) return false;
    int status = 0;
    m_stopped = ::waitpid(m_thread, &status, __WALL) == m_thread;
    return m_stopped;
  }

  // In poll() or ppoll() on nothing but event fds and pipes: the event loop's
  // wait. A wait for the X server's reply, or the event tap's reader, polls
  // a socket.
  bool waitsInEventLoop(pid_t thread) const {
    QFile syscall(folder(thread) + "/syscall");
    if (!syscall.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> call = syscall.readAll().trimmed().split(' ');
    bool ok = false;
    const long number = call.value(0).toLong(&ok);
    bool polls = ok && number == SYS_ppoll;
#ifdef SYS_poll
    polls = polls || (ok && number == SYS_poll);
#endif
    if (!polls || call.size() < 3) return false;
    const qint64 fds = static_cast<qint64>(call[1].toULongLong(&ok, 16));
    const qint64 count = call[2].toLongLong(nullptr, 16);
    if (!ok || count < 1 || count > 64) return false;
    QFile memory(QStringLiteral("/proc/%1/mem").arg(m_process));
    if (!memory.open(QIODevice::ReadOnly) || !memory.seek(fds)) return false;
    const QByteArray polled = memory.read(count * static_cast<qint64>(sizeof(pollfd)));
    if (polled.size() != count * static_cast<qint64>(sizeof(pollfd))) return false;
    for (qint64 i = 0; i < count; ++i) {
      pollfd entry{};
      std::memcpy(&entry, polled.constData() + i * static_cast<qint64>(sizeof entry), sizeof entry);
      char target[256] = {};
      const QByteArray link = QStringLiteral("/proc/%1/fd/%2").arg(m_process).arg(entry.fd).toLatin1();
      if (::readlink(link.constData(), target, sizeof target - 1) <= 0 || std::strncmp(target, "socket:", 7) == 0) {
        return false;
      }
    }
    return true;
  }

  qint64 m_process;
  pid_t m_thread = 0;
  bool m_stopped = false;
};

// On one core shared with two busy loops, keys tapped every 3 ms while the
// app starts; once it is live, its engine stops answering. How far behind a
// busy machine leaves the engine depends on the machine, so the test stops
// the engine's thread outright (through ptrace, where it waits for work,
// while the rest of the app runs on): every key it takes from then on waits
// for an answer that does not come. Once the typing stops, another program
// can take the keyboard within a generous bound of the half second the
// engine has to answer, and every key has arrived, in order; once the engine
// goes on, it catches up and takes its grabs again.
// ORVANE_BUSY_CORE_ROUNDS sets the number of starts (1 by default); the
// figures of each go to the test's output.
TEST_F(StartupKeys, OnOneBusyCoreAnEngineThatStopsAnsweringLetsTheKeyboardGoWithEveryKeyInOrder) {
  const int rounds = qEnvironmentVariableIsSet("ORVANE_BUSY_CORE_ROUNDS")
                         ? qEnvironmentVariableIntValue("ORVANE_BUSY_CORE_ROUNDS")
                         : 1;
  OneBusyCore core(2);
  ASSERT_TRUE(core.ready()) << "could not share one CPU with busy loops";
  if (!core.serverPinned()) std::cout << "the X server was not found: it runs on any CPU\n";
  ASSERT_TRUE(target.start(home.path()));
  int held = 0;
  for (int round = 0; round < rounds && !HasFatalFailure(); ++round) {
    SCOPED_TRACE(round);
    Tapper tapper(std::chrono::milliseconds(3));
    ASSERT_NO_FATAL_FAILURE(startAppWhileTapping(tapper, 120s));
    // The engine stops answering: its thread waits for work it never gets.
    StoppedThread stalled(app.processId());
    std::string why;
    ASSERT_TRUE(stalled.stopInEventLoop("name.tirl.Orvane.KeyEventEngine", 60s, why)) << why;
    // A hundred and fifty taps into it, counted rather than timed.
    const int atStop = tapper.count();
    EXPECT_TRUE(waitFor([&] { return tapper.count() > atStop + 150; }, 120s)) << "the tapper was held back";
    const QString typed = tapper.stop();
    QElapsedTimer sinceTyping;
    sinceTyping.start();

    const bool free = waitFor([] { return keyboardIsFree(); }, 10s);
    const qint64 freeAfter = sinceTyping.elapsed();
    EXPECT_TRUE(free) << "another program could not take the keyboard for " << freeAfter << " ms after the typing stopped";
    // The target takes its time on the busy core.
    EXPECT_TRUE(waitFor([&] { return target.text().size() >= typed.size(); }, 120s));
    const qint64 lastKeyAfter = sinceTyping.elapsed();
    xdotool({"key", "period"});
    EXPECT_TRUE(waitFor([&] { return target.text().endsWith('.'); }, 60s));
    EXPECT_EQ(target.text(), typed + '.');
    // The engine catches up, hears of the let-go and grabs its leader again.
    stalled.resume();
    if (round + 1 == rounds) core.stop();
    EXPECT_TRUE(waitForEngine(120s)) << "the grabs did not come back";
    std::cout << "start " << round << ": " << typed.size() << " keys; keyboard free " << freeAfter
              << " ms and the last key there " << lastKeyAfter << " ms after the typing stopped\n";
    if (!free) ++held;

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_TRUE(waitFor([] { return keyboardIsFree(); }));
  }
  std::cout << "the keyboard held over 10 s after the typing in " << held << " of " << rounds << " starts\n";
}

}  // namespace
