// The change report of changing commands and the change signal to the running
// app, with a stand-in app process.
#include <gtest/gtest.h>

#include "cli/ConfigStore.h"
#include "cli/MutationReport.h"
#include "CliTestSupport.h"
#include "support/BuildPaths.h"

using namespace clitest;

namespace {

const QString kFakeApp = testsupport::builtProgram("fake_app");

// Talks to the child by lines: the tests expect "ready" after the start, "signal" for a received
// notification and "total N" once its input is closed. A failed start only leaves ready false, so
// a test must assert it before relying on the process.
class FakeApp {
 public:
  explicit FakeApp(bool listen) {
    process.start(kFakeApp, listen ? QStringList{} : QStringList{"--no-listen"});
    ready = process.waitForStarted(10000) && waitForLine() == "ready";
  }
  ~FakeApp() {
    // After finish() the child has normally exited and nothing is left to do. Otherwise closing
    // its input lets it end by itself before the QProcess member is destroyed, which would kill
    // it.
    if (process.state() != QProcess::NotRunning) {
      process.closeWriteChannel();
      process.waitForFinished(10000);
    }
  }
  // An empty result means that no full line came: the wait ran out or the child closed its output.
  // The timeout covers one wait for data, not the whole call, so a line arriving in pieces can
  // take longer.
  QByteArray waitForLine(int timeoutMs = 10000) {
    while (!process.canReadLine()) {
      if (!process.waitForReadyRead(timeoutMs)) return {};
    }
    return process.readLine().trimmed();
  }
  // Closes the app's input and returns its count of signals received.
  int finish() {
    process.closeWriteChannel();
    QByteArray line;
    while (!(line = waitForLine()).isEmpty()) {
      if (line.startsWith("total ")) break;
    }
    process.waitForFinished(10000);
    // mid(6) drops "total ", so "total 4" gives 4. The -1 keeps a child that never reported apart
    // from one that counted 0.
    return line.startsWith("total ") ? line.mid(6).toInt() : -1;
  }
  QProcess process;
  bool ready = false;
};

class MutationReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defaultConfig = common::paths::configurationFile();
    // The default file lies outside the temporary folder and is shared by these tests, so it is
    // removed before and after a test; otherwise one test would find the bindings of another.
    QFile::remove(defaultConfig);
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override { QFile::remove(defaultConfig); }

  QJsonObject add(const QString& triggerKey, const QStringList& extra = {}) {
    const CliRun run = runCli(QStringList{"bindings", "add", "--leader-kind", "hold", "--leader-key", "z",
                                          "--trigger-keys", triggerKey, "--sleep", "--json"} +
                              extra);
    // An ASSERT would not compile here, since it returns without a value. On failure the chained
    // lookups give an empty object, and the caller's comparisons fail in turn.
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    return run.outJSON().value("data").toObject().value("mutation").toObject();
  }
  QString defaultConfig;
  QTemporaryDir dir;
};

TEST_F(MutationReportTest, AppNotRunning) {
  const QJsonObject mutation = add("a");
  EXPECT_EQ(mutation.value("darwinNotificationPost").toString(), "not_posted_app_not_detected");
  EXPECT_EQ(mutation.value("appDetection").toString(), "not_running");
  // Compared as a QJsonValue, an absent member is Undefined and not equal to false; toBool() would
  // hide its absence.
  EXPECT_EQ(mutation.value("runningAppDetected"), QJsonValue(false));
  EXPECT_EQ(mutation.value("applied"), QJsonValue(true));
  EXPECT_EQ(mutation.value("configPath").toString(), defaultConfig);
  EXPECT_EQ(mutation.size(), 6);
  const CliRun text = runCli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "z", "--trigger-keys", "b",
                              "--sleep"});
  EXPECT_EQ(text.out, "Added: hold Z then B -> Sleep\nOrvane app was not detected running.\n");
}

