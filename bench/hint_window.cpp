// The hint window on screen (offscreen platform, or the test desktop): targets
// are the engine's show request to the first painted frame under 30 ms with
// 200 rows, and the update to the next level under 10 ms. A hidden panel runs
// no timer (counter idle_timers, expected 0).
//
// With 10,000 bindings: the first show of a new window, its lists prepared in
// the background when the configuration loaded, under 50 ms; a trigger key to
// its action, the hint window hidden, within 1.2 times the time with 10
// bindings, hidden or on screen; resident memory after searching within 20 %
// of before (counter growth_percent).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <thread>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "common/Clock.h"
#include "engine/EngineNeighbours.h"
#include "hint/HintPanel.h"
#include "hint/HintWindowController.h"
#include "model/KeyCodes.h"
#include "platform/FileUserDefaults.h"
#include "platform/sim/SimPanelWindowing.h"
#include "store/ConfigurationStore.h"
#include "store/PreferencesManager.h"
#include "HintBenchRows.h"
#include "QtBenchmarkMain.h"
#include "hint/HintWindowTestStores.h"

namespace {

using hintbench::kSpace;

// 200 first-level rows (100 keys under two leaders' worth of paths), each
// with subrows, so the first level has previews.
std::vector<FlatKeysAndActionRow> wideRows(std::vector<int> keys) {
  std::vector<FlatKeysAndActionRow> rows;
  for (int i = 0; i < 200; ++i) {
    const int first = keys[static_cast<size_t>(i % 100)];
    for (int second : {keys[1], keys[2], keys[3]}) {
      FlatKeysAndActionRow row;
      row.leaderKey = kSpace;
      row.keys = i < 100 ? std::vector<int>{first, second} : std::vector<int>{first, keys[4], second};
      row.action = Action(Action::Kind::Sleep{}, QStringLiteral("Binding %1.%2").arg(i).arg(second));
      rows.push_back(row);
    }
    FlatKeysAndActionRow own;
    own.leaderKey = kSpace;
    own.keys = i < 100 ? std::vector<int>{first} : std::vector<int>{first, keys[4]};
    own.action = Action(Action::Kind::Sleep{}, QStringLiteral("Group %1").arg(i));
    rows.push_back(own);
  }
  return rows;
}

double residentMegabytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The app's arrangement: the store tells the controller about changes, and
// the controller prepares its lists on a thread of its own.
struct Setup : HintWindowTestStores {
  std::shared_ptr<HintPanel> panel;
  std::unique_ptr<HintWindowController> controller;
  std::atomic<int> preparations{0};
  int firstKey = 0;

  explicit Setup(const std::vector<FlatKeysAndActionRow>& rows)
      : HintWindowTestStores(std::make_shared<common::ManualClock>()) {
    firstKey = rows.front().keys.front();
    saveBindings(rows);
    store->configuration();  // loaded, as the app does before anything shows
    makeWindow();
  }

  // A new panel and controller, their lists prepared as after the app's
  // first load, and waits for that preparation to end.
  void makeWindow() {
    controller.reset();
    panel = std::make_shared<HintPanel>(std::make_shared<platform::sim::SimPanelWindowing>());
    auto d = dependencies();
    d.runInBackground = [this](std::function<void()> work) {
      std::thread([this, work = std::move(work)] {
        work();
        ++preparations;
      }).detach();
    };
    controller = std::make_unique<HintWindowController>(d, panel);
    panel->setController(controller.get());
    const int before = preparations;
    controller->prepareHintLists();
    while (preparations == before) std::this_thread::yield();
  }

