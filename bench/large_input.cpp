// Large input in the key-bindings window over its 10,000 bindings: merging a
// package of 1,000, 10,000 and 100,000 new rows (half of them duplicates) in
// the store's merge alone; a paste and an import of such a package through
// the window, timed as the longest the main thread stands still from the
// command until the rows show (reported as the iteration time; the whole
// main-thread total as a counter); and the window's command keys with 16 MB
// of text on the clipboard. The merge as it was and the clipboard check each
// key made before run beside them for comparison.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "QtBenchmarkMain.h"
#include "WindowBenchRows.h"
#include "editor/list/CustomizableKeyBindingsTable.h"
#include "editor/window/KeyBindingsWindow.h"
#include "editor/window/KeyBindingsWorkspaceView.h"
#include "platform/FileUserDefaults.h"
#include "platform/sim/SimClipboardCapture.h"
#include "platform/sim/SimPasteboard.h"
#include "store/ConfigurationStore.h"
#include "store/KeyBindingPackage.h"
#include "store/NotificationNames.h"
#include "store/PackageMerge.h"
#include "store/PackagePasteboard.h"
#include "store/PreferencesManager.h"

namespace {

// "Merge New" for an import; Skip (applied to all) for a duplicate.
class MergingAlerts final : public editor::KeyBindingsAlertPresenter {
 public:
  int runModal(const editor::KeyBindingsAlert&) override { return 0; }
  int runModalWithCheckbox(const editor::KeyBindingsAlert&, const QString&, bool& checked) override {
    checked = true;
    return 1;
  }
};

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

struct Setup {
  QTemporaryDir dir;
  AppConfiguration initial;
  NotificationCenter center;
  std::shared_ptr<platform::FileUserDefaults> defaults =
      std::make_shared<platform::FileUserDefaults>(dir.path() + QStringLiteral("/prefs"), QStringLiteral("bench"));
  PreferencesManager preferences{defaults};
  std::unique_ptr<ConfigurationStore> store;
  MergingAlerts alerts;
  platform::sim::SimPasteboard pasteboard;
  platform::sim::SimClipboardCapture capture{pasteboard};
  QString chosenFile;

  Setup() {
    initial.setBindings(windowRows());
    ConfigurationStore::Options options;
    options.configURL = dir.path() + QStringLiteral("/config.json");
    options.notificationCenter = &center;
    options.legacyConfigurationProvider = [this] { return initial; };
    store = std::make_unique<ConfigurationStore>(options);
    store->configuration();
  }
  ~Setup() { store->flushPendingWrites(); }

  std::unique_ptr<editor::KeyBindingsWindow> openWindow() {
    editor::KeyBindingsWindow::Dependencies d;
    d.store = store.get();
    d.preferences = &preferences;
    d.notifications = &center;
    d.alerts = &alerts;
    d.state.pasteboard = &pasteboard;
    d.state.clipboardCapture = &capture;
    d.state.chooseFile = [this](const editor::KeyBindingsFilePanel&) { return std::optional<QString>(chosenFile); };
    auto window = std::make_unique<editor::KeyBindingsWindow>(std::move(d));
    window->resize(1200, 800);
    window->show();
    QCoreApplication::processEvents();
    return window;
  }
};

void settle(editor::KeyBindingsWindow& window) {
  window.refreshNow();
  window.workspace()->table()->viewport()->repaint();
  QCoreApplication::processEvents();
}

// Main-thread slices from `start` until the window shows the read package:
// the longest and the sum, in seconds.
struct Slices {
  double longest = 0;
  double total = 0;
  void add(const QElapsedTimer& timer) {
    const double s = double(timer.nsecsElapsed()) / 1e9;
    longest = std::max(longest, s);
    total += s;
  }
};

Slices runUntilShown(editor::KeyBindingsWindow& window, const std::function<void()>& start) {
  Slices slices;
  QElapsedTimer timer;
  timer.start();
  start();
  slices.add(timer);
  while (window.state().isReadingPackage()) {
    timer.start();
    QCoreApplication::processEvents();
    slices.add(timer);
  }
  timer.start();
  settle(window);
  slices.add(timer);
  return slices;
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

void BM_WindowPaste(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Setup setup;
    const QByteArray bytes = packageBytes(packageRows(size_t(state.range(0)), windowRows(), false));
    setup.pasteboard.clearContents();
    setup.pasteboard.setData(KeyBindingPackage::pasteboardType, bytes);
    auto window = setup.openWindow();
    settle(*window);
    const size_t before = window->state().flatKeysAndActionRows()->size();
    state.ResumeTiming();
    const Slices slices = runUntilShown(*window, [&] { window->state().pasteKeyBindings(); });
    state.SetIterationTime(slices.longest);
    state.counters["main_thread_total_ms"] = slices.total * 1000;
    state.counters["rows_added"] = double(window->state().flatKeysAndActionRows()->size() - before);
  }
}
BENCHMARK(BM_WindowPaste)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_WindowImport(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Setup setup;
    setup.chosenFile = setup.dir.path() + QStringLiteral("/in.ovbindings");
    QFile file(setup.chosenFile);
    if (!file.open(QIODevice::WriteOnly)) state.SkipWithError("cannot write the package");
    file.write(packageBytes(packageRows(size_t(state.range(0)), windowRows(), false)));
    file.close();
    auto window = setup.openWindow();
    settle(*window);
    const size_t before = window->state().flatKeysAndActionRows()->size();
    state.ResumeTiming();
    const Slices slices = runUntilShown(*window, [&] { window->state().importKeyBindings(); });
    state.SetIterationTime(slices.longest);
    state.counters["main_thread_total_ms"] = slices.total * 1000;
    state.counters["rows_added"] = double(window->state().flatKeysAndActionRows()->size() - before);
  }
}
BENCHMARK(BM_WindowImport)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// One command key (j: the next row) with 16 MB of text on the clipboard.
void BM_CommandKeyWithLargeClipboard(benchmark::State& state) {
  Setup setup;
  setup.pasteboard.clearContents();
  setup.pasteboard.setString(largeClipboardText());
  auto window = setup.openWindow();
  settle(*window);
  constexpr int kJ = 38;
  for (auto _ : state) {
    window->handleKeyPress(kJ, Qt::NoModifier, QStringLiteral("j"), false);
    settle(*window);
  }
}
BENCHMARK(BM_CommandKeyWithLargeClipboard)->Unit(benchmark::kMillisecond)->Iterations(10);

// What each command key did before: read the whole clipboard for a package.
void BM_ClipboardCheckPerKeyAsItWas(benchmark::State& state) {
  platform::sim::SimPasteboard pasteboard;
  pasteboard.setString(largeClipboardText());
  for (auto _ : state) benchmark::DoNotOptimize(KeyBindingPackagePasteboard::containsKeyBindings(pasteboard));
}
BENCHMARK(BM_ClipboardCheckPerKeyAsItWas)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return runBenchmarks(argc, argv);
}
