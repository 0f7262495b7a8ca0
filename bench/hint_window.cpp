// The hint window on screen (offscreen platform): targets are the engine's
// show request to the first painted frame under 30 ms with 200 rows, and the
// update to the next level under 10 ms. A hidden panel runs no timer
// (counter idle_timers, expected 0).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include "common/Clock.h"
#include "hint/HintPanel.h"
#include "hint/HintWindowController.h"
#include "model/KeyCodes.h"
#include "platform/FileUserDefaults.h"
#include "store/ConfigurationStore.h"
#include "store/PreferencesManager.h"
#include "QtBenchmarkMain.h"
#include "hint/HintWindowTestStores.h"

namespace {

const LeaderKey kSpace = LeaderKey::hold(49, true);

// 200 first-level rows (100 keys under two leaders' worth of paths), each
// with subrows, so the first level has previews.
struct Setup : HintWindowTestStores {
  std::shared_ptr<HintPanel> panel = std::make_shared<HintPanel>();
  std::unique_ptr<HintWindowController> controller;
  int firstKey = 0;

  Setup() : HintWindowTestStores(std::make_shared<common::ManualClock>()) {
    std::vector<FlatKeysAndActionRow> rows;
    std::vector<int> keys = availableMainKeyCodes();
    firstKey = keys.front();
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
    saveBindings(rows);
    controller = std::make_unique<HintWindowController>(dependencies(), panel);
    panel->setController(controller.get());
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
  Setup setup;
  for (auto _ : state) {
    setup.showAndPaint();
    state.PauseTiming();
    setup.controller->stopShowingSharedWindow();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ShowToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_NextLevel(benchmark::State& state) {
  Setup setup;
  setup.showAndPaint();
  for (auto _ : state) {
    setup.controller->setSharedHint(kSpace, {setup.firstKey});
    setup.panel->grab();
    state.PauseTiming();
    setup.controller->setSharedHint(kSpace, {});
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NextLevel)->Unit(benchmark::kMillisecond);

void BM_HiddenPanelIsIdle(benchmark::State& state) {
  Setup setup;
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
