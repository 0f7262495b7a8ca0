// The key engine core on a large configuration: 10,000 enabled bindings under
// 4 leader keys. Targets: one key event handled in under 1 µs median and 5 µs
// at the 99th percentile (reported as the counters median_ns and p99_ns), and
// the runtime binding tree for a frontmost application built in under 10 ms.
#include <benchmark/benchmark.h>

#include "QtBenchmarkMain.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/KeyEventEngineCore.h"
#include "engine/RuntimeBindingTree.h"
#include "model/KeyCodes.h"

namespace {

using Core = KeyEventEngineCore;
using InputEvent = Core::InputEvent;

const LeaderKey kSpace = LeaderKey::hold(49, true);
const LeaderKey kPureZ = LeaderKey::hold(6, false);
const LeaderKey kOptionSpace = LeaderKey::tap(HotKey::combo(49, 0x800));
const LeaderKey kCommand = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command));

std::vector<int> triggerKeys() {
  std::vector<int> keys = availableMainKeyCodes();
  keys.resize(50);
  return keys;
}

// 2,500 two-key bindings per leader; every tenth row is scoped to some
// applications so the scope test runs too.
std::vector<FlatKeysAndActionRow> largeConfiguration() {
  std::vector<FlatKeysAndActionRow> rows;
  rows.reserve(10000);
  const std::vector<int> keys = triggerKeys();
  const LeaderKey leaders[] = {kSpace, kPureZ, kOptionSpace, kCommand};
  int n = 0;
  for (const LeaderKey& leader : leaders) {
    for (int first : keys) {
      for (int second : keys) {
        FlatKeysAndActionRow row;
        row.leaderKey = leader;
        row.keys = {first, second};
        // Half the rows carry a description; the others show the action's text.
        row.action = n % 2 == 0 ? Action(Action::Kind::RunShellCommand{QStringLiteral("echo %1").arg(n)},
                                         QStringLiteral("Binding number %1").arg(n))
                                : Action(Action::Kind::OpenApp{QStringLiteral("/usr/share/applications/app%1.desktop")
                                                                   .arg(n % 50),
                                                               n % 3 == 0, std::nullopt, std::nullopt});
        if (n % 10 == 0)
          row.applicationScope = ApplicationScope::only({QStringLiteral("/usr/share/applications/app%1.desktop").arg(n % 7)});
        else if (n % 10 == 5)
          row.applicationScope = ApplicationScope::allBut({QStringLiteral("/usr/share/applications/app%1.desktop").arg(n % 5)});
        rows.push_back(std::move(row));
        ++n;
      }
    }
  }
  return rows;
}

const QString kFrontmost = QStringLiteral("/usr/share/applications/app3.desktop");

void BM_BuildRuntimeBindingTree(benchmark::State& state) {
  const auto rows = largeConfiguration();
  for (auto _ : state) {
    RuntimeBindings trees = RuntimeBindingTreeBuilder::tree(rows, kFrontmost, {});
    benchmark::DoNotOptimize(trees);
  }
}
BENCHMARK(BM_BuildRuntimeBindingTree)->Unit(benchmark::kMillisecond);

