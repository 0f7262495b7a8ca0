// The instance lock as starts meet it (one starting at the same moment, one
// that ended), URLs handed over whole or not at all, and a running instance
// that stays where later starts look when its runtime folder moves.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/ChangeSignal.h"
#include "common/InstanceRegistry.h"
#include "common/LocalDatagram.h"
#include "common/Paths.h"
#include "support/BuildPaths.h"
#include "support/EventWait.h"
#include "support/SavedRuntimePlaces.h"

namespace {

using common::InstanceRegistry;

bool waitFor(const std::function<bool()>& done) { return testsupport::handleEventsUntil(done); }

QString lockOf(const QString& id) { return common::paths::runtimeDirectory() + QLatin1Char('/') + id + ".lock"; }

// A file descriptor closed when it goes.
struct OpenFile {
  int fd;
  explicit OpenFile(int f) : fd(f) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// What a start finds at the lock file, and what it makes of it: another live
// process holding it (one starting, before it wrote its process id) means
// Orvane runs and the start hands over; a file no one holds is taken,
// whatever it says of a program that ended.
TEST(InstanceLock, ALockIsTakenUnlessALiveProcessHoldsIt) {
  const QString id = QStringLiteral("name.tirl.Orvane.test-taken.%1").arg(QCoreApplication::applicationPid());
  const QString lock = lockOf(id);
  // The process id of a program that has ended.
  QProcess ended;
  ended.start("true", {});
  ASSERT_TRUE(ended.waitForFinished());
  const qint64 endedPid = ended.processId() > 0 ? ended.processId() : 999999;
  struct Case {
    const char* name;
    QByteArray text;  // the file's text
    bool held;        // another open file description holds its flock
    bool taken;
  };
  const Case cases[] = {
      {"held, its holder has not written its process id yet", "", true, false},
      {"held, naming its holder", QByteArray::number(::getppid()) + "\norvane\n", true, false},
      {"empty, held by no one (its maker ended before writing)", "", false, true},
      {"naming a program that ended", QByteArray::number(endedPid) + "\norvane\nhost\n", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      QFile file(lock);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(c.text);
    }
    const OpenFile holder(::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(holder.fd, 0);
    if (c.held) ASSERT_EQ(::flock(holder.fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(InstanceRegistry::isRunning(id), c.held);
    InstanceRegistry registry(id);
    EXPECT_EQ(registry.markRunning(), c.taken);
    EXPECT_EQ(registry.markProblem(), QString()) << "a false reason not to start";
    if (c.taken) {
      QFile file(lock);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_TRUE(file.readLine().startsWith(QByteArray::number(QCoreApplication::applicationPid())))
          << "the lock does not name its holder";
    }
  }
  EXPECT_FALSE(QFileInfo::exists(lock)) << "the last holder left its lock file";
}

// A URL is handed over whole or not at all: one longer than the running
// instance reads is refused by the start, and one sent anyway is refused
// whole by the running instance, never acted on cut.
TEST(InstanceLock, AURLIsHandedOverWholeOrNotAtAll) {
  const QString id = QStringLiteral("name.tirl.Orvane.test-long.%1").arg(QCoreApplication::applicationPid());
  InstanceRegistry registry(id);
  ASSERT_TRUE(registry.markRunning());
  QStringList received;
  registry.setHandOverHandler([&](const QString& url) { received << url; });
  const QString prefix = QStringLiteral("orvane://switch-input-method/de");
  const auto padded = [&](qsizetype bytes) { return prefix + QString(bytes - prefix.size(), QLatin1Char('x')); };
  struct Case {
    qsizetype bytes;
    InstanceRegistry::HandOver outcome;
  };
  const Case cases[] = {
      {InstanceRegistry::kLongestHandedOverURL, InstanceRegistry::HandOver::handedOver},
      {InstanceRegistry::kLongestHandedOverURL + 1, InstanceRegistry::HandOver::tooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    received.clear();
    EXPECT_EQ(InstanceRegistry::handOver(id, padded(c.bytes)), c.outcome);
    // A datagram sent past the start's check, as an older start would.
    ASSERT_EQ(common::sendDatagram(common::paths::runtimeDirectory() + "/" + id + ".sock", padded(c.bytes).toUtf8()),
              common::SendOutcome::Sent);
    ASSERT_EQ(InstanceRegistry::handOver(id, QStringLiteral("orvane://end")), InstanceRegistry::HandOver::handedOver);
    ASSERT_TRUE(waitFor([&] { return received.endsWith(QStringLiteral("orvane://end")); }));
    const QStringList whole = c.outcome == InstanceRegistry::HandOver::handedOver
                                  ? QStringList{padded(c.bytes), padded(c.bytes), QStringLiteral("orvane://end")}
                                  : QStringList{QStringLiteral("orvane://end")};
    EXPECT_EQ(received.size(), whole.size());
    EXPECT_TRUE(received == whole) << "a URL arrived cut";
  }
}

// The runtime folder of the running instance is moved away, replaced or
// another one becomes the user's: the instance takes its lock and makes its
// sockets where a start and the tool look now, so every later start hands
// over to it and none runs beside it, and the tool's change signal reaches it.
TEST(InstanceLock, TheRunningInstanceFollowsItsRuntimeFolder) {
  const testsupport::SavedRuntimePlaces saved;
  const QString id = QStringLiteral("name.tirl.Orvane.test-moved");
  const QString signal = QStringLiteral("name.tirl.Orvane.test-moved.signal");
  const QString stem = QStringLiteral("orvane-%1").arg(::getuid());
  struct Case {
    const char* name;
    bool withRuntimeDir;
    // Readies the places before the instance starts.
    std::function<void(const QString& runtime, const QString& temp)> before;
    // Moves the folder while it runs.
    std::function<bool(const QString& runtime, const QString& temp)> move;
  };
  const auto squat = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
  };
  const Case cases[] = {
      {"the runtime folder moved away", true, {},
       [&](const QString& runtime, const QString&) { return QDir(runtime).rename("orvane", "orvane.moved"); }},
      {"the runtime folder exchanged with a file", true, {},
       [&](const QString& runtime, const QString&) {
         const QString file = runtime + "/elsewhere";
         return squat(file) && ::renameat2(AT_FDCWD, QFile::encodeName(file).constData(), AT_FDCWD,
                                           QFile::encodeName(runtime + "/orvane").constData(), RENAME_EXCHANGE) == 0;
       }},
      {"the runtime folder replaced by a link", true, {},
       [&](const QString& runtime, const QString& temp) {
         const QString link = runtime + "/elsewhere";
         return QFile::link(temp, link) && ::renameat2(AT_FDCWD, QFile::encodeName(link).constData(), AT_FDCWD,
                                                      QFile::encodeName(runtime + "/orvane").constData(),
                                                      RENAME_EXCHANGE) == 0;
       }},
      {"the temporary folder's name freed by another", false,
       [&](const QString&, const QString& temp) { ASSERT_TRUE(squat(temp + "/" + stem)); },
       [&](const QString&, const QString& temp) { return QFile::remove(temp + "/" + stem); }},
      {"the private temporary folder renamed away", false,
       [&](const QString&, const QString& temp) { ASSERT_TRUE(squat(temp + "/" + stem)); },
       [&](const QString&, const QString& temp) {
         const QStringList made = QDir(temp).entryList({stem + ".*"}, QDir::Dirs | QDir::NoDotAndDotDot);
         return made.size() == 1 && QDir(temp).rename(made.first(), "elsewhere");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    saved.putBack();  // this case's folders are made in the test's own temporary folder
    QTemporaryDir runtime, temp;
    ASSERT_TRUE(runtime.isValid() && temp.isValid());
    if (c.withRuntimeDir) {
      qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    } else {
      qunsetenv("XDG_RUNTIME_DIR");
    }
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    if (c.before) ASSERT_NO_FATAL_FAILURE(c.before(runtime.path(), temp.path()));
    // The running instance is another process, as the app is to a start.
    QProcess instance;
    instance.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    instance.start(testsupport::builtProgram("signal_listener"), {signal, "--mark", id});
    ASSERT_TRUE(instance.waitForStarted());
    // Reads the instance's lines until `line` comes.
    const auto printed = [&](const QByteArray& line) {
      for (int attempt = 0; attempt < 200; ++attempt) {
        while (instance.canReadLine()) {
          if (instance.readLine().trimmed() == line) return true;
        }
        QCoreApplication::processEvents();
        if (!instance.waitForReadyRead(100) && instance.state() != QProcess::Running) return false;
      }
      return false;
    };
    ASSERT_TRUE(printed("ready"));
    ASSERT_TRUE(InstanceRegistry::isRunning(id));
    ASSERT_TRUE(c.move(runtime.path(), temp.path()));
    EXPECT_TRUE(waitFor([&] { return InstanceRegistry::isRunning(id); }))
        << "the instance was not found where a start looks now, " << common::paths::runtimeDirectory().toStdString();
    InstanceRegistry second(id);
    EXPECT_FALSE(second.markRunning()) << "a second instance could run beside the first";
    EXPECT_EQ(second.markProblem(), QString());
    EXPECT_EQ(InstanceRegistry::handOver(id, "orvane://moved"), InstanceRegistry::HandOver::handedOver);
    EXPECT_TRUE(printed("url orvane://moved")) << "the hand-over did not reach the instance";
    EXPECT_TRUE(waitFor([&] { return common::ChangeSignal::post(signal) == 1; })) << "the change signal reached no one";
    EXPECT_TRUE(printed("signal")) << "the change signal did not reach the instance";
    instance.closeWriteChannel();
    ASSERT_TRUE(instance.waitForFinished(20000));
    // Nothing left that refuses the next start.
    InstanceRegistry next(id);
    EXPECT_TRUE(next.markRunning()) << next.markProblem().toStdString();
  }
}

}  // namespace
