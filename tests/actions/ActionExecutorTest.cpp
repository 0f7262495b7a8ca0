// The executor's entry: what happens at once, what the main-thread task does,
// and the pasteboard answers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <deque>

#include "ActionExecutionTestSupport.h"
#include "actions/ActionExecutor.h"
#include "common/Clock.h"
#include "platform/sim/SimPasteboard.h"

using namespace actions;

using Kind = Action::Kind;

namespace {

// A pasteboard that loses every text written to it.
class LosingPasteboard : public platform::Pasteboard {
 public:
  void clearContents() override {}
  void setData(const QString&, const QByteArray&) override {}
  void setString(const QString&) override {}
  std::optional<QByteArray> data(const QString&) const override { return std::nullopt; }
  std::optional<QString> string() const override { return std::nullopt; }
  QStringList types() const override { return {}; }
  // Answers yes although nothing was kept, so a caller can learn of the loss just from what
  // string, data or types return.
  bool holdsLastWrite() const override { return true; }
};

// Builds an executor on recording fakes and queues its main-thread work instead of running it. A
// test can therefore look at the state between execute and the task, then call runTasks to go on.
class ActionExecutorTest : public ::testing::Test {
 protected:
  // Uses the fixture's own pasteboard unless a test passes another. The executor gets a plain
  // pointer to the recorder and callbacks that capture the fixture, so it must not be used after
  // the fixture is gone.
  std::shared_ptr<ActionExecutor> makeExecutor(std::shared_ptr<platform::Pasteboard> board = nullptr) {
    ActionExecutor::Dependencies deps;
    deps.boundary = boundary;
    deps.errors = failures.presenter();
    deps.notifier = failures.notifier;
    deps.pasteboard = board ? board : pasteboard;
    deps.recorder = &recorder;
    deps.countTrigger = [this](const Action& action) { counted.push_back(action.kind.name()); };
    deps.runOnMainThreadLater = [this](std::function<void()> work) { tasks.push_back(std::move(work)); };
    return ActionExecutor::create(std::move(deps));
  }
  // Takes a task off the queue before calling it, so a task may queue another one: the loop goes
  // on until nothing is left, in the order of arrival.
  void runTasks() {
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }
  // Picks the executed actions out of the recorder's entries, which can hold other kinds as well,
  // and keeps their order.
  std::vector<InputActivityRecorder::ActionExecuted> logged() const {
    std::vector<InputActivityRecorder::ActionExecuted> out;
    for (const auto& entry : recorder.entries()) {
      if (const auto* e = std::get_if<InputActivityRecorder::ActionExecuted>(&entry.kind)) out.push_back(*e);
    }
    return out;
  }

