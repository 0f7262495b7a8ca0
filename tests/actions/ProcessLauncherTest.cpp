// Real child processes: the standard-error alert, the time-out, a flood of
// standard output, and processes that cannot start. The time-out runs on the
// manual clock, so no test waits for it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <mutex>
#include <unistd.h>

#include <QDir>

#include "actions/ProcessLauncher.h"

using namespace actions;

namespace {

// The state letter of a process in /proc, or 0 when there is none.
char processState(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close < 0 || close + 2 >= text.size() ? 0 : text.at(close + 2);
}

// Zombie children of this test program: processes ended but never reaped.
int zombieChildren() {
  int count = 0;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) continue;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() > 1 && fields[0] == "Z" && fields[1].toLongLong() == ::getpid()) ++count;
  }
  return count;
}

// Waits for a real process to reach a state, with a generous bound.
template <typename Predicate>
bool eventually(Predicate done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 20000) return false;
    QThread::msleep(10);
  }
  return true;
}

qint64 readPid(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return file.readAll().trimmed().toLongLong();
}

class ProcessLauncherTest : public ::testing::Test {
 protected:
  ProcessLauncher::Dependencies dependencies() {
    ProcessLauncher::Dependencies deps;
    deps.showAlert = [this](const QString& message) {
      std::lock_guard lock(mutex);
      alerts << message;
    };
    deps.scheduler = clock;
    deps.actionFailed = [this](Action::Kind::Case kind) {
      std::lock_guard lock(mutex);
      failed << Action::Kind::caseName(kind);
    };
    deps.maximumShownErrorBytes = 4096;
    return deps;
  }
  QStringList shownAlerts() {
    std::lock_guard lock(mutex);
    return alerts;
  }

  std::mutex mutex;
  QStringList alerts;
  QStringList failed;
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>();
  ProcessLauncher launcher{dependencies()};
};

TEST_F(ProcessLauncherTest, StandardErrorIsShownWhateverTheExitStatus) {
  ASSERT_TRUE(launcher.performExecuteFile("/bin/sh", {"-c", "echo out; echo warning >&2; exit 0"}));
  launcher.waitUntilIdle();
  EXPECT_EQ(shownAlerts(), QStringList{"File execution error:\nwarning\n\n\n/bin/sh\nwith the arguments:\n"
                                       "[\"-c\", \"echo out; echo warning >&2; exit 0\"]"});
  clock->advance(10);  // it ended long ago: no time-out
  EXPECT_EQ(shownAlerts().size(), 1);
}

TEST_F(ProcessLauncherTest, ArgumentsReachTheProgramAsTheyAre) {
  ASSERT_TRUE(launcher.performExecuteFile("/bin/sh", {"-c", "printf '%s|%s' \"$0\" \"$1\" >&2", "a b; echo no", "$HOME"}));
  launcher.waitUntilIdle();
  ASSERT_EQ(shownAlerts().size(), 1);
  EXPECT_TRUE(shownAlerts()[0].startsWith("File execution error:\na b; echo no|$HOME\n\n")) << shownAlerts()[0].toStdString();
}

TEST_F(ProcessLauncherTest, ShellCommandsRunInTheLoginShell) {
  ASSERT_TRUE(launcher.performRunShellCommand("echo \"$0 ran\" >&2"));
  launcher.waitUntilIdle();
  ASSERT_EQ(shownAlerts().size(), 1);
  const QString shell = ProcessLauncher::loginShell();
  EXPECT_TRUE(shownAlerts()[0].startsWith("File execution error:\n" + shell + " ran\n"));
  EXPECT_TRUE(shownAlerts()[0].contains("\n\n" + shell + "\nwith the arguments:\n[\"-lc\", \"echo \"$0 ran\" >&2\"]"))
      << shownAlerts()[0].toStdString();
}

TEST_F(ProcessLauncherTest, AFloodOfStandardOutputFinishesAtOnceWithoutAlert) {
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(launcher.performExecuteFile("/bin/sh", {"-c", "head -c 1048576 /dev/zero"}));
  launcher.waitUntilIdle();
  EXPECT_LT(timer.elapsed(), 5000);
  clock->advance(10);
  EXPECT_TRUE(shownAlerts().isEmpty());
}

TEST_F(ProcessLauncherTest, TheTimeOutTerminatesAProcessStillRunning) {
  ASSERT_TRUE(launcher.performRunShellCommand("sleep 20"));
  clock->advance(9.9);
  EXPECT_TRUE(shownAlerts().isEmpty());
  QElapsedTimer timer;
  timer.start();
  clock->advance(0.1);
  launcher.waitUntilIdle();  // returns once SIGTERM has ended it
  EXPECT_LT(timer.elapsed(), 10000);
  EXPECT_EQ(shownAlerts(), QStringList{"Action execution timeout: " + ProcessLauncher::loginShell()});
}

TEST_F(ProcessLauncherTest, LongOrUnreadableErrorOutput) {
  ASSERT_TRUE(launcher.performExecuteFile("/bin/sh", {"-c", "head -c 1048576 /dev/zero | tr '\\0' 'e' >&2"}));
  ASSERT_TRUE(launcher.performExecuteFile("/bin/sh", {"-c", "printf '\\377\\376' >&2"}));
  launcher.waitUntilIdle();
  const QStringList shown = shownAlerts();
  ASSERT_EQ(shown.size(), 2);
  const QString& longOne = shown[0].contains("eeee") ? shown[0] : shown[1];
  const QString& unreadable = shown[0].contains("eeee") ? shown[1] : shown[0];
  EXPECT_LT(longOne.size(), 4096 + 300);
  EXPECT_TRUE(longOne.contains("\n(The output was cut after 4 KB.)\n")) << longOne.right(200).toStdString();
  EXPECT_TRUE(unreadable.startsWith("File execution error:\nfailed to read the standard error\n\n/bin/sh"));
}

