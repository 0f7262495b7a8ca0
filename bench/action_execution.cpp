// Planning and dispatching one action: from the executor's entry (what the
// engine calls on the main thread) through the main-thread task, the planner
// and the coordinator to the boundary. Target: under 50 µs per action, here
// with a boundary that does nothing, so the figure is the executor's own cost.
#include <benchmark/benchmark.h>

#include "QtBenchmarkMain.h"

#include <deque>

#include "actions/ActionExecutionPlanner.h"
#include "actions/ActionExecutor.h"
#include "common/Clock.h"
#include "platform/sim/SimPasteboard.h"

using namespace actions;

namespace {

// Every override returns at once without touching the desktop, so what the benchmarks time is the
// planning and dispatching in front of it.
class IdleBoundary final : public ActionExecutionBoundary {
 public:
  void showNotification(const QString&, const std::optional<QString>&, const ClickAction&) override {}
  // The URL goes to DoNotOptimize so that the compiler cannot drop the work of building it.
  void open(const QUrl& url, const std::optional<QString>&) override { benchmark::DoNotOptimize(url); }
  void openApp(const QString&, bool, const std::optional<QStringList>&, std::optional<bool>) override {}
  void runAppleScript(const QString&) override {}
  void pressMenuItems(const QStringList&) override {}
  void performExecuteFile(const QString&, const std::optional<QStringList>&) override {}
  void performRunShellCommand(const QString&) override {}
  // True reports the keystroke as posted; none of the sample actions is a keystroke.
  bool postSimulatedKeystroke(const Keystroke&, bool) override { return true; }
  void performSwitchInputMethod(const QString&) override {}
  void insertText(const Action::Kind::InsertTextInfo&) override {}
  QString performGetFrontmostApp(Action::Kind::GetFrontmostAppKind) override { return {}; }
  void moveResizeFrontWindow(Action::Kind::WindowLayoutKind) override {}
  void showAlert(const QString&, const QString&) override {}
  void openFinder() override {}
  void performToggleConfigurationWindow() override {}
  void switchWindow() override {}
  void sleep() override {}
  void toggleInputActivityLogWindow() override {}
};

const LeaderKey kSpace = LeaderKey::hold(49, true);

// Five actions of different kinds, which the benchmarks take in turn, so a reported time is an
// average over this mix. Adding or removing one changes what the figures mean.
std::vector<Action> sampleActions() {
  using Kind = Action::Kind;
  return {
      Action(Kind::OpenURL{"https://example.com/search?q=orvane", std::nullopt, std::nullopt, std::nullopt}),
      Action(Kind::OpenApp{"/usr/share/applications/org.gnome.Terminal.desktop", true, "--tab\n-e top", true}),
      Action(Kind::MenuCommand{{"File > Export > PDF…"}}),
      Action(Kind::OpenFolder{"~/Projects/orvane", std::nullopt}),
      Action(Kind::GetLeaderKey{Kind::GetLeaderKeyKind::keyCodeText}),
  };
}

// Times the planner alone: no executor, task queue or boundary takes part.
void BM_PlanOneAction(benchmark::State& state) {
  const std::vector<Action> actions = sampleActions();
  std::size_t i = 0;
  // The index wraps with the modulo: with five actions, i = 4 takes the last and i = 5 the first
  // again.
  for (auto _ : state) {
    benchmark::DoNotOptimize(ActionExecutionPlanner::effect(actions[i++ % actions.size()].kind, kSpace, kSpace));
  }
}
BENCHMARK(BM_PlanOneAction);

// Work the executor defers lands in a local queue, which the loop empties within the same
// iteration, so each time covers both the call and its deferred part without the cost of an event
// loop.
void BM_ExecuteAndDispatchOneAction(benchmark::State& state) {
  // Declared before the executor, as the recorder is, because the dependencies refer to both by
  // reference or pointer; locals are destroyed in reverse order, so both outlive it.
  std::deque<std::function<void()>> tasks;
  InputActivityRecorder recorder(std::make_shared<common::ManualClock>());
  recorder.setEnabled(state.range(0) != 0);  // the activity log records only while a developer asks
  ActionExecutor::Dependencies deps;
  deps.boundary = std::make_shared<IdleBoundary>();
  deps.errors = std::make_shared<RuntimeErrorPresenter>(RuntimeErrorPresenter::Dependencies{});
  deps.pasteboard = std::make_shared<platform::sim::SimPasteboard>();
  deps.recorder = &recorder;
  deps.countTrigger = [](const Action& action) { benchmark::DoNotOptimize(action); };
  deps.runOnMainThreadLater = [&](std::function<void()> work) { tasks.push_back(std::move(work)); };
  const auto executor = ActionExecutor::create(std::move(deps));
  const std::vector<Action> actions = sampleActions();
  std::size_t i = 0;
  for (auto _ : state) {
    executor->execute(actions[i++ % actions.size()], kSpace);
    // Loops until empty, so a task queued by another task also runs in this iteration. Each task
    // is popped only after it returns, and push_back on a deque leaves the reference to the
    // running one valid.
    while (!tasks.empty()) {
      tasks.front()();
      tasks.pop_front();
    }
  }
}
// Two runs: argument 0 with the recorder disabled, 1 with it enabled.
BENCHMARK(BM_ExecuteAndDispatchOneAction)->Arg(0)->Arg(1);

// The same with the task queued on the Qt event loop, as in the app.
void BM_ExecuteThroughTheEventLoop(benchmark::State& state) {
  // runOnMainThreadLater, recorder and countTrigger stay unset here, unlike in the benchmark
  // above.
  ActionExecutor::Dependencies deps;
  deps.boundary = std::make_shared<IdleBoundary>();
  deps.errors = std::make_shared<RuntimeErrorPresenter>(RuntimeErrorPresenter::Dependencies{});
  deps.pasteboard = std::make_shared<platform::sim::SimPasteboard>();
  const auto executor = ActionExecutor::create(std::move(deps));
  const std::vector<Action> actions = sampleActions();
  std::size_t i = 0;
  for (auto _ : state) {
    executor->execute(actions[i++ % actions.size()], kSpace);
    // Inside the timed loop, so the event loop's own cost is part of the figure.
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_ExecuteThroughTheEventLoop);

}  // namespace

// The macro creates the QCoreApplication before any benchmark runs, which processEvents needs.
ORVANE_QT_BENCHMARK_MAIN();