  std::shared_ptr<testing_support::RecordingActionBoundary> boundary =
      std::make_shared<testing_support::RecordingActionBoundary>();
  std::shared_ptr<platform::sim::SimPasteboard> pasteboard = std::make_shared<platform::sim::SimPasteboard>();
  RecordedFailures failures;
  InputActivityRecorder recorder{std::make_shared<common::ManualClock>()};
  std::deque<std::function<void()>> tasks;
  QStringList counted;
};

// The two leader keys share key code 49 but read differently, 49(0) for this one and 49(256) for
// the next, so an answer shows which of them was used.
const LeaderKey kHoldSpace = LeaderKey::hold(49, true);
const LeaderKey kCommandSpace = LeaderKey::tap(HotKey::combo(49, 256));

// Fixes what belongs to the call and what to the task. The leader key and the log entry are there
// when execute returns; counting the trigger and calling the boundary wait for the queued task.
TEST_F(ActionExecutorTest, RecordsAndRemembersAtOnceAndRunsLater) {
  // The recorder has to be switched on first, or the log would stay empty, as the next test shows.
  recorder.setEnabled(true);
  const auto executor = makeExecutor();
  const Action action(Kind::OpenURL{"https://a.example", std::nullopt, std::nullopt, std::nullopt});
  executor->execute(action, kHoldSpace);

  EXPECT_EQ(executor->lastLeaderKey(), kHoldSpace);
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_EQ(logged()[0].leaderKey, kHoldSpace);
  EXPECT_TRUE(logged()[0].triggerKeys.empty());
  EXPECT_FALSE(logged()[0].description.isEmpty());
  EXPECT_TRUE(boundary->calls.isEmpty());  // nothing runs before the task
  EXPECT_TRUE(counted.isEmpty());

  runTasks();
  EXPECT_EQ(counted, QStringList{"openURL"});
  EXPECT_EQ(boundary->calls, QStringList{"open https://a.example -"});
  EXPECT_EQ(pasteboard->clearCount(), 0);  // no response, the pasteboard is left alone
}

// Remembering the leader key does not depend on the log: with recording left off nothing is
// logged, yet the key is stored. A later request without a key replaces the stored one instead of
// keeping it.
TEST_F(ActionExecutorTest, NotRecordingStillRemembersTheLeaderKey) {
  const auto executor = makeExecutor();
  executor->execute(Action(Kind::Sleep{}), kCommandSpace);
  EXPECT_TRUE(logged().empty());
  EXPECT_EQ(executor->lastLeaderKey(), kCommandSpace);
  executor->execute(Action(Kind::Sleep{}), std::nullopt);
  EXPECT_EQ(executor->lastLeaderKey(), std::nullopt);  // also none is stored
}

// A response is written as one clear followed by one text. The second request shows that a new
// answer replaces the one before it.
TEST_F(ActionExecutorTest, LeaderKeyAnswersReachThePasteboard) {
  const auto executor = makeExecutor();
  executor->execute(Action(Kind::GetLeaderKey{Kind::GetLeaderKeyKind::keyCodeText}), kHoldSpace);
  runTasks();
  EXPECT_EQ(pasteboard->string(), "49(0)");
  EXPECT_EQ(pasteboard->calls(), (QStringList{"clear", "string"}));

  executor->execute(Action(Kind::GetLeaderKey{Kind::GetLeaderKeyKind::displayName}), kHoldSpace);
  runTasks();
  EXPECT_EQ(pasteboard->string(), kHoldSpace.keyDisplayName());
  EXPECT_TRUE(failures.reports.isEmpty());
}

// The first request has no leader key of its own, so its answer falls back to the last one stored.
// That value is read when the task runs, not when it is queued, and by then the Sleep request has
// stored its key.
TEST_F(ActionExecutorTest, ATaskReadsTheNewestLeaderKey) {
  const auto executor = makeExecutor();
  executor->execute(Action(Kind::GetLeaderKey{Kind::GetLeaderKeyKind::keyCodeText}), std::nullopt);
  executor->execute(Action(Kind::Sleep{}), kCommandSpace);
  runTasks();
  // The first task ran after the second request had stored its leader key.
  EXPECT_EQ(pasteboard->string(), "49(256)");
}

// An empty answer is still an answer: the text that was there before is cleared and replaced by an
// empty one. An action without a response would leave it in place.
TEST_F(ActionExecutorTest, NoLeaderKeyAnywhereClearsThePasteboardToAnEmptyText) {
  pasteboard->setString("before");
  const auto executor = makeExecutor();
  executor->execute(Action(Kind::GetLeaderKey{std::nullopt}), std::nullopt);
  runTasks();
  // The fallback word tells a pasteboard holding an empty text from one holding no text.
  EXPECT_EQ(pasteboard->string().value_or("missing"), "");
  // The text set up by the test itself does not count as a clear, so the single one is the
  // executor's.
  EXPECT_EQ(pasteboard->clearCount(), 1);
}

// The executor does not interpret the boundary's answer: the text that stands for a failure
// reaches the pasteboard like any other.
TEST_F(ActionExecutorTest, FrontmostApplicationAnswers) {
  const auto executor = makeExecutor();
  boundary->frontmostAnswer = "get_frontmost_app_failure";
  executor->execute(Action(Kind::GetFrontmostApp{Kind::GetFrontmostAppKind::bundleURL}), kHoldSpace);
  runTasks();
  EXPECT_EQ(boundary->calls, QStringList{"performGetFrontmostApp bundleURL"});
  EXPECT_EQ(pasteboard->string(), "get_frontmost_app_failure");
}

// These kinds are planned as NoOp, so there is neither a boundary call nor a response, and the
// pasteboard is not even cleared.
TEST_F(ActionExecutorTest, LegacyKindsRunNothingAndWriteNothing) {
  const auto executor = makeExecutor();
  executor->execute(Action(Kind::FocusBrowserTab{}), kHoldSpace);
  executor->execute(Action(Kind::ReWaitTriggerKeys{}), kHoldSpace);
  runTasks();
  EXPECT_TRUE(boundary->calls.isEmpty());
  EXPECT_TRUE(pasteboard->calls().isEmpty());
  EXPECT_EQ(counted, (QStringList{"focusBrowserTab", "reWaitTriggerKeys"}));  // still counted as triggered
}

// The executor has to notice that the text did not arrive and report it under the kind of the
// action that was running. The failure goes to the diagnostics and not to the user.
TEST_F(ActionExecutorTest, ALostPasteboardWriteIsAnInternalFailureOfTheAction) {
  const auto executor = makeExecutor(std::make_shared<LosingPasteboard>());
  executor->execute(Action(Kind::GetLeaderKey{Kind::GetLeaderKeyKind::keyCodeText}), kHoldSpace);
  runTasks();
  EXPECT_EQ(failures.reports,
            (QStringList{"attributes", "RuntimeActionError: Runtime action API failure. actionKind=getLeaderKey, "
                                       "operation=writeResponseToPasteboard"}));
  EXPECT_TRUE(failures.notifier->posted().empty());

  // The same executor is used again with consent withdrawn. The presenter asks for consent at
  // report time, so now neither the attribute refresh nor the error is recorded.
  failures.reports.clear();
  failures.consent = false;
  executor->execute(Action(Kind::GetLeaderKey{Kind::GetLeaderKeyKind::keyCodeText}), kHoldSpace);
  runTasks();
  EXPECT_TRUE(failures.reports.isEmpty());
}

// Posted directly, without a queued task. The click action stays none here, whereas the planner
// turns none into opening the key bindings window for a notification action.
TEST_F(ActionExecutorTest, EngineNoticesGoThroughTheNotifierWithoutClickAction) {
  const auto executor = makeExecutor();
  executor->showNotification("Orvane Recovered Shortcuts", "text");
  ASSERT_EQ(failures.notifier->posted().size(), 1u);
  EXPECT_EQ(failures.notifier->posted()[0].clickAction, Kind::NotificationClickAction::none());
  EXPECT_EQ(failures.notifier->posted()[0].body, "text");
}

// Leaves out the callback that queues the work, so the executor falls back to its default. The
// work must not run inside execute; it runs once the event loop gets its turn. The notifier,
// pasteboard, recorder and trigger counter are left out too, and a Sleep has to manage without
// them.
TEST_F(ActionExecutorTest, DefaultTaskRunsOnTheQtEventLoopAfterTheCurrentWork) {
  ActionExecutor::Dependencies deps;
  deps.boundary = boundary;
  deps.errors = failures.presenter();
  const auto executor = ActionExecutor::create(std::move(deps));
  executor->execute(Action(Kind::Sleep{}), kHoldSpace);
  EXPECT_TRUE(boundary->calls.isEmpty());
  QCoreApplication::processEvents();
  EXPECT_EQ(boundary->calls, QStringList{"sleep"});
}

}  // namespace
