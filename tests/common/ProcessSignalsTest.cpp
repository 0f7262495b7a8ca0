/*
 * Tests change signals between processes and the mark that tells whether an instance of a program
 * is running. Many tests start the signal_listener program as a Child, which reports on standard
 * output with lines such as "ready", "signal" and "url", and readLineStartingWith() waits for
 * them. A test must see "ready" before it posts or hands over, or the child may not be listening
 * yet. Where the listener or registry lives in the test process itself, its handlers and repairs
 * need the event loop to run, so those tests handle events while they wait.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "common/ChangeSignal.h"
#include "common/InstanceRegistry.h"
#include "common/Paths.h"
#include "support/BuildPaths.h"
#include "support/EventWait.h"
#include "support/SavedRuntimePlaces.h"

namespace {

const QString kListener = testsupport::builtProgram("signal_listener");
constexpr auto kHandedOver = common::InstanceRegistry::HandOver::handedOver;

// Reads lines from the child until one equals or starts with `prefix`.
QString readLineStartingWith(QProcess& process, const QString& prefix) {
  // Waits at most 200 times 100 ms, about 20 seconds. Lines that do not match are dropped, so
  // callers must ask for lines in the order the child prints them.
  for (int attempt = 0; attempt < 200; ++attempt) {
    while (process.canReadLine()) {
      const QString line = QString::fromUtf8(process.readLine()).trimmed();
      if (line.startsWith(prefix)) return line;
    }
    // A wait that times out is no reason to stop while the child runs. Once it has ended and
    // brings no more data, no line can follow, and the null string returned makes the caller's
    // comparison fail.
    if (!process.waitForReadyRead(100) && process.state() != QProcess::Running) break;
  }
  return {};
}

// Owns one run of the listener program. A failed ASSERT leaves the test early, so the destructor
// kills a child that still runs and waits for it to end, rather than leave it behind for later
// tests. A failed start is not reported here but shows as a missing "ready" line.
struct Child {
  QProcess process;
  explicit Child(const QStringList& args) {
    process.start(kListener, args);
    process.waitForStarted();
  }
  ~Child() {
    if (process.state() == QProcess::Running) {
      process.kill();
      process.waitForFinished();
    }
  }
};

}  // namespace

TEST(ChangeSignal, EveryPostReachesAnotherProcessExactlyOnce) {
  // The process id keeps test runs at the same time from reaching each other's listeners.
  const QString name = QStringLiteral("name.tirl.Orvane.test.%1").arg(QCoreApplication::applicationPid());
  Child listener({name});
  ASSERT_EQ(readLineStartingWith(listener.process, "ready"), "ready");
  for (int i = 0; i < 3; ++i) {
    // post() returns the number of listeners it reached. Reading the child's line before the next
    // post ties each signal to its own post.
    EXPECT_EQ(common::ChangeSignal::post(name), 1);
    EXPECT_EQ(readLineStartingWith(listener.process, "signal"), "signal");
  }
  // The end of its standard input makes the child print its total and finish. A total of 3 shows
  // that no post was delivered twice.
  listener.process.closeWriteChannel();
  EXPECT_EQ(readLineStartingWith(listener.process, "total"), "total 3");
}

TEST(ChangeSignal, PostingWithoutListenerSucceedsAndDeadSocketsAreRemoved) {
  const QString name = QStringLiteral("name.tirl.Orvane.test.dead.%1").arg(QCoreApplication::applicationPid());
  EXPECT_EQ(common::ChangeSignal::post(name), 0);
  {
    Child listener({name});
    ASSERT_EQ(readLineStartingWith(listener.process, "ready"), "ready");
    listener.process.kill();  // no chance to remove its socket
    listener.process.waitForFinished();
  }
  // The killed child leaves its socket file in the folder. The next post finds nobody behind it,
  // returns 0 and removes the file, so the count goes from 1 to 0. QDir::System is needed because
  // QDir does not list sockets under Files alone.
  const QDir dir(common::ChangeSignal::directoryFor(name));
  EXPECT_EQ(dir.entryList(QDir::System | QDir::Files).size(), 1);
  EXPECT_EQ(common::ChangeSignal::post(name), 0);
  EXPECT_EQ(dir.entryList(QDir::System | QDir::Files).size(), 0);
}

TEST(ChangeSignal, ListenerInThisProcessIsCalledOnTheEventLoop) {
  const QString name = QStringLiteral("name.tirl.Orvane.test.local");
  int calls = 0;
  // The listener lives as long as the returned registration: after the reset() below, a post
  // reaches nobody.
  auto registration = common::ChangeSignal::registerListener(name, [&] { ++calls; });
  ASSERT_TRUE(registration && registration->isActive());
  EXPECT_EQ(common::ChangeSignal::post(name), 1);
  // The handler runs from the event loop, so events are handled until it has been called, for at
  // most 100 waits of 50 ms.
  for (int i = 0; i < 100 && calls == 0; ++i) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(calls, 1);
  registration.reset();
  EXPECT_EQ(common::ChangeSignal::post(name), 0);
}

// A cleaner of old files removes a listener's socket, or the folder that
// holds it: posts reach the listener again.
TEST(ChangeSignal, AListenerWhoseSocketOrFolderIsRemovedIsReachedAgain) {
  const QString name = QStringLiteral("name.tirl.Orvane.test.removed.%1").arg(QCoreApplication::applicationPid());
  int calls = 0;
  auto registration = common::ChangeSignal::registerListener(name, [&] { ++calls; });
  ASSERT_TRUE(registration && registration->isActive());
  const QString folder = common::ChangeSignal::directoryFor(name);
  // Lists the folder anew on each call, because the socket disappears and returns during the test.
  const auto sockets = [&] { return QDir(folder).entryList({QStringLiteral("*.sock")}, QDir::System | QDir::Files); };
  ASSERT_EQ(sockets().size(), 1);
  const auto waitFor = [](const std::function<bool()>& done) { return testsupport::handleEventsUntil(done); };
  // Each removal takes away more than the one before: the socket, the folder of this signal, then
  // the parent folder. The listener has to make again whatever is missing on the way to its
  // socket.
  const std::pair<const char*, std::function<bool()>> removals[] = {
      {"the socket", [&] { return QFile::remove(folder + QLatin1Char('/') + sockets().value(0)); }},
      {"its folder", [&] { return QDir(folder).removeRecursively(); }},
      {"the signals folder", [&] { return QDir(QFileInfo(folder).path()).removeRecursively(); }},
  };
  for (const auto& [what, remove] : removals) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(remove());
    // The listener lives in this process, so it can only restore its socket while events are
    // handled here.
    ASSERT_TRUE(waitFor([&] { return sockets().size() == 1; })) << "the socket was not made again";
    // Starts each round from zero, so that one post must give exactly one call.
    calls = 0;
    EXPECT_EQ(common::ChangeSignal::post(name), 1);
    EXPECT_TRUE(waitFor([&] { return calls == 1; }));
  }
  // Made again private to the user, as the runtime folder must stay.
  EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup),
            QFileDevice::Permissions());
  registration.reset();
  EXPECT_TRUE(sockets().isEmpty()) << "the listener left its socket behind";
}

TEST(InstanceRegistry, AnotherProcessIsSeenRunningAndReceivesHandedOverUrls) {
  const QString id = QStringLiteral("name.tirl.Orvane.test-instance");
  EXPECT_FALSE(common::InstanceRegistry::isRunning(id));
  {
    // The first argument is the signal name the program expects. This test posts no signal and
    // only needs the mark.
    Child app({QStringLiteral("unused-signal"), QStringLiteral("--mark"), id});
    ASSERT_EQ(readLineStartingWith(app.process, "ready"), "ready");
    EXPECT_TRUE(common::InstanceRegistry::isRunning(id));
    // A second registry for the same id may be created at any time; only markRunning() tries to
    // take the mark, and it fails while the child holds it.
    common::InstanceRegistry second(id);
    EXPECT_FALSE(second.markRunning());
    EXPECT_TRUE(second.markProblem().isEmpty()) << "another instance holds the mark: no problem to tell";
    EXPECT_EQ(common::InstanceRegistry::handOver(id, "orvane://open-settings?x=1"), kHandedOver);
    EXPECT_EQ(readLineStartingWith(app.process, "url"), "url orvane://open-settings?x=1");
    // Killing gives the child no chance to remove its lock file.
    app.process.kill();
    app.process.waitForFinished();
  }
  // A killed owner leaves a stale lock: it neither counts as running nor blocks a new mark.
  EXPECT_FALSE(common::InstanceRegistry::isRunning(id));
  common::InstanceRegistry next(id);
  EXPECT_TRUE(next.markRunning());
  // The id is marked as running again, but this registry has set no hand-over handler, so the
  // result is notAnswered instead of handedOver.
  EXPECT_EQ(common::InstanceRegistry::handOver(id, "orvane://x"), common::InstanceRegistry::HandOver::notAnswered);
}

// A mark that cannot be taken while no other instance runs is no second
// start: the problem names the lock file and what is wrong with it.
TEST(InstanceRegistry, AMarkThatCannotBeTakenSaysWhy) {
  const QString id = QStringLiteral("name.tirl.Orvane.test-blocked.%1").arg(QCoreApplication::applicationPid());
  // Must match the path the registry uses for its lock, or the obstacles below would block
  // nothing.
  const QString lock = common::paths::runtimeDirectory() + QStringLiteral("/") + id + QStringLiteral(".lock");
  // make() puts an obstacle at the lock path, and problem is a part of the message that
  // markProblem() must then give.
  struct Case {
    const char* name;
    std::function<bool()> make;
    QString problem;
  };
  const Case cases[] = {
      {"a folder", [&] { return QDir().mkpath(lock); }, QStringLiteral("is not a file")},
      {"not a lock file",
       [&] {
         QFile file(lock);
         return file.open(QIODevice::WriteOnly) && file.write("not a lock file\n") > 0;
       },
       QStringLiteral("names no running program")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.make());
    common::InstanceRegistry registry(id);
    EXPECT_FALSE(registry.markRunning());
    EXPECT_TRUE(registry.markProblem().contains(c.problem)) << registry.markProblem().toStdString();
    // The message shows the path in its abbreviated form, so the full path would not be found in
    // it when it lies in the home folder.
    EXPECT_TRUE(registry.markProblem().contains(common::paths::abbreviateWithTilde(lock)))
        << registry.markProblem().toStdString();
    // One call clears a folder and the other a plain file. Whichever obstacle was made, the next
    // case starts with a free path.
    QDir(lock).removeRecursively();
    QFile::remove(lock);
  }
}

// A cleaner of old files removes the running instance's socket: it is made
// again, and a start without a URL arrives as an empty one.
TEST(InstanceRegistry, TheRunningInstanceMakesItsRemovedSocketAgain) {
  const QString id = QStringLiteral("name.tirl.Orvane.test-socket.%1").arg(QCoreApplication::applicationPid());
  const QString socket = common::paths::runtimeDirectory() + QStringLiteral("/") + id + QStringLiteral(".sock");
  common::InstanceRegistry registry(id);
  ASSERT_TRUE(registry.markRunning());
  QStringList received;
  registry.setHandOverHandler([&](const QString& url) { received << url; });
  ASSERT_TRUE(QFileInfo::exists(socket));
  const auto waitFor = [](const std::function<bool()>& done) { return testsupport::handleEventsUntil(done); };
  // The second round shows that the socket made again is watched too, not just the first one.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(QFile::remove(socket));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socket); })) << "the socket was not made again";
    received.clear();
    // handOver() returning handedOver does not mean the handler has run in this process: the URLs
    // are only expected in received after events have been handled.
    ASSERT_EQ(common::InstanceRegistry::handOver(id, QStringLiteral("orvane://available-keys")), kHandedOver);
    ASSERT_EQ(common::InstanceRegistry::handOver(id, QString()), kHandedOver);
    EXPECT_TRUE(waitFor([&] { return received.size() == 2; }));
    // Order matters here, and the start without a URL must still give an entry. Null and empty
    // strings compare equal in Qt, so either form passes.
    EXPECT_EQ(received, (QStringList{QStringLiteral("orvane://available-keys"), QString()}));
  }
}

// A cleaner of old files removes the running instance's lock file: it is
// taken again, so a later start hands over instead of running beside it.
TEST(InstanceRegistry, TheRunningInstanceTakesItsRemovedLockAgain) {
  const QString id = QStringLiteral("name.tirl.Orvane.test-lock.%1").arg(QCoreApplication::applicationPid());
  const QString lock = common::paths::runtimeDirectory() + QStringLiteral("/") + id + QStringLiteral(".lock");
  const auto waitFor = [](const std::function<bool()>& done) { return testsupport::handleEventsUntil(done); };
  {
    // The inner scope ends the registry's life before the last checks, which expect its destructor
    // to remove the lock file and free the mark.
    common::InstanceRegistry registry(id);
    ASSERT_TRUE(registry.markRunning());
    QStringList received;
    registry.setHandOverHandler([&](const QString& url) { received << url; });
    const QString runtime = QFileInfo(lock).path();
    // The lock file is removed twice to show that the lock taken again is watched as well.
    // Removing the whole runtime folder also takes the socket, so the hand-over below needs both
    // back.
    const std::pair<const char*, std::function<bool()>> removals[] = {
        {"the lock file", [&] { return QFile::remove(lock); }},
        {"the lock file again", [&] { return QFile::remove(lock); }},
        {"the whole runtime folder", [&] { return QDir(runtime).removeRecursively(); }},
    };
    for (const auto& [what, remove] : removals) {
      SCOPED_TRACE(what);
      ASSERT_TRUE(remove());
      ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(lock); })) << "the lock was not taken again";
      // Runs in the same process as the first registry and must still be refused, so the mark
      // belongs to one registry object and not to the process.
      common::InstanceRegistry second(id);
      EXPECT_FALSE(second.markRunning()) << "a second instance could mark itself running";
      received.clear();
      EXPECT_EQ(common::InstanceRegistry::handOver(id, QStringLiteral("orvane://available-keys")), kHandedOver);
      EXPECT_TRUE(waitFor([&] { return !received.isEmpty(); }));
    }
    // The folder was just made again by the running instance, so its permissions come from that
    // code and not from the session's set-up.
    EXPECT_EQ(QFileInfo(runtime).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions())
        << "the runtime folder was made again open to others";
  }
  EXPECT_FALSE(QFileInfo::exists(lock)) << "the lock file was left behind";
  common::InstanceRegistry next(id);
  EXPECT_TRUE(next.markRunning());
}

// The runtime folder's path leaves less and less of the 107 bytes a socket
// address holds: the tool's signal and a start's hand-over reach the running
// instance (another process) while the names fit, shorter ones where the
// usual do not; past that the folder is refused, which the instance says on
// standard error, and one in the temporary folder is used, or none when that
// is too long as well.
TEST(ChangeSignal, ARuntimeFolderOfAnyLengthKeepsTheProcessesTalkingOrIsRefused) {
  // Keeps the places in force before the test, so that putBack() can undo the environment changes
  // of a case.
  const testsupport::SavedRuntimePlaces saved;
  const QString name = QStringLiteral("name.tirl.Orvane.test.length");
  const QString id = QString::fromLatin1(common::paths::kBundleIdentifier);
  // The longest runtime folder path that is still accepted: the bytes of a socket address less the
  // room kept for the socket names inside the folder. A path of kLongest bytes must work with the
  // short names, and one byte more must be refused.
  constexpr int kLongest = 107 - common::paths::kRuntimeSocketRoom;
  struct Case {
    const char* name;
    int runtimeBytes;     // of $XDG_RUNTIME_DIR/orvane
    bool longTemp;        // the temporary folder's too
    const char* signals;  // the signal folder used; null: the runtime folder is refused
  };
  const Case cases[] = {
      {"the usual names fit", 60, false, "signals"},
      {"only the short signal names fit", kLongest, false, "s"},
      {"no name fits: the temporary folder is used", kLongest + 1, false, nullptr},
      {"no name fits in either: no runtime folder", kLongest + 1, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, QTemporaryDir would follow the TMPDIR of the case before, whose folder is
    // already deleted.
    saved.putBack();  // this case's folders are made in the test's own temporary folder
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // Pads the path so that base, "/", fill and "/orvane" make exactly runtimeBytes. With a base
    // path of 20 bytes and a target of 60, fill gets 60 - 20 - 1 - 7 = 32 letters. The count is in
    // characters, which equals bytes for an ASCII path.
    const QString fill(c.runtimeBytes - base.path().size() - int(sizeof("/") - 1 + sizeof("/orvane") - 1), 'r');
    const QString runtime = base.path() + "/" + fill;
    ASSERT_TRUE(QDir().mkpath(runtime));
    // The long folder name alone has kLongest bytes, so with the base path in front of it the
    // temporary folder is over the limit too.
    const QString temp = base.path() + (c.longTemp ? "/" + QString(kLongest, 't') : QStringLiteral("/t"));
    ASSERT_TRUE(QDir().mkpath(temp));
    // Both variables must be set before the child starts, as it inherits them. The calls in this
    // process read the same places, which is how both sides arrive at the same folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("TMPDIR", QFile::encodeName(temp));
    // Only the beginning of the message, up to the reason, hence the open parenthesis. It has to
    // match both when the temporary folder is used instead and when no folder is.
    const QString refused = "does not use the folder " + runtime + "/orvane (its path of " +
                            QString::number(c.runtimeBytes) + " bytes is too long";
    Child instance({name, QStringLiteral("--mark"), id});
    // With no usable folder the child has to exit with an error and say so. There is no instance
    // to talk to, so the rest is skipped.
    if (c.longTemp) {
      ASSERT_TRUE(instance.process.waitForFinished(30000));
      EXPECT_NE(instance.process.exitCode(), 0);
      const QString said = QString::fromLocal8Bit(instance.process.readAllStandardError());
      EXPECT_TRUE(said.contains(refused) && said.contains("it uses no folder instead")) << said.toStdString();
      continue;
    }
    ASSERT_EQ(readLineStartingWith(instance.process, "ready"), "ready");
    const QString folder = common::paths::runtimeDirectory();
    // The folder lies in the temporary one exactly when the runtime folder was refused.
    EXPECT_EQ(folder.startsWith(temp + "/"), !c.signals) << folder.toStdString();
    // The temporary folder's path is short, so after a refusal the usual folder name "signals" is
    // expected there.
    const QString signalFolder = folder + "/" + (c.signals ? c.signals : "signals");
    QDirIterator sockets(signalFolder, {"*.sock"}, QDir::System | QDir::Files, QDirIterator::Subdirectories);
    EXPECT_TRUE(sockets.hasNext()) << "no signal socket in " << signalFolder.toStdString();
    EXPECT_EQ(common::ChangeSignal::post(name), 1);
    EXPECT_EQ(readLineStartingWith(instance.process, "signal"), "signal");
    EXPECT_EQ(common::InstanceRegistry::handOver(id, "orvane://long"), kHandedOver);
    EXPECT_EQ(readLineStartingWith(instance.process, "url"), "url orvane://long");
    // Ends the child in an orderly way, so that its standard error is complete before it is read.
    instance.process.closeWriteChannel();
    ASSERT_TRUE(instance.process.waitForFinished(30000));
    const QString said = QString::fromLocal8Bit(instance.process.readAllStandardError());
    // The refusal must be reported when it happens, and must not appear when the folder was
    // accepted.
    EXPECT_EQ(said.contains(refused), !c.signals) << said.toStdString();
  }
}
