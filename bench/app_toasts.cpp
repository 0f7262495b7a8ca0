// Main-thread time of showing a toast (target: under 16 ms, one frame), and of
// handing a notification to the desktop's service (which must not wait for it).
// Run under a display (or QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <benchmark/benchmark.h>

#include "platform/linux/FreedesktopNotificationCenter.h"
#include "platform/linux/X11PanelWindowing.h"
#include "app/Toasts.h"
#include "QtBenchmarkMain.h"

static void BM_ShowToast(benchmark::State& state) {
  ToastCenter center(std::make_shared<platform::linux_x11::X11PanelWindowing>(), [](double, std::function<void()>) {});  // dismissals are not timed here
  center.setAnimated(true);
  int i = 0;
  for (auto _ : state) {
    center.show(QStringLiteral("Configuration restored from a backup %1").arg(i++), 4.0,
                QStringLiteral("exclamationmark.triangle"));
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_ShowToast)->Unit(benchmark::kMillisecond);

static void BM_PostNotificationCall(benchmark::State& state) {
  // The call returns before the server answers; only the main thread's share is timed.
  platform::linux_x11::FreedesktopNotificationCenter center;
  for (auto _ : state) {
    center.add({QStringLiteral("id"), QStringLiteral("Benchmark"), std::nullopt, {}}, [](std::optional<QString>) {});
  }
}
BENCHMARK(BM_PostNotificationCall)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return runBenchmarks(argc, argv);
}
