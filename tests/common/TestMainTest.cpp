// The shared test main: every test program runs in a private home folder that
// it removes at exit, and runs no test at all when it cannot make one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>
#include <sys/stat.h>

namespace {

struct ChildRun {
  int exitCode = -1;
  QByteArray output;
};

ChildRun runThisProgram(const QString& filter, const QProcessEnvironment& environment) {
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
  if (!child.waitForFinished(60000)) child.kill();
  child.waitForFinished();
  return ChildRun{child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1, child.readAll()};
}

}  // namespace

// Run by the tests below in a child process: names the home folder it ran in
// and leaves a folder there that its owner may not change.
TEST(TestMainProbe, NamesItsHomeFolder) {
  std::printf("home=%s\n", qgetenv("HOME").constData());
  const QString closed = qEnvironmentVariable("XDG_DATA_HOME") + "/closed";
  ASSERT_TRUE(QDir().mkpath(closed + "/inner"));
  ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0500), 0);
}

TEST(TestMain, RemovesItsHomeFolderAtExit) {
  const ChildRun run = runThisProgram("TestMainProbe.*", QProcessEnvironment::systemEnvironment());
  ASSERT_EQ(run.exitCode, 0) << run.output.constData();
  const int at = run.output.indexOf("home=");
  ASSERT_GE(at, 0) << run.output.constData();
  const QString home = QString::fromLocal8Bit(run.output.mid(at + 5, run.output.indexOf('\n', at) - at - 5));
  EXPECT_TRUE(QFileInfo(home).fileName().startsWith("orvane-test-")) << home.toStdString();
  EXPECT_NE(home, qEnvironmentVariable("HOME"));
  EXPECT_FALSE(QFileInfo::exists(home)) << home.toStdString();
}

TEST(TestMain, RunsNoTestWithoutAPrivateHomeFolder) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("TMPDIR", "/nonexistent-orvane-folder");
  const ChildRun run = runThisProgram("TestMainProbe.*", environment);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_FALSE(run.output.contains("home=")) << run.output.constData();
  EXPECT_TRUE(run.output.contains("cannot make a private home folder")) << run.output.constData();
}
