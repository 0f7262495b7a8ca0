// The key-bindings window on screen over 10,000 bindings: opening it (built,
// laid out and painted), one keystroke in the quick filter (derivations,
// table and paint), and a row edit (the main thread's part of the save: the
// edit, the store's in-memory update and notification, the window's reload
// and redraw; the file itself is written on the store's queue).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "QtBenchmarkMain.h"
#include "WindowBenchRows.h"
#include "editor/list/CustomizableKeyBindingsTable.h"
#include "editor/window/KeyBindingsWindow.h"
#include "editor/window/KeyBindingsWorkspaceView.h"
#include "platform/FileUserDefaults.h"
#include "platform/sim/SimPasteboard.h"
#include "store/ConfigurationStore.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

namespace {

class NoAlerts final : public editor::KeyBindingsAlertPresenter {
 public:
  int runModal(const editor::KeyBindingsAlert&) override { return 1; }
};

struct Setup {
  QTemporaryDir dir;
  AppConfiguration initial;
  NotificationCenter center;
  std::shared_ptr<platform::FileUserDefaults> defaults =
      std::make_shared<platform::FileUserDefaults>(dir.path() + QStringLiteral("/prefs"), QStringLiteral("bench"));
  PreferencesManager preferences{defaults};
  std::unique_ptr<ConfigurationStore> store;
  NoAlerts alerts;
  platform::sim::SimPasteboard pasteboard;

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

// Typing a filter and deleting it again.
const QString kFilterTexts[] = {QStringLiteral("e"),      QStringLiteral("ec"),      QStringLiteral("ech"),
                                QStringLiteral("echo"),   QStringLiteral("echo 1"), QStringLiteral("echo 12"),
                                QString()};

// The inspector's road for one edit: a row's enabled flag, spread over the list.
void editRow(editor::KeyBindingsWindow& window, size_t i) {
  const auto& rows = *window.state().flatKeysAndActionRows();
  const FlatKeysAndActionRow row = rows[(i * 7919) % rows.size()];
  window.state().updateRow(row.id, QStringLiteral("Edit"), [](FlatKeysAndActionRow r) {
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
    window->state().setSearchText(kFilterTexts[i++ % std::size(kFilterTexts)]);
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
  for (auto _ : state) window->state().setSearchText(kFilterTexts[i++ % std::size(kFilterTexts)]);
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
