/*
 * Checks three helpers: run counters for actions, relaunching the application, and the scripts
 * folder. Counters live in a suite beside the standard defaults and are keyed by the action's JSON
 * text, so what the encoder produces decides which runs are added together. The relaunch test
 * swaps starting, quitting and waiting for functions that log their calls, which makes the order
 * visible without ending the test process.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/Paths.h"
#include "model/Assertion.h"
#include "platform/FileUserDefaults.h"
#include "platform/UserDefaults.h"
#include "platform/sim/SimPlatform.h"
#include "store/SharedHelpers.h"

namespace {

// Captures soft assertions and operation failures while alive.
struct DiagnosticsCapture {
  std::vector<QString> assertions;
  std::vector<DiagnosticOperationError> operationErrors;
  // Both reporters capture this, so the object must stay where it was constructed while they are
  // installed.
  DiagnosticsCapture() {
    setDiagnosticsConsentProvider([] { return true; });
    setAssertionReporter([this](const AssertionException& e) { assertions.push_back(e.reason); });
    setOperationErrorReporter([this](const DiagnosticOperationError& e) { operationErrors.push_back(e); });
  }
  // Clears the callbacks before the vectors they write to are destroyed.
  ~DiagnosticsCapture() {
    setAssertionReporter(nullptr);
    setOperationErrorReporter(nullptr);
    setDiagnosticsConsentProvider(nullptr);
  }
};

}  // namespace

TEST(Statistic, CountsRunsPerActionJSONText) {
  const Action first(Action::Kind(Action::Kind::OpenFolder{QStringLiteral("~/Downloads"), std::nullopt}),
                     QStringLiteral("Downloads"));
  // Same kind, payload and description, different identity: one counter.
  const Action second(first.kind, first.actionDescription);
  const Action other(Action::Kind(Action::Kind::Sleep{}));
  QTemporaryDir dir;
  const auto standard = std::make_shared<platform::FileUserDefaults>(dir.path(), QStringLiteral("name.tirl.Orvane"));
  const auto counters = Statistic::actionsUserDefaults(standard);
  ASSERT_TRUE(counters);
  Statistic::incrementTriggerCount(first, *counters);
  Statistic::incrementTriggerCount(second, *counters);
  Statistic::incrementTriggerCount(other, *counters);

  // Kept in their own suite, beside the standard one.
  const auto suite = standard->suite(QStringLiteral("name.tirl.Orvane.statistic.actions"));
  ASSERT_TRUE(suite);
  EXPECT_FALSE(standard->value(*Statistic::jsonTextForAction(first)).has_value());

  const auto key = Statistic::jsonTextForAction(first);
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->contains(QStringLiteral("~\\/Downloads")));  // the original encoder escapes "/"
  // The first two actions encode to the same text although their identities differ, so their runs
  // add up to 2; the sleep action stays at 1.
  EXPECT_EQ(suite->numberValue(*key), 2.0);
  EXPECT_EQ(suite->numberValue(*Statistic::jsonTextForAction(other)), 1.0);
}

TEST(Statistic, ActionThatCannotBeEncodedIsReportedTwiceAndNotCounted) {
  DiagnosticsCapture capture;
  // JSON has no way to write infinity, so encoding this delay fails.
  const Action broken(Action::Kind(Action::Kind::StopKeySequenceAfterDelay{std::numeric_limits<double>::infinity()}));
  QTemporaryDir dir;
  platform::FileUserDefaults counters(dir.path(), QStringLiteral("name.tirl.Orvane.statistic.actions"));
  Statistic::incrementTriggerCount(broken, counters);
  // One failed increment leaves two reports, in this order: the encoding itself, then the counter
  // key that was to be made from it.
  ASSERT_EQ(capture.operationErrors.size(), 2u);
  EXPECT_EQ(capture.operationErrors[0].area, QStringLiteral("legacyStatistics"));
  EXPECT_EQ(capture.operationErrors[0].operation, QStringLiteral("encodeAction"));
  EXPECT_EQ(capture.operationErrors[1].operation, QStringLiteral("encodeActionCounterKey"));
}

TEST(ApplicationRelauncher, TerminatesFirstThenStartsTheExecutableWithoutAShell) {
  std::vector<QString> events;
  QString startedProgram;
  QStringList startedArguments;
  ApplicationRelauncher::Options options;
  // A path that a shell would have turned into other commands.
  options.program = QStringLiteral("/opt/My \"App\" $(touch x) `id`/orvane");
  options.arguments = {QStringLiteral("--flag")};
  options.startDetached = [&](const QString& program, const QStringList& arguments) {
    events.push_back(QStringLiteral("start"));
    startedProgram = program;
    startedArguments = arguments;
    return true;
  };
  options.terminate = [&] { events.push_back(QStringLiteral("terminate")); };
  options.wait = [&](double seconds) { events.push_back(QStringLiteral("wait %1").arg(seconds)); };
  // Keeps the relaunch from being tied to process exit; the test calls runPendingRelaunch itself.
  options.runAtProcessExit = false;
  ApplicationRelauncher relauncher(options);

  EXPECT_FALSE(relauncher.runPendingRelaunch());  // nothing pending
  // Only asks the application to quit and remembers the delay. Nothing waits or starts yet.
  relauncher.relaunch(0.5);
  EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("terminate")}));
  EXPECT_TRUE(relauncher.hasPendingRelaunch());

  // Now the 0.5 seconds are waited out and the program is started, in that order.
  EXPECT_TRUE(relauncher.runPendingRelaunch());
  EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("terminate"), QStringLiteral("wait 0.5"),
                                          QStringLiteral("start")}));
  // Quotes, spaces and the command substitutions arrive unchanged as one program path, separate
  // from the arguments.
  EXPECT_EQ(startedProgram, options.program);
  EXPECT_EQ(startedArguments, options.arguments);
  EXPECT_FALSE(relauncher.runPendingRelaunch());  // at most once
}

TEST(FileHelper, ScriptsFolderIsCreated) {
  // The folder is created under the application support directory that common::paths reports, not
  // in a temporary one.
  const QString folder = FileHelper::getApplicationScriptsDirectoryURL();
  EXPECT_TRUE(folder.startsWith(common::paths::applicationSupportDirectory()));
  EXPECT_TRUE(QFileInfo(folder).isDir());
}