TEST_F(ProcessLauncherTest, AProgramThatCannotStartIsAFailedAction) {
  EXPECT_FALSE(launcher.performExecuteFile("/nonexistent/tool", {}));
  EXPECT_FALSE(launcher.launchExecutableFile("/etc/hostname", {}, Action::Kind::Case::runShellCommand));
  launcher.waitUntilIdle();
  EXPECT_EQ(failed, (QStringList{"executeFile", "runShellCommand"}));
  EXPECT_TRUE(shownAlerts().isEmpty());
  EXPECT_EQ(clock->pendingCount(), 0u);
}

// A program the command leaves in the background keeps the error pipe open:
// a sleeper for a long time, a writer for ever. Neither holds the launcher,
// both keep running, and the shell is reaped at once.
TEST_F(ProcessLauncherTest, ABackgroundProgramNeitherDelaysTheAlertNorCountsAsRunning) {
  for (const QString& background : {QStringLiteral("sleep 600"), QStringLiteral("(while :; do echo endless >&2; done)")}) {
    SCOPED_TRACE(background.toStdString());
    alerts.clear();
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("background.pid");
    ASSERT_TRUE(launcher.performRunShellCommand(
        QStringLiteral("echo early >&2; %1 & echo $! > '%2'").arg(background, pidFile)));
    QElapsedTimer timer;
    timer.start();
    launcher.waitUntilIdle();
    EXPECT_LT(timer.elapsed(), 5000);
    const qint64 started = readPid(pidFile);
    ASSERT_GT(started, 0);
    const char state = processState(started);
    EXPECT_TRUE(state != 0 && state != 'Z') << "the background program was ended with its shell";
    EXPECT_EQ(zombieChildren(), 0);
    clock->advance(60);
    ASSERT_EQ(shownAlerts().size(), 1);
    EXPECT_TRUE(shownAlerts()[0].startsWith("File execution error:\nearly\n")) << shownAlerts()[0].toStdString();
    ::kill(static_cast<pid_t>(started), SIGKILL);
  }
}

TEST_F(ProcessLauncherTest, ABackgroundProgramMayWriteToStandardErrorLongAfterItsShellEnded) {
  QTemporaryDir dir;
  const QString done = dir.filePath("done");
  // Far more than a pipe holds: it would block if nobody read, or die of
  // SIGPIPE if the pipe were closed.
  ASSERT_TRUE(launcher.performRunShellCommand(
      QStringLiteral("(i=0; while [ $i -lt 3000 ]; do echo late-line-of-error-output >&2; i=$((i+1)); done; "
                     "echo done > '%1') &")
          .arg(done)));
  launcher.waitUntilIdle();
  EXPECT_TRUE(eventually([&] { return QFile::exists(done); })) << "the background program did not finish";
}

TEST_F(ProcessLauncherTest, TheTimeOutEndsTheProcessGroupAndKillsWhatIgnoresTerm) {
  QTemporaryDir dir;
  const QString pidFile = dir.filePath("child.pid");
  ASSERT_TRUE(launcher.performRunShellCommand(
      QStringLiteral("sleep 600 & echo $! > '%1'; trap '' TERM; sleep 600").arg(pidFile)));
  ASSERT_TRUE(eventually([&] { return readPid(pidFile) > 0; }));
  const qint64 started = readPid(pidFile);
  QElapsedTimer timer;
  timer.start();
  clock->advance(10);
  EXPECT_EQ(shownAlerts(), QStringList{"Action execution timeout: " + ProcessLauncher::loginShell()});
  // The program it started goes with the group's SIGTERM.
  EXPECT_TRUE(eventually([&] {
    const char state = processState(started);
    return state == 0 || state == 'Z';
  }));
  clock->advance(3);  // the grace period: SIGKILL
  launcher.waitUntilIdle();
  EXPECT_LT(timer.elapsed(), 30000);
  EXPECT_EQ(zombieChildren(), 0);
}

// The app's end ends the processes its actions still run, as their time-out
// would; what an ended command left in the background is the user's and stays.
TEST_F(ProcessLauncherTest, GoingAwayEndsTheProcessesStillRunning) {
  QTemporaryDir dir;
  const QString runningPid = dir.filePath("running.pid");
  const QString leftPid = dir.filePath("left.pid");
  {
    ProcessLauncher ending{dependencies()};
    ASSERT_TRUE(ending.performRunShellCommand(QStringLiteral("echo $$ > '%1'; exec sleep 600").arg(runningPid)));
    const QString endedPid = dir.filePath("ended.pid");
    ASSERT_TRUE(ending.performRunShellCommand(
        QStringLiteral("sleep 600 & echo $! > '%1'; echo $$ > '%2'").arg(leftPid, endedPid)));
    // Both started, and the second command has ended and been reaped.
    ASSERT_TRUE(eventually([&] {
      return readPid(runningPid) > 0 && readPid(leftPid) > 0 && readPid(endedPid) > 0 &&
             processState(readPid(endedPid)) == 0;
    }));
  }
  const qint64 running = readPid(runningPid);
  const qint64 left = readPid(leftPid);
  EXPECT_TRUE(eventually([&] {
    const char state = processState(running);
    return state == 0 || state == 'Z';
  })) << "the running command outlived the launcher";
  const char state = processState(left);
  EXPECT_TRUE(state != 0 && state != 'Z') << "the background program of an ended command was ended";
  ::kill(static_cast<pid_t>(left), SIGKILL);
}

}  // namespace
