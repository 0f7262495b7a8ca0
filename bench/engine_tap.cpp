// Time from a key event entering the tap callback to its pass-or-swallow answer,
// with 10,000 bindings under 4 leader keys.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "EngineStores.h"
#include "support/EngineStandIns.h"
#include "common/Clock.h"
#include "engine/KeyEventEngine.h"
#include "platform/sim/SimEventTap.h"
#include "platform/sim/SimPlatform.h"

namespace {

// Builds each row from its index: i % 4 picks the leader, and n = i / 4 (0 to 2499) is written as
// three base-24 digits, lowest first, each an index into the key table. As 2500 is below 24 cubed,
// no two rows share leader and sequence. For i = 9999, n is 2499 with digits 3, 8, 4, giving the
// fourth leader and keys 2, 34, 14.
std::vector<FlatKeysAndActionRow> manyRows() {
  const LeaderKey leaders[] = {LeaderKey::hold(49, true), LeaderKey::hold(48, false),
                               LeaderKey::tap(HotKey::combo(49, 256)),
                               LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option))};
  const int keys[] = {0, 11, 8, 2, 14, 3, 5, 4, 34, 38, 40, 37, 46, 45, 31, 35, 12, 15, 1, 17, 32, 9, 13, 7};
  std::vector<FlatKeysAndActionRow> rows;
  rows.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    FlatKeysAndActionRow row;
    row.leaderKey = leaders[i % 4];
    const int n = i / 4;
    row.keys = {keys[n % 24], keys[(n / 24) % 24], keys[(n / 576) % 24]};
    row.action = Action(Action::Kind::OpenURL{QStringLiteral("https://example.com/%1").arg(i), {}, {}, {}});
    rows.push_back(row);
  }
  return rows;
}

struct Fixture : EngineStores {
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>();
  std::shared_ptr<platform::sim::SimEventTap> tap = std::make_shared<platform::sim::SimEventTap>();
  // Declared after the clock and the tap, so it is destroyed before them and before the stores in
  // the base class that it was built on.
  std::unique_ptr<KeyEventEngine> engine;

  Fixture() {
    engine = std::make_unique<KeyEventEngine>(tap, std::make_shared<platform::sim::SimWorkspace>(), clock, clock,
                                              std::make_shared<testing_support::IdleExecutor>(),
                                              std::make_shared<testing_support::SilentHintWindow>(), *store, *preferences,
                                              center);
    engine->start();
    engine->updateBindings(manyRows(), std::nullopt);
    // Blocks on the engine thread after the rows are handed over, before a benchmark can use the
    // engine.
    engine->performOnEngineThreadAndWait([] {});
  }
};

Fixture& fixture() {
  // Built on the first call, ahead of the timed loop, then shared by both benchmarks and their
  // repetitions, so the 10,000 rows are loaded once.
  static Fixture f;
  return f;
}

platform::TapEvent keyEvent(std::uint32_t type, int keyCode, double t) {
  platform::TapEvent e;
  e.type = type;
  e.keyCode = keyCode;
  // Seconds become nanoseconds: 100.5 gives 100500000000.
  e.timestampNs = static_cast<std::uint64_t>(t * 1e9);
  return e;
}

// Ordinary typing: every key passes.
void BM_TapCallbackOrdinaryKey(benchmark::State& state) {
  auto& f = fixture();
  double t = 100;
  // The whole loop runs as one task on the engine thread, so handing work to that thread is not
  // part of each iteration.
  f.engine->performOnEngineThreadAndWait([&] {
    for (auto _ : state) {
      t += 0.5;
      benchmark::DoNotOptimize(f.engine->handle(platform::kTapKeyDown, keyEvent(platform::kTapKeyDown, 0, t)));
      benchmark::DoNotOptimize(f.engine->handle(platform::kTapKeyUp, keyEvent(platform::kTapKeyUp, 0, t + 0.01)));
    }
  });
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_TapCallbackOrdinaryKey)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A whole hold-leader walk: Space down, two trigger keys, releases.
void BM_TapCallbackLeaderSequence(benchmark::State& state) {
  auto& f = fixture();
  double t = 1e6;
  f.engine->performOnEngineThreadAndWait([&] {
    for (auto _ : state) {
      t += 10;
      f.engine->handle(platform::kTapKeyDown, keyEvent(platform::kTapKeyDown, 49, t));
      // Keys 11 and 8 are only a prefix: every row needs three keys, and five Space rows (n = 49,
      // 625, 1201, 1777, 2353) continue from here, so the walk completes no binding.
      f.engine->handle(platform::kTapKeyDown, keyEvent(platform::kTapKeyDown, 11, t + 1));
      f.engine->handle(platform::kTapKeyUp, keyEvent(platform::kTapKeyUp, 11, t + 1.1));
      f.engine->handle(platform::kTapKeyDown, keyEvent(platform::kTapKeyDown, 8, t + 1.2));
      f.engine->handle(platform::kTapKeyUp, keyEvent(platform::kTapKeyUp, 8, t + 1.3));
      benchmark::DoNotOptimize(f.engine->handle(platform::kTapKeyUp, keyEvent(platform::kTapKeyUp, 49, t + 1.4)));
    }
  });
  // The reported time covers a whole walk of six events; the item rate counts single events.
  state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_TapCallbackLeaderSequence)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  // Must precede the QApplication, which picks its platform plugin while being constructed;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
