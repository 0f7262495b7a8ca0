// Editor logic on a large configuration: the quick filter, the conflict
// analysis, the outline presentation and the whole derivation pass.
#include <benchmark/benchmark.h>

#include "QtBenchmarkMain.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include "editor/KeyBindingConflicts.h"
#include "editor/KeyBindingDerivations.h"
#include "editor/KeyBindingFilter.h"
#include "editor/KeyBindingTreePresentation.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/KeyCodes.h"

namespace {

// 10,000 bindings under four leader keys. `dense`: every number's digits are
// a key path, so nearly every binding has a shorter binding on its path (a
// stress case). Otherwise shaped like a large real configuration: one-key
// bindings, and two- and three-key bindings in groups whose prefixes are not
// bindings themselves, with one in thirty a duplicate shortcut and one in
// fifty cut to a prefix of another; some branch actions, disabled rows, app
// scopes and assorted actions.
std::vector<FlatKeysAndActionRow> makeRows(int count, bool dense) {
  const std::vector<LeaderKey> leaders{LeaderKey::hold(49, true), LeaderKey::hold(48, false),
                                       LeaderKey::tap(HotKey::combo(49, 0x100)),
                                       LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option))};
  // The sparse shape indexes up to keys[59], so at least 60 key codes are needed.
  const auto keys = availableMainKeyCodes();
  const auto key = [&keys](int i) { return keys[static_cast<size_t>(i % 40)]; };
  // The fixed seed gives the same rows on each run, which keeps timings comparable. The rows share
  // one stream of draws, so adding or reordering a draw changes the rows after it.
  QRandomGenerator random(7);
  std::vector<FlatKeysAndActionRow> rows;
  rows.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    FlatKeysAndActionRow row;
    row.leaderKey = leaders[static_cast<size_t>(i % 4)];
    // Four consecutive rows share n, one under each leader.
    const int n = i / 4;
    if (dense) {
      // About one row in thirty takes a random number from 0 to n instead of its own, which
      // repeats a path from the numbers up to n.
      int m = random.bounded(30) == 0 ? random.bounded(n + 1) : n;
      // Writes m in base 40, highest digit first. For m = 2499 the digits come out as 19, 22 and
      // 1, giving keys[1], keys[22], keys[19]; the numbers 62 and 1 give its two prefixes. The
      // do-while lets m = 0 still produce one key.
      do {
        row.keys.insert(row.keys.begin(), key(m));
        m /= 40;
      } while (m > 0);
    } else if (n < 20) {
      row.keys = {keys[static_cast<size_t>(40 + n)]};
    } else if (n < 820) {
      row.keys = {key((n - 20) / 40), key(n - 20)};
    } else {
      // For n = 2000, m is 1180: 20 + 1180 / 400 = 22, (1180 / 40) % 10 = 9 and 1180 % 40 = 20, so
      // the path is keys[22], keys[9], keys[20].
      const int m = n - 820;
      row.keys = {keys[static_cast<size_t>(20 + m / 400)], key((m / 40) % 10), key(m)};
    }
    // Steps back by a multiple of four to stay under the same leader. For i = 10 the draw is 0 or
    // 1, which picks row 6 or row 2. Requiring i >= 4 keeps the bound i / 4 above zero.
    if (!dense && i >= 4 && random.bounded(30) == 0) {
      row.keys = rows[static_cast<size_t>(i - 4 * (1 + random.bounded(i / 4)))].keys;
    } else if (!dense && row.keys.size() > 1 && random.bounded(50) == 0) {
      row.keys.pop_back();
    }
    row.enabled = random.bounded(10) != 0;
    if (random.bounded(8) == 0) row.holdContinuationIndexAfterAction = -1;
    // Two of the five outcomes set a scope; the other three leave the row's default.
    switch (random.bounded(5)) {
      case 0:
        row.applicationScope =
            ApplicationScope::only({QStringLiteral("/usr/share/applications/app%1.desktop").arg(random.bounded(20))});
        break;
      case 1: row.applicationScope = ApplicationScope::allBut({QStringLiteral("/usr/bin/tool%1").arg(random.bounded(5))}); break;
      default: break;
    }
    switch (random.bounded(5)) {
      case 0:
        row.action = Action(Action::Kind::OpenApp{QStringLiteral("/usr/share/applications/app%1.desktop").arg(i % 50), false, {}, {}});
        break;
      case 1: row.action = Action(Action::Kind::OpenURL{QStringLiteral("https://example.com/page/%1").arg(i), {}, {}, {}}); break;
      case 2:
        row.action = Action(Action::Kind::RunShellCommand{QStringLiteral("echo binding %1 | wc -c").arg(i)},
                            QStringLiteral("count %1").arg(i));
        break;
      case 3: row.action = Action(Action::Kind::OpenFile{QStringLiteral("/home/me/Documents/report-%1.pdf").arg(i), {}}); break;
      default: row.action = Action(Action::Kind::Sleep{}); break;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Built once, on the first call, and shared by the benchmarks that read it. They fetch it before
// their loops, so building the rows is not timed.
const std::vector<FlatKeysAndActionRow>& rows10k() {
  static const auto rows = makeRows(10000, false);
  return rows;
}

const std::vector<FlatKeysAndActionRow>& denseRows10k() {
  static const auto rows = makeRows(10000, true);
  return rows;
}

void BM_FilterThreeConditions(benchmark::State& state) {
  const auto& rows = rows10k();
  const auto expression = editor::KeyBindingFilterExpression::from("key:space, action:open, status:yes");
  size_t matched = 0;
  for (auto _ : state) {
    // Reset on each iteration, so the counter reports the matches of one pass and not a running
    // sum.
    matched = 0;
    for (const auto& row : rows) matched += expression->matches(row) ? 1 : 0;
    benchmark::DoNotOptimize(matched);
  }
  state.counters["matched"] = static_cast<double>(matched);
}
BENCHMARK(BM_FilterThreeConditions)->Unit(benchmark::kMillisecond);

// The costly columns all built: the first two conditions pass for many rows,
// the search over the whole text fails.
void BM_FilterWholeTextNoMatch(benchmark::State& state) {
  const auto& rows = rows10k();
  const auto expression = editor::KeyBindingFilterExpression::from("k:space, target:e, nothing like this");
  for (auto _ : state) {
    size_t matched = 0;
    for (const auto& row : rows) matched += expression->matches(row) ? 1 : 0;
    benchmark::DoNotOptimize(matched);
  }
}
BENCHMARK(BM_FilterWholeTextNoMatch)->Unit(benchmark::kMillisecond);

void conflictAnalysis(benchmark::State& state, const std::vector<FlatKeysAndActionRow>& rows) {
  // An extra, untimed run that supplies the counter.
  state.counters["rowsWithConflicts"] = editor::ShortcutConflict::conflictsByRowID(rows).size();
  for (auto _ : state) {
    auto shortcuts = editor::ShortcutConflict::conflictsByRowID(rows);
    auto taps = editor::HoldLeaderTapBehaviorConflict::conflictsByRowID(rows);
    // The three analyses are timed together, so the result is their sum.
    auto effects = editor::ShortcutPrefixActionEffect::effectsByRowID(rows);
    benchmark::DoNotOptimize(shortcuts);
    benchmark::DoNotOptimize(taps);
    benchmark::DoNotOptimize(effects);
  }
}

void BM_ConflictAnalysis(benchmark::State& state) { conflictAnalysis(state, rows10k()); }
BENCHMARK(BM_ConflictAnalysis)->Unit(benchmark::kMillisecond);

void BM_ConflictAnalysisDense(benchmark::State& state) { conflictAnalysis(state, denseRows10k()); }
BENCHMARK(BM_ConflictAnalysisDense)->Unit(benchmark::kMillisecond);

void BM_TreePresentation(benchmark::State& state) {
  const auto& rows = rows10k();
  for (auto _ : state) {
    // The tree is also destroyed within the iteration, so the time covers building and freeing it.
    editor::KeyBindingTreePresentation tree(rows, {});
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_TreePresentation)->Unit(benchmark::kMillisecond);

void BM_AllDerivations(benchmark::State& state) {
  // This copy into an optional is made once, outside the timed loop.
  const std::optional<std::vector<FlatKeysAndActionRow>> rows = rows10k();
  for (auto _ : state) {
    // Uses the same query text as BM_FilterThreeConditions, so the two results can be set side by
    // side.
    auto derivations = editor::KeyBindingDerivations::make(rows, "key:space, action:open, status:yes", {},
                                                           std::nullopt, {}, "also-active");
    benchmark::DoNotOptimize(derivations);
  }
}
BENCHMARK(BM_AllDerivations)->Unit(benchmark::kMillisecond);

}  // namespace

ORVANE_QT_BENCHMARK_MAIN()