// One cycle of typical use: ordinary typing, a hold-leader sequence with a
// prefix and a binding, a quick Space tap that is replayed, typing through
// Space, a combo tap leader sequence, and a pure hold leader.
std::vector<InputEvent> script(int cycles) {
  // The search trigger key (44) starts a search; that is measured on its own.
  std::vector<int> keys = triggerKeys();
  keys.erase(std::remove(keys.begin(), keys.end(), 44), keys.end());
  std::vector<InputEvent> events;
  qint64 id = 1;
  double t = 1000;
  auto add = [&](InputEvent::Kind kind, int key, double dt, quint32 carbon = 0, bool repeat = false) {
    t += dt;
    InputEvent e;
    e.id = id++;
    e.kind = kind;
    e.keyCode = key;
    e.timestamp = t;
    e.carbonModifiersCode = carbon;
    e.pressedModifiers = {(carbon & 0x100) != 0, (carbon & 0x200) != 0, (carbon & 0x800) != 0, (carbon & 0x1000) != 0};
    const auto bit = [carbon](int mask, quint32 key) { return (carbon & mask) ? key : 0u; };
    e.modifierKeys = bit(0x100, kLeftCommandKey) | bit(0x200, kLeftShiftKey) | bit(0x800, kLeftOptionKey) |
                     bit(0x1000, kLeftControlKey);
    e.isAutoRepeat = repeat;
    events.push_back(e);
  };
  const auto down = InputEvent::Kind::keyDown;
  const auto up = InputEvent::Kind::keyUp;
  const auto flags = InputEvent::Kind::flagsChanged;
  for (int c = 0; c < cycles; ++c) {
    const size_t n = keys.size();
    const int a = keys[static_cast<size_t>(c) % n], b = keys[(static_cast<size_t>(c) * 7 + 3) % n];
    // Typing.
    add(down, a, 0.5), add(up, a, 0.05), add(down, b, 0.05), add(up, b, 0.05);
    // Hold Space, prefix, binding, repeat, release.
    add(down, 49, 0.5), add(down, a, 0.3), add(down, b, 0.05), add(down, b, 0.05, 0, true), add(up, b, 0.02),
        add(up, a, 0.02), add(up, 49, 0.05);
    // Quick tap of Space, then typing through Space.
    add(down, 49, 0.5), add(up, 49, 0.05);
    add(down, 49, 0.5), add(down, a, 0.05), add(up, 49, 0.02), add(up, a, 0.02);
    // Combo tap leader: prefix and binding.
    add(flags, 58, 0.4, 0x800), add(down, 49, 0.1, 0x800), add(up, 49, 0.05, 0x800), add(flags, 58, 0.02),
        add(down, b, 0.1), add(up, b, 0.05), add(down, a, 0.1), add(up, a, 0.05);
    // Pure hold leader with an unmapped key.
    add(down, 6, 0.5), add(down, 300, 0.05), add(up, 300, 0.05), add(up, 6, 0.05);
  }
  return events;
}

void BM_HandleKeyEvent(benchmark::State& state) {
  Core core;
  core.bindings = RuntimeBindingTreeBuilder::tree(largeConfiguration(), kFrontmost, {});
  const Core::Preferences preferences;
  const std::vector<InputEvent> events = script(2000);
  std::vector<double> samples;
  samples.reserve(1 << 20);
  size_t next = 0;
  for (auto _ : state) {
    if (next == events.size()) {
      // Start the script over on a fresh core so times keep increasing.
      state.PauseTiming();
      RuntimeBindings bindings = std::move(core.bindings);
      core = Core();
      core.bindings = std::move(bindings);
      next = 0;
      state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    Core::Effects effects = core.handle(events[next++], preferences);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(effects);
    if (samples.size() < samples.capacity())
      samples.push_back(std::chrono::duration<double, std::nano>(end - start).count());
  }
  if (!samples.empty()) {
    std::sort(samples.begin(), samples.end());
    state.counters["median_ns"] = samples[samples.size() / 2];
    state.counters["p99_ns"] = samples[samples.size() * 99 / 100];
  }
}
BENCHMARK(BM_HandleKeyEvent);

// Starting a hint search lists and sorts all 10,000 bindings; each query key
// walks them again and keeps those that match.
void BM_StartHintSearch(benchmark::State& state) {
  const RuntimeBindings trees = RuntimeBindingTreeBuilder::tree(largeConfiguration(), kFrontmost, {});
  for (auto _ : state) {
    auto results = HintSearch::searchResults(trees, kSpace, {}, QString());
    benchmark::DoNotOptimize(results);
  }
}
BENCHMARK(BM_StartHintSearch)->Unit(benchmark::kMillisecond);

void BM_HintSearchQuery(benchmark::State& state) {
  const RuntimeBindings trees = RuntimeBindingTreeBuilder::tree(largeConfiguration(), kFrontmost, {});
  for (auto _ : state) {
    auto results = HintSearch::searchResults(trees, kSpace, {}, QStringLiteral("number 12"));
    benchmark::DoNotOptimize(results);
  }
}
BENCHMARK(BM_HintSearchQuery)->Unit(benchmark::kMillisecond);

}  // namespace

ORVANE_QT_BENCHMARK_MAIN()