  // Shows the panel and returns once it has painted.
  void showAndPaint() {
    bool painted = false;
    panel->onPainted = [&] { painted = true; };
    controller->showSharedWindowWithDelay(kSpace, {});
    clock->advance(0);
    if (!panel->isVisible()) std::abort();
    QApplication::processEvents();  // the platform window is exposed and paints
    if (!painted) panel->grab();
    panel->onPainted = nullptr;
  }
};

void BM_ShowToFirstFrame(benchmark::State& state) {
  std::vector<int> keys = availableMainKeyCodes();
  Setup setup(wideRows(keys));
  for (auto _ : state) {
    setup.showAndPaint();
    state.PauseTiming();
    setup.controller->stopShowingSharedWindow();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ShowToFirstFrame)->Unit(benchmark::kMillisecond);

// The first show of a new window (new panel, new controller), as right after start.
void BM_FirstShowOfANewWindow(benchmark::State& state) {
  Setup setup(hintbench::largeConfiguration(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    setup.showAndPaint();
    state.PauseTiming();
    setup.controller->stopShowingSharedWindow();
    QApplication::processEvents();
    setup.makeWindow();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstShowOfANewWindow)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_NextLevel(benchmark::State& state) {
  Setup setup(wideRows(availableMainKeyCodes()));
  setup.showAndPaint();
  for (auto _ : state) {
    setup.controller->setSharedHint(kSpace, {setup.firstKey});
    QApplication::processEvents();  // the rows follow on the next turn
    setup.panel->grab();
    state.PauseTiming();
    setup.controller->setSharedHint(kSpace, {});
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NextLevel)->Unit(benchmark::kMillisecond);

// A trigger key that runs its action, as the engine hands it to the main
// thread: the action (which the executor posts once more), the hint update
// and the row flash, in that order, through the engine's ordered hint
// requests. Timed until the action runs. Arguments: bindings, and whether
// the hint window is on screen (1) or hidden (0).
void BM_KeyToAction(benchmark::State& state) {
  Setup setup(hintbench::largeConfiguration(static_cast<int>(state.range(0))));
  if (state.range(1)) setup.showAndPaint();
  std::shared_ptr<EngineHintWindow> window(setup.controller.get(), [](EngineHintWindow*) {});
  HintRequestQueue requests(window);
  const int key = setup.firstKey;
  QObject* app = QCoreApplication::instance();
  QElapsedTimer timer;
  for (auto _ : state) {
    qint64 ranAfter = -1;  // nanoseconds from the key to the action
    timer.start();
    QMetaObject::invokeMethod(
        app,
        [app, &ranAfter, &timer] {
          QMetaObject::invokeMethod(app, [&ranAfter, &timer] { ranAfter = timer.nsecsElapsed(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    requests.request([key](EngineHintWindow& w) { w.setSharedHint(kSpace, {key}); });
    requests.request([key](EngineHintWindow& w) { w.selectSharedRow(key); });
    while (ranAfter < 0) QCoreApplication::processEvents();
    // Whatever the key left for later (rows, then their painting) is done
    // before the next key, as between two key presses.
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    state.SetIterationTime(double(ranAfter) / 1e9);
  }
}
BENCHMARK(BM_KeyToAction)
    ->Args({10, 0})
    ->Args({10000, 0})
    ->Args({10, 1})
    ->Args({10000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Resident memory with the hint window shown before any search, while
// searching, and shown again after the searches. The first figure is taken
// with freed memory handed back to the system too, as closing a search does,
// so both sides count only memory in use.
void BM_MemoryAfterSearch(benchmark::State& state) {
  Setup setup(hintbench::largeConfiguration(10000));
  setup.showAndPaint();
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  const double before = residentMegabytes();
  double during = 0;
  for (auto _ : state) {
    for (const char* query : {"", "b", "bi", "num", "number 99", "example"}) {
      setup.controller->setSharedHintSearch(kSpace, {}, QString::fromLatin1(query));
      setup.panel->grab();
    }
    during = std::max(during, residentMegabytes());
    setup.controller->stopShowingSharedWindow();
    setup.showAndPaint();
  }
  const double after = residentMegabytes();
  state.counters["rss_before_mb"] = before;
  state.counters["rss_searching_mb"] = during;
  state.counters["rss_after_mb"] = after;
  state.counters["growth_percent"] = before > 0 ? 100 * (after - before) / before : 0;
}
BENCHMARK(BM_MemoryAfterSearch)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_HiddenPanelIsIdle(benchmark::State& state) {
  Setup setup(wideRows(availableMainKeyCodes()));
  setup.showAndPaint();
  setup.controller->noteSharedTapLeaderTimeoutScheduled(
      {1, setup.clock->nowDateTime(), setup.clock->nowDateTime().addSecs(5), 5});
  setup.controller->stopShowingSharedWindow();
  for (auto _ : state) QApplication::processEvents();
  const auto timers = setup.panel->findChildren<QTimer*>();
  int active = setup.panel->isAnimating() ? 1 : 0;
  for (QTimer* timer : timers) active += timer->isActive() ? 1 : 0;
  state.counters["idle_timers"] = active + static_cast<double>(setup.clock->pendingCount());
}
BENCHMARK(BM_HiddenPanelIsIdle);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  return runBenchmarks(argc, argv);
}
