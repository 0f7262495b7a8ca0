// Large input in the key-bindings window over its 10,000 bindings: merging a
// package of 1,000, 10,000 and 100,000 new rows (half of them duplicates) in
// the store's merge alone; a paste, an import with "Merge New" and one with
// "Replace All" of such a package through the window, timed as the longest
// the main thread stands still (a heartbeat on the main thread) from the
// command until the rows show, reported as the iteration time, with the wall
// time and the most processor time the main thread spent between two beats
// (busy_ms: about what the stall is on an idle machine) as counters; a paste
// into the window with its inspector, timed until the window is idle (run it
// in the test desktop with QT_QPA_PLATFORM=xcb for the accessibility bridge
// the app feeds there); sorting
// and the outline over the rows such a paste leaves; and the window's
// commands with 16 MB of text on the clipboard.
// The merge as it was and the clipboard check each key made before run
// beside them for comparison.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <algorithm>

#include "QtBenchmarkMain.h"
#include "WindowBenchSetup.h"
#include "editor/window/KeyBindingsCommands.h"
#include "store/KeyBindingPackage.h"
#include "store/PackageMerge.h"
#include "store/PackagePasteboard.h"

namespace {

// `count` rows of four keys each, none of them the window's shortcuts; with
// `duplicates`, every other one repeats a shortcut of `current`.
std::vector<FlatKeysAndActionRow> packageRows(size_t count, const std::vector<FlatKeysAndActionRow>& current,
                                              bool duplicates) {
  const auto keys = availableMainKeyCodes();
  const size_t n = keys.size();
  std::vector<FlatKeysAndActionRow> rows;
  rows.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    FlatKeysAndActionRow row;
    if (duplicates && i % 2 == 0) {
      row = current[i / 2 % current.size()];
      row.id = QUuid::createUuid();
    } else {
      row.keys = {keys[i / (n * n * n) % n], keys[i / (n * n) % n], keys[i / n % n], keys[i % n]};
      row.action = Action(Action::Kind::RunShellCommand{QStringLiteral("echo pasted %1").arg(i)}, QStringLiteral("pasted"));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// 16 MB of text that parses as JSON but holds no key bindings: a reader
// gets through all of it before it can tell.
QString largeClipboardText() {
  QByteArray text = "[0";
  text.reserve(16 * 1024 * 1024);
  while (text.size() < 16 * 1024 * 1024 - 2) text += ",0";
  return QString::fromLatin1(text + "]");
}

QByteArray packageBytes(const std::vector<FlatKeysAndActionRow>& rows) {
  return KeyBindingPackageCodec::encode(KeyBindingPackage::make(rows, QDateTime::currentDateTimeUtc()));
}

void BM_MergeOnly(benchmark::State& state) {
  const std::vector<FlatKeysAndActionRow> current = packageRows(size_t(state.range(0)), windowRows(), false);
  const std::vector<FlatKeysAndActionRow> imported = packageRows(size_t(state.range(0)), current, true);
  for (auto _ : state) {
    auto result = KeyBindingPackageMergeResult::merging(
        current, imported, [](const auto&) { return std::optional(KeyBindingPackageDuplicateDecision::skip); });
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_MergeOnly)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The merge as it was, for comparison: every imported row searched for in
// every row before it.
std::optional<KeyBindingPackageMergeResult> scanningMerge(const std::vector<FlatKeysAndActionRow>& currentRows,
                                                          const std::vector<FlatKeysAndActionRow>& importedRows) {
  const auto holdsId = [](const std::vector<FlatKeysAndActionRow>& rows, const QUuid& id) {
    return std::any_of(rows.begin(), rows.end(), [&](const FlatKeysAndActionRow& r) { return r.id == id; });
  };
  const auto duplicateOf = [](const std::vector<FlatKeysAndActionRow>& rows, const FlatKeysAndActionRow& row) {
    return std::find_if(rows.begin(), rows.end(), [&](const FlatKeysAndActionRow& r) {
      return KeyBindingPackageMergeResult::isDuplicate(r, row);
    });
  };
  std::vector<FlatKeysAndActionRow> working = currentRows;
  for (const FlatKeysAndActionRow& imported : importedRows) {
    if (duplicateOf(working, imported) == working.end()) {
      FlatKeysAndActionRow row = imported;
      if (holdsId(working, row.id)) row.id = QUuid::createUuid();
      working.push_back(std::move(row));
    }
  }
  KeyBindingPackageMergeResult result;
  result.rows = currentRows;
  for (const FlatKeysAndActionRow& imported : importedRows) {
    if (duplicateOf(result.rows, imported) != result.rows.end()) {
      ++result.skippedCount;
      continue;
    }
    FlatKeysAndActionRow row = imported;
    if (holdsId(result.rows, row.id)) row.id = QUuid::createUuid();
    result.selectedIDs.insert(row.id);
    result.rows.push_back(std::move(row));
    ++result.appendedCount;
  }
  return result;
}

void BM_MergeOnlyScanning(benchmark::State& state) {
  const std::vector<FlatKeysAndActionRow> current = packageRows(size_t(state.range(0)), windowRows(), false);
  const std::vector<FlatKeysAndActionRow> imported = packageRows(size_t(state.range(0)), current, true);
  for (auto _ : state) {
    auto result = scanningMerge(current, imported);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_MergeOnlyScanning)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The window as the app opens it: with the inspector beside the list.
std::unique_ptr<editor::KeyBindingsWindow> openWindowWithInspector(WindowBench& bench) {
  editor::KeyBindingsWindow::Dependencies d = bench.harness.dependencies();
  d.alerts = &bench.alerts;
  d.state.clipboardCapture = &bench.capture;
  d.inspector = editor::KeyBindingInspectorViewDependencies{};
  auto window = std::make_unique<editor::KeyBindingsWindow>(std::move(d));
  window->resize(1200, 800);
  window->show();
  QCoreApplication::processEvents();
  return window;
}

// As measureStall, and then a second more of the event loop, so that work
// the window queued for later turns counts too.
StallMeasure measureStallUntilIdle(editor::KeyBindingsWindow& window, const std::function<void()>& start,
                                   const std::function<bool()>& done) {
  MainThreadStallProbe probe;
  QElapsedTimer wall;
  wall.start();
  probe.start();
  QCoreApplication::processEvents();
  start();
  while (!done()) QCoreApplication::processEvents();
  settle(window);
  const double doneAt = double(wall.nsecsElapsed()) / 1e9;
  QElapsedTimer tail;
  tail.start();
  while (tail.elapsed() < 1000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  const double longest = probe.stop();
  return {longest, doneAt, probe.longestBusySeconds()};
}

// A package of `rows` new bindings on the clipboard, as a copy leaves it.
void copyPackage(WindowBench& bench, size_t rows) {
  bench.pasteboard.clearContents();
  bench.pasteboard.setData(KeyBindingPackage::pasteboardType, packageBytes(packageRows(rows, windowRows(), false)));
}

void reportStall(benchmark::State& state, const StallMeasure& measure) {
  state.SetIterationTime(measure.longest);
  state.counters["wall_ms"] = measure.wall * 1000;
  state.counters["busy_ms"] = measure.longestBusy * 1000;
}

void BM_WindowPaste(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    WindowBench bench;
    copyPackage(bench, size_t(state.range(0)));
    auto window = bench.openWindow();
    settle(*window);
    const size_t before = window->state().mirror().flatKeysAndActionRows()->size();
    state.ResumeTiming();
    reportStall(state, measureStall(
                           *window, [&] { window->state().editing().pasteKeyBindings(); },
                           [&] { return !window->state().editing().isReadingPackage(); }));
    state.counters["rows_added"] = double(window->state().mirror().flatKeysAndActionRows()->size() - before);
  }
}
BENCHMARK(BM_WindowPaste)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The paste as a person makes it in the app: the window with its inspector,
// one binding selected, then the package pasted. Timed from the command
// until the window is idle: the rows show, the inspector shows the pasted
// selection, and a further second of the event loop (work queued for later
// turns, such as a list built a few rows per turn) counts too.
void BM_WindowPasteUntilIdle(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    WindowBench bench;
    copyPackage(bench, size_t(state.range(0)));
    auto window = openWindowWithInspector(bench);
    settle(*window);
    window->state().selection().setSelectedRowIDs({window->state().mirror().flatKeysAndActionRows()->front().id});
    settle(*window);
    state.ResumeTiming();
    const StallMeasure measure = measureStallUntilIdle(
        *window, [&] { window->state().editing().pasteKeyBindings(); },
        [&] { return !window->state().editing().isReadingPackage() && window->state().selection().selectedRowIDs().size() > 1; });
    reportStall(state, measure);
    state.counters["selected"] = double(window->state().selection().selectedRowIDs().size());
  }
}
BENCHMARK(BM_WindowPasteUntilIdle)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Import of a package file: range(1) is the answer to "Merge New" (0) or
// "Replace All" (1); with "Merge New", half the rows are duplicates, all
// skipped with one answer.
void BM_WindowImport(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    WindowBench bench;
    bench.alerts.answer = int(state.range(1));
    bench.chosenFile = bench.dir.path() + QStringLiteral("/in.ovbindings");
    QFile file(bench.chosenFile);
    if (!file.open(QIODevice::WriteOnly)) state.SkipWithError("cannot write the package");
    file.write(packageBytes(packageRows(size_t(state.range(0)), windowRows(), state.range(1) == 0)));
    file.close();
    auto window = bench.openWindow();
    settle(*window);
    state.ResumeTiming();
    reportStall(state, measureStall(
                           *window, [&] { window->state().editing().importKeyBindings(); },
                           [&] { return !window->state().editing().isReadingPackage(); }));
    state.counters["rows"] = double(window->state().mirror().flatKeysAndActionRows()->size());
  }
}
BENCHMARK(BM_WindowImport)
    ->ArgNames({"rows", "replace"})
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// What the window does next over the 110,000 rows a paste of 100,000 left:
// sort by the Action column (0) or show the outline (1). Each iteration's
// time is the longest stall, up to the rows shown in the new order or view.
void BM_WindowAfterLargePaste(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    WindowBench bench;
    copyPackage(bench, 100000);
    auto window = bench.openWindow();
    settle(*window);
    window->state().editing().pasteKeyBindings();
    while (window->state().editing().isReadingPackage()) QCoreApplication::processEvents();
    settle(*window);
    state.ResumeTiming();
    const std::function<void()> command = [&] {
      if (state.range(0) == 0) {
        window->state().view().setSortOrder({{editor::KeyBindingSortDescriptor::Column::action, true}});
      } else {
        window->state().preferences().setKeyBindingsViewMode(editor::KeyBindingsViewMode::tree);
      }
    };
    // A new sort order over this many rows is worked out on another thread:
    // timed until the rows show in it.
    reportStall(state, measureStall(*window, command, [&] { return !window->state().mirror().isSortingAway(); }));
  }
}
BENCHMARK(BM_WindowAfterLargePaste)
    ->ArgName("command")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// The window's commands with 16 MB of text on the clipboard: j (next row),
// x (the enabled switch of the selection), copy, and a paste that finds no
// key bindings in it. Each iteration's time is the longest stall.
void BM_CommandsWithLargeClipboard(benchmark::State& state) {
  WindowBench bench;
  bench.pasteboard.clearContents();
  bench.pasteboard.setString(largeClipboardText());
  auto window = bench.openWindow();
  settle(*window);
  namespace Key = editor::KeyBindingsKeyCode;
  const std::vector<std::function<void()>> commands{
      [&] { window->handleKeyPress(Key::j, Qt::NoModifier, QStringLiteral("j"), false); },
      [&] { window->handleKeyPress(Key::x, Qt::NoModifier, QStringLiteral("x"), false); },
      [&] { window->state().editing().copySelectedKeyBindings(); },
      [&] { window->state().editing().pasteKeyBindings(); },
  };
  const auto command = commands[size_t(state.range(0))];
  for (auto _ : state) {
    if (state.range(0) >= 2) {  // a copy puts its rows on the clipboard
      state.PauseTiming();
      bench.pasteboard.clearContents();
      bench.pasteboard.setString(largeClipboardText());
      state.ResumeTiming();
    }
    reportStall(state, measureStall(*window, command, [&] { return !window->state().editing().isReadingPackage(); }));
  }
}
BENCHMARK(BM_CommandsWithLargeClipboard)
    ->ArgName("command")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// What each command key did before: read the whole clipboard for a package.
void BM_ClipboardCheckPerKeyAsItWas(benchmark::State& state) {
  platform::sim::SimPasteboard pasteboard;
  pasteboard.setString(largeClipboardText());
  for (auto _ : state) benchmark::DoNotOptimize(KeyBindingPackagePasteboard::containsKeyBindings(pasteboard));
}
BENCHMARK(BM_ClipboardCheckPerKeyAsItWas)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Off screen unless a platform is named: run in the test desktop with
  // QT_QPA_PLATFORM=xcb, the window also feeds the accessibility bridge, as
  // the app does there.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return runBenchmarks(argc, argv);
}
