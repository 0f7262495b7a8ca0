// The hint window's logic on a large configuration: 10,000 bindings under 4
// leader keys. Targets: the hint list for a leader built in under 5 ms; one
// search keystroke (the combined result list for a new query) in under 2 ms;
// the display model of a 200-row level in under 1 ms. The lists a trigger key
// needs cost a look-up (BM_ListsForAKey, the same at 10 and 10,000
// bindings); reading them after a change of the configuration happens off the
// main thread (BM_PrepareLists).
#include <benchmark/benchmark.h>

#include "HintBenchRows.h"
#include "QtBenchmarkMain.h"

#include <QTemporaryDir>
#include <vector>

#include "hint/HintDisplayModel.h"
#include "hint/HintListCache.h"
#include "hint/HintWindowTestStores.h"
#include "hint/HintListModel.h"
#include "model/KeyCodes.h"
#include "store/KeyBindingUsageStore.h"

namespace {

using hintbench::kSpace;

HintListModel::SharedRows largeRows() {
  return std::make_shared<const std::vector<FlatKeysAndActionRow>>(hintbench::largeConfiguration());
}

// 200 first-level keys: four leaders' worth of rows, each with a few subrows.
HintListModel::SharedRows wideLevel() {
  auto rows = std::make_shared<std::vector<FlatKeysAndActionRow>>();
  for (int first = 0; first < 200; ++first) {
    for (int second : {0, 1, 2, 3}) {
      FlatKeysAndActionRow row;
      row.leaderKey = kSpace;
      row.keys = second == 0 ? std::vector<int>{first + 1000} : std::vector<int>{first + 1000, second};
      row.action = Action(Action::Kind::RunShellCommand{QStringLiteral("echo %1").arg(first)},
                          QStringLiteral("Wide binding %1.%2").arg(first).arg(second));
      rows->push_back(std::move(row));
    }
  }
  return rows;
}

struct Usage {
  QTemporaryDir dir;
  KeyBindingUsageStore store;
  explicit Usage(const HintListModel::SharedRows& rows) : store(options(dir)) {
    // Some bindings have history, so colours and weights read real summaries.
    for (size_t i = 0; i < rows->size(); i += 7) store.recordExecution((*rows)[i].id, kSpace, 1746100800.0);
  }
  static KeyBindingUsageStore::Options options(const QTemporaryDir& dir) {
    KeyBindingUsageStore::Options o;
    o.usageFile = dir.filePath(QStringLiteral("usage.json"));
    o.isEnabledProvider = [] { return true; };
    return o;
  }
};

HintListInputs inputs(const Usage& usage) {
  HintListInputs in;
  in.usageStore = &usage.store;
  in.now = [] { return 1746100800.0; };
  return in;
}

void BM_HintListForLeader(benchmark::State& state) {
  const auto rows = largeRows();
  Usage usage(rows);
  for (auto _ : state) {
    auto list = HintListModel::hintList(rows, kSpace, inputs(usage));
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_HintListForLeader)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state) {
  const auto rows = largeRows();
  Usage usage(rows);
  HintViewModel model({});
  model.rootHintList = HintListModel::hintList(rows, kSpace, inputs(usage));
  model.globalRootHintLists = HintListModel::hintLists(rows, inputs(usage));
  model.setHintList(model.rootHintList);
  model.setContextLeaderKey(kSpace);
  const QString queries[] = {QStringLiteral("b"), QStringLiteral("bi"), QStringLiteral("num"),
                             QStringLiteral("number 99")};
  size_t i = 0;
  for (auto _ : state) {
    model.setSearchQuery(queries[i++ % std::size(queries)]);
    benchmark::DoNotOptimize(model.displayItems().size());
  }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_DisplayModelOf200Rows(benchmark::State& state) {
  const auto rows = wideLevel();
  Usage usage(rows);
  const HintRowList list = HintListModel::hintList(rows, kSpace, inputs(usage));
  HintViewModel model({});
  for (auto _ : state) {
    model.setHintList(list);
    benchmark::DoNotOptimize(model.displayItems().size());
    benchmark::DoNotOptimize(model.displaySecondLineRowCount());
  }
}
BENCHMARK(BM_DisplayModelOf200Rows)->Unit(benchmark::kMillisecond);

// A store holding `count` of the large configuration's bindings, and lists
// read from it in place.
struct StoredConfiguration : HintWindowTestStores {
  explicit StoredConfiguration(int count) : HintWindowTestStores(std::make_shared<common::ManualClock>()) {
    saveBindings(hintbench::largeConfiguration(count));
  }
  std::unique_ptr<HintListCache> cache() {
    HintListCache::Dependencies d;
    d.store = store.get();
    d.runInBackground = [](std::function<void()> work) { work(); };
    return std::make_unique<HintListCache>(std::move(d));
  }
};

void BM_ListsForAKey(benchmark::State& state) {
  StoredConfiguration stored(static_cast<int>(state.range(0)));
  auto cache = stored.cache();
  cache->prepareInBackground();
  for (auto _ : state) benchmark::DoNotOptimize(cache->lists(std::nullopt)->leaderList(kSpace).size());
}
BENCHMARK(BM_ListsForAKey)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PrepareLists(benchmark::State& state) {
  StoredConfiguration stored(static_cast<int>(state.range(0)));
  auto cache = stored.cache();
  for (auto _ : state) {
    cache->prepareInBackground();
    benchmark::DoNotOptimize(cache->lists(std::nullopt));
  }
}
BENCHMARK(BM_PrepareLists)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

ORVANE_QT_BENCHMARK_MAIN();