TEST_F(MutationReportTest, RunningAppIsSignalledOnlyForAppliedChangesToTheDefaultFile) {
  FakeApp app(true);
  ASSERT_TRUE(app.ready);

  QJsonObject mutation = add("a");
  EXPECT_EQ(mutation.value("darwinNotificationPost").toString(), "posted");
  EXPECT_EQ(mutation.value("appDetection").toString(), "running");
  EXPECT_EQ(app.waitForLine(), "signal");

  // The dry run and the custom file must send nothing. A stray signal from either would be taken
  // for the answer to a later command, and would show only in the silent wait or the final total.
  mutation = add("b", {"--dry-run"});
  EXPECT_EQ(mutation.value("darwinNotificationPost").toString(), "not_posted_no_change");
  EXPECT_EQ(mutation.value("dryRun"), QJsonValue(true));
  EXPECT_EQ(mutation.value("applied"), QJsonValue(false));
  EXPECT_EQ(mutation.value("appDetection").toString(), "running");

  mutation = add("c", {"--config", dir.filePath("other.json")});
  EXPECT_EQ(mutation.value("darwinNotificationPost").toString(), "not_posted_custom_config");

  // The default file named another way still counts as the default file.
  const QString home = common::paths::homeDirectory();
  ASSERT_TRUE(defaultConfig.startsWith(home));
  const QString viaTilde = "~" + defaultConfig.mid(home.size());
  mutation = add("d", {"--config", viaTilde});
  EXPECT_EQ(mutation.value("darwinNotificationPost").toString(), "posted");
  EXPECT_EQ(app.waitForLine(), "signal");
  const QString viaDot = QFileInfo(defaultConfig).absolutePath() + "/./config.json";
  mutation = add("e", {"--config", viaDot});
  EXPECT_EQ(mutation.value("darwinNotificationPost").toString(), "posted");
  EXPECT_EQ(app.waitForLine(), "signal");

  const QString firstID = runCli({"bindings", "list", "--limit", "1", "--json"})
                              .outJSON()
                              .value("data")
                              .toObject()
                              .value("keyBindings")
                              .toArray()
                              .at(0)
                              .toObject()
                              .value("id")
                              .toString();
  const CliRun text = runCli({"bindings", "disable", "--config", viaDot, firstID});
  EXPECT_TRUE(text.out.endsWith("\nOrvane app detected running. Reload notice: posted.\n"))
      << text.out.constData();
  EXPECT_EQ(app.waitForLine(), "signal");
  EXPECT_TRUE(app.waitForLine(300).isEmpty());  // nothing else arrives
  // Adding a, d and e plus the disable make 4; b was a dry run and c went to another file.
  EXPECT_EQ(app.finish(), 4);
}

TEST_F(MutationReportTest, PostReachingNoListenerIsReportedAsFailed) {
  // The process runs but does not listen, so detection succeeds while delivery fails: the two are
  // reported apart.
  FakeApp app(false);
  ASSERT_TRUE(app.ready);
  const QJsonObject mutation = add("a");
  EXPECT_EQ(mutation.value("darwinNotificationPost").toString(), "post_failed");
  EXPECT_EQ(mutation.value("runningAppDetected"), QJsonValue(true));
}

TEST(MutationReportNoteTest, RuntimeNoteAndStatusWords) {
  using cli::mutatingStatus;
  using cli::mutationRuntimeNote;
  EXPECT_EQ(mutationRuntimeNote(QJsonObject{{"appDetection", "not_running"}}), "Orvane app was not detected running.");
  // The notice falls back to "unknown" when the object has no darwinNotificationPost.
  EXPECT_EQ(mutationRuntimeNote(QJsonObject{{"appDetection", "running"}}),
            "Orvane app detected running. Reload notice: unknown.");
  EXPECT_FALSE(mutationRuntimeNote(QJsonValue("x")));
  EXPECT_EQ(mutatingStatus("restored", true), "would_restore");
  EXPECT_EQ(mutatingStatus("frobbed", true), "would_frobbed");
  EXPECT_EQ(mutatingStatus("added", false), "added");
}

}  // namespace
