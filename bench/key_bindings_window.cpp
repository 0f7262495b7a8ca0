// The key-bindings window on screen over 10,000 bindings: opening it (built,
// laid out and painted), one keystroke in the quick filter (derivations,
// table and paint), and a row edit (the main thread's part of the save: the
// edit, the store's in-memory update and notification, the window's reload
// and redraw; the file itself is written on the store's queue).
#include <benchmark/benchmark.h>

#include <QApplication>

#include "QtBenchmarkMain.h"
#include "WindowBenchSetup.h"

namespace {

// A window that answers every alert with its second button and reads the
// clipboard at once.
struct Setup : WindowBench {
  Setup() {
    alerts.answer = 1;
    capturesClipboard = false;
  }
};

// Typing a filter and deleting it again.
const QString kFilterTexts[] = {QStringLiteral("e"),      QStringLiteral("ec"),      QStringLiteral("ech"),
                                QStringLiteral("echo"),   QStringLiteral("echo 1"), QStringLiteral("echo 12"),
                                QString()};

// The inspector's road for one edit: a row's enabled flag, spread over the list.
void editRow(editor::KeyBindingsWindow& window, size_t i) {
  const auto& rows = *window.state().mirror().flatKeysAndActionRows();
  const FlatKeysAndActionRow row = rows[(i * 7919) % rows.size()];
  window.state().editing().updateRow(row.id, QStringLiteral("Edit"), [](FlatKeysAndActionRow r) {
    r.enabled = !r.enabled;
    return r;
  });
}

void BM_OpenWindow(benchmark::State& state) {
  Setup setup;
  for (auto _ : state) {
    auto window = setup.openWindow();
    settle(*window);
    state.PauseTiming();
    window.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FilterKeystroke(benchmark::State& state) {
  Setup setup;
  auto window = setup.openWindow();
  settle(*window);
  size_t i = 0;
  for (auto _ : state) {
    window->state().view().setSearchText(kFilterTexts[i++ % std::size(kFilterTexts)]);
    settle(*window);
  }
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(70);

void BM_RowEditSave(benchmark::State& state) {
  Setup setup;
  auto window = setup.openWindow();
  settle(*window);
  size_t i = 0;
  for (auto _ : state) {
    editRow(*window, i++);
    settle(*window);
  }
}
BENCHMARK(BM_RowEditSave)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return runBenchmarks(argc, argv);
}
// The same two steps without the window's redraw: what the window's state
// and the store take on the main thread.
namespace {

void BM_FilterKeystrokeStateOnly(benchmark::State& state) {
  Setup setup;
  auto window = setup.openWindow();
  settle(*window);
  size_t i = 0;
  for (auto _ : state) window->state().view().setSearchText(kFilterTexts[i++ % std::size(kFilterTexts)]);
}
BENCHMARK(BM_FilterKeystrokeStateOnly)->Unit(benchmark::kMillisecond)->Iterations(70);

void BM_RowEditStateOnly(benchmark::State& state) {
  Setup setup;
  auto window = setup.openWindow();
  settle(*window);
  size_t i = 0;
  for (auto _ : state) {
    editRow(*window, i++);
  }
}
BENCHMARK(BM_RowEditStateOnly)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
