// What a leader tap leaves behind. Space, the hold leader of the one binding,
// goes down and up at once, so no binding runs and Space is typed: the key
// engine (sim event tap), the hint window (panel and controller, offscreen
// screen) and the tray icon, wired to each other as the app wires them, see
// every tap. The tray is drawn after each tap as the X tray draws it.
//
// Counter bytes_kept_per_tap: the heap in use after 1,000 taps less the heap
// before them, per tap, with every timer of the taps run out. Target: 0 (under
// 64 bytes, the noise of allocator bookkeeping), the same for 1,000 taps as
// for 100; a figure that grows with the taps is memory the app keeps for good.
// Argument: the hint delay in seconds (0: the panel shows at every press; 1:
// the tap is over before it would).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSystemTrayIcon>
#include <memory>
#include <thread>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_BENCH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_BENCH_ASAN 1
#endif
#endif
#if defined(ORVANE_BENCH_ASAN)
#include <sanitizer/allocator_interface.h>
#endif

#include "QtBenchmarkMain.h"
#include "app/BackupCommands.h"
#include "app/StatusMenu.h"
#include "app/StatusMenuModel.h"
#include "engine/KeyEventEngine.h"
#include "hint/HintPanel.h"
#include "hint/HintWindowController.h"
#include "hint/HintWindowTestStores.h"
#include "platform/sim/SimEventTap.h"
#include "platform/sim/SimPanelWindowing.h"
#include "platform/sim/SimPlatform.h"
#include "support/EngineStandIns.h"

namespace {

constexpr int kSpace = 49;
constexpr int kG = 5;

// Bytes the program has allocated and not freed.
double heapInUse() {
#if defined(ORVANE_BENCH_ASAN)
  return static_cast<double>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
  return static_cast<double>(mallinfo2().uordblks);
#else
  return 0;
#endif
}

struct App : HintWindowTestStores {
  std::shared_ptr<HintPanel> panel;
  std::shared_ptr<HintWindowController> controller;
  std::shared_ptr<platform::sim::SimEventTap> tap = std::make_shared<platform::sim::SimEventTap>();
  std::unique_ptr<KeyEventEngine> engine;
  std::unique_ptr<BackupCommands> backups;
  std::unique_ptr<StatusMenuModel> statusModel;
  std::unique_ptr<StatusMenu> statusMenu;
  QObject shell;  // the context the shell observes the engine's state in
  std::vector<NotificationObservation> observations;
  QImage tray{22, 22, QImage::Format_ARGB32_Premultiplied};
  double time = 2000;

  explicit App(double hintDelay) : HintWindowTestStores(std::make_shared<common::ManualClock>(1000.0)) {
    defaults->setValue("HintWindowDelayAfterSpaceKeyDown", hintDelay);
    FlatKeysAndActionRow row;
    row.leaderKey = LeaderKey::hold(kSpace, true);
    row.keys = {kG};
    row.action = Action(Action::Kind::OpenURL{QStringLiteral("https://example.com"), {}, {}, {}});
    saveBindings({row});
    store->configuration();

    panel = std::make_shared<HintPanel>(std::make_shared<platform::sim::SimPanelWindowing>());
    controller = std::make_shared<HintWindowController>(dependencies(), panel);
    panel->setController(controller.get());
    controller->prepareHintLists();

    engine = std::make_unique<KeyEventEngine>(tap, std::make_shared<platform::sim::SimWorkspace>(), clock, clock,
                                              std::make_shared<testing_support::IdleExecutor>(), controller, *store,
                                              *preferences, notifications);
    controller->setRequestStop([this] { engine->hintRequest([](EngineHintWindow& w) { w.stopShowingSharedWindow(); }); });

    backups = std::make_unique<BackupCommands>(*store, clock, BackupCommands::Hooks{});
    statusModel = std::make_unique<StatusMenuModel>(StatusMenuModel::Dependencies{defaults, [] { return false; }});
    statusMenu = std::make_unique<StatusMenu>(*statusModel, *backups, [](StatusMenuCommand) {});
    statusMenu->setStatusItem();
    for (const QString& name : NotificationNames::engineStateNames) {
      observations.emplace_back(name, [this, name](const QVariant&) { statusMenu->handleStateNotification(name); },
                                &shell, notifications);
    }
    engine->start();
    settle();
  }

  ~App() {
    observations.clear();
    engine.reset();
  }

  // Lets the engine thread and the main thread run what is queued.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      engine->performOnEngineThreadAndWait([] {});
      QApplication::processEvents();
    }
  }

  void drawTray() {
    tray.fill(Qt::transparent);
    QPainter painter(&tray);
    statusMenu->trayIcon()->icon().paint(&painter, tray.rect());
  }

  // Space down and up 50 ms later, then two seconds with nothing typed.
  void tapSpace() {
    tap->keyDown(kSpace, time);
    settle();
    drawTray();
    clock->advance(0.05);
    tap->keyUp(kSpace, time + 0.05);
    settle();
    drawTray();
    clock->advance(2);
    settle();
    drawTray();
    tap->clearReceived();
    tap->clearPosted();
    time += 3;
  }
};

void BM_BytesKeptPerSpaceTap(benchmark::State& state) {
  App app(static_cast<double>(state.range(0)));
  const int taps = static_cast<int>(state.range(1));
  // The first taps fill what is made once: caches, the event history's
  // fixed window, the panel's first show.
  for (int i = 0; i < 300; ++i) app.tapSpace();
  double kept = 0;
  for (auto _ : state) {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    const double before = heapInUse();
    for (int i = 0; i < taps; ++i) app.tapSpace();
    const double after = heapInUse();
    kept = (after - before) / taps;
  }
  state.counters["bytes_kept_per_tap"] = kept;
  state.counters["taps"] = taps;
}
BENCHMARK(BM_BytesKeptPerSpaceTap)
    ->Args({0, 100})
    ->Args({0, 1000})
    ->Args({1, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  return runBenchmarks(argc, argv);
}
