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
  DiagnosticsCapture() {
    setDiagnosticsConsentProvider([] { return true; });
    setAssertionReporter([this](const AssertionException& e) { assertions.push_back(e.reason); });
    setOperationErrorReporter([this](const DiagnosticOperationError& e) { operationErrors.push_back(e); });
  }
  ~DiagnosticsCapture() {
    setAssertionReporter(nullptr);
    setOperationErrorReporter(nullptr);
    setDiagnosticsConsentProvider(nullptr);
  }
};

}  // namespace

TEST(Either, EqualWhenSameCaseAndPayload) {
  using E = Either<int, QString>;
  EXPECT_EQ(E::left(1), E::left(1));
  EXPECT_NE(E::left(1), E::left(2));
  EXPECT_NE(E::left(1), E::right(QStringLiteral("1")));
  EXPECT_EQ(E::right(QStringLiteral("a")), E::right(QStringLiteral("a")));
  // Same payload type on both sides: the case still counts.
  using Same = Either<int, int>;
  EXPECT_NE(Same::left(3), Same::right(3));
  EXPECT_TRUE(Same::right(3).isRight());
}

TEST(SingleInstancePolicy, MatchesOtherProcessesWithTheSameIdentifier) {
  const std::vector<RunningApplicationSnapshot> running = {
      {std::nullopt, 10}, {QStringLiteral("other.app"), 11}, {QStringLiteral("name.tirl.Orvane"), 12}};
  struct Case {
    std::optional<QString> identifier;
    qint32 pid;
    bool expected;
  };
  const Case cases[] = {
      {std::nullopt, 1, false},
      {QString(), 1, false},                          // empty identifier, others running
      {QStringLiteral("name.tirl.Orvane"), 12, false},  // only ourselves
      {QStringLiteral("name.tirl.Orvane"), 13, true},
      {QStringLiteral("missing.app"), 13, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SingleInstancePolicy::hasAnotherInstance(c.identifier, c.pid, running), c.expected)
        << c.identifier.value_or("<none>").toStdString() << " " << c.pid;
  }
  // A snapshot without an identifier never matches.
  EXPECT_FALSE(SingleInstancePolicy::hasAnotherInstance(QStringLiteral("x"), 1, {{std::nullopt, 2}}));
}

TEST(KnownValidURL, InvalidTextGivesTheRootFolderAfterOneAssertion) {
  DiagnosticsCapture capture;
  EXPECT_EQ(knownValidURL(QStringLiteral("https://example.com/a?b=c")), QUrl(QStringLiteral("https://example.com/a?b=c")));
  EXPECT_TRUE(capture.assertions.empty());

  EXPECT_EQ(knownValidURL(QStringLiteral("http://exa mple.com")), QUrl::fromLocalFile(QStringLiteral("/")));
  ASSERT_EQ(capture.assertions.size(), 1u);
  EXPECT_TRUE(capture.assertions[0].startsWith(QStringLiteral("invalid hard-coded URL: http://exa mple.com: file ")));
  EXPECT_EQ(knownValidURL(QString()), QUrl::fromLocalFile(QStringLiteral("/")));
  EXPECT_EQ(capture.assertions.size(), 2u);
}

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
  EXPECT_EQ(suite->numberValue(*key), 2.0);
  EXPECT_EQ(suite->numberValue(*Statistic::jsonTextForAction(other)), 1.0);
}

TEST(Statistic, ActionThatCannotBeEncodedIsReportedTwiceAndNotCounted) {
  DiagnosticsCapture capture;
  const Action broken(Action::Kind(Action::Kind::StopKeySequenceAfterDelay{std::numeric_limits<double>::infinity()}));
  QTemporaryDir dir;
  platform::FileUserDefaults counters(dir.path(), QStringLiteral("name.tirl.Orvane.statistic.actions"));
  Statistic::incrementTriggerCount(broken, counters);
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
  options.runAtProcessExit = false;
  ApplicationRelauncher relauncher(options);

  EXPECT_FALSE(relauncher.runPendingRelaunch());  // nothing pending
  relauncher.relaunch(0.5);
  EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("terminate")}));
  EXPECT_TRUE(relauncher.hasPendingRelaunch());

  EXPECT_TRUE(relauncher.runPendingRelaunch());
  EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("terminate"), QStringLiteral("wait 0.5"),
                                          QStringLiteral("start")}));
  EXPECT_EQ(startedProgram, options.program);
  EXPECT_EQ(startedArguments, options.arguments);
  EXPECT_FALSE(relauncher.runPendingRelaunch());  // at most once
}

TEST(CustomizedDescription, WritesEveryFieldAndNilForAbsentOnes) {
  RunningApplicationDetails app;
  app.description = QStringLiteral("desc");
  app.debugDescription = QStringLiteral("debug");
  app.isActive = true;
  app.localizedName = QStringLiteral("Files");
  app.executableArchitecture = 16777228;
  app.processIdentifier = 4242;
  EXPECT_EQ(customizedDescription(app),
            QStringLiteral("NSRunningApp(description: desc, debugDescription: debug, isActive: true, localizedName: "
                           "Files, bundleIdentifier: nil, executableArchitecture: 16777228, executableURL: nil, "
                           "launchDate: nil, isFinishedLaunching: true, processIdentifier: 4242, ownsMenuBar:false)"));
}

TEST(FileHelper, ScriptsFolderIsCreated) {
  const QString folder = FileHelper::getApplicationScriptsDirectoryURL();
  EXPECT_TRUE(folder.startsWith(common::paths::applicationSupportDirectory()));
  EXPECT_TRUE(QFileInfo(folder).isDir());
}
