// Converting a large configuration between its stored trees and flat rows, as
// the store, the engine and the editor do on every load, save and refresh.
// Target: 10,000 bindings under 4 leader keys, trees -> rows -> trees, < 20 ms.
#include <benchmark/benchmark.h>

#include "QtBenchmarkMain.h"

#include <QCoreApplication>

#include "model/AppConfiguration.h"
#include "model/CommandTree.h"

namespace {

std::vector<FlatKeysAndActionRow> makeRows(int count) {
  const std::vector<LeaderKey> leaders{
      LeaderKey::hold(49, true),
      LeaderKey::hold(50, false),
      LeaderKey::tap(HotKey::combo(49, 0x100)),
      LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option)),
  };
  std::vector<FlatKeysAndActionRow> rows;
  rows.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    FlatKeysAndActionRow row;
    row.leaderKey = leaders[static_cast<size_t>(i % 4)];
    // One to three trigger keys; wide levels (up to 50 siblings) like a real keyboard.
    row.keys.push_back((i / 4) % 50);
    if (i % 3 != 0) row.keys.push_back((i / 200) % 50);
    if (i % 5 == 0) row.keys.push_back(i % 37);
    row.enabled = i % 11 != 0;
    if (i % 7 == 0) row.applicationScope = ApplicationScope::only({QStringLiteral("/usr/bin/app%1").arg(i % 13)});
    if (i % 9 == 0) row.holdContinuationIndexAfterAction = -1;
    row.action = Action(Action::Kind::RunShellCommand{QStringLiteral("echo %1").arg(i)},
                        i % 2 ? std::optional<QString>(QStringLiteral("binding %1").arg(i)) : std::nullopt);
    rows.push_back(std::move(row));
  }
  return rows;
}

void BM_TreesToRowsAndBack(benchmark::State& state) {
  const auto trees = CommandTree::trees(makeRows(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto rows = CommandTree::bindings(trees);
    auto rebuilt = CommandTree::trees(rows);
    benchmark::DoNotOptimize(rebuilt.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TreesToRowsAndBack)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_TreesToRows(benchmark::State& state) {
  const auto trees = CommandTree::trees(makeRows(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto rows = CommandTree::bindings(trees);
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_TreesToRows)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RowsToTrees(benchmark::State& state) {
  const auto rows = makeRows(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto trees = CommandTree::trees(rows);
    benchmark::DoNotOptimize(trees.data());
  }
}
BENCHMARK(BM_RowsToTrees)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same conversion at growing sizes: the time per binding stays flat.
BENCHMARK(BM_TreesToRowsAndBack)->RangeMultiplier(4)->Range(1000, 64000)->Unit(benchmark::kMillisecond);

// A whole document read, and written, for scale.
AppConfiguration makeConfiguration(int count) {
  AppConfiguration configuration;
  configuration.setBindings(makeRows(count));
  return configuration;
}

void BM_DocumentDecode(benchmark::State& state) {
  const QByteArray bytes = makeConfiguration(static_cast<int>(state.range(0))).encode();
  for (auto _ : state) {
    auto decoded = AppConfiguration::decode(bytes);
    benchmark::DoNotOptimize(decoded.value->commandTrees.data());
  }
}
BENCHMARK(BM_DocumentDecode)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DocumentEncode(benchmark::State& state) {
  const AppConfiguration configuration = makeConfiguration(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto written = configuration.encode();
    benchmark::DoNotOptimize(written.data());
  }
}
BENCHMARK(BM_DocumentEncode)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

ORVANE_QT_BENCHMARK_MAIN()
