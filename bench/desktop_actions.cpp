// Desktop operations against a real application in the test desktop:
//   tests/desktop/run-in-test-desktop.sh build/<config>/bin/bench_desktop_actions
// - a three-level menu press through the accessibility bus (target: 100 ms);
// - typing mode into a Qt text field: characters per second, none lost.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>

#include "actions/InsertTextExecutor.h"
#include "actions/InsertTextRuntime.h"
#include "actions/MenuCommands.h"
#include "desktop_actions2/TargetApp.h"
#include "platform/Alerts.h"
#include "platform/linux/AtspiMenuAccessibility.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11ClipboardCapture.h"
#include "platform/linux/X11ClipboardRequests.h"
#include "platform/linux/X11KeyTyper.h"
#include "platform/linux/XTestKeyEventPoster.h"
#include "platform/linux/X11Workspace.h"
#include "QtBenchmarkMain.h"

namespace {

using testdesktop::TargetApp;
using testdesktop::waitFor;

TargetApp& target() {
  static TargetApp app;
  static const bool ready = app.waitUntilFrontmost();
  if (!ready) std::fprintf(stderr, "the target application did not come to the front\n");
  return app;
}

void BM_MenuPressThreeLevels(benchmark::State& state) {
  TargetApp& app = target();
  platform::linux_x11::X11Workspace workspace;
  platform::linux_x11::AtspiMenuAccessibility accessibility;
  if (!waitFor([&] { return accessibility.applicationElement(app.pid()) != nullptr; })) {
    state.SkipWithError("the target is not on the accessibility bus");
    return;
  }
  actions::MenuCommands menus(workspace, accessibility);
  for (auto _ : state) {
    if (const auto failure = menus.pressMenuItemsOfFrontmostApplication({"File", "Export", "As Text…"})) {
      state.SkipWithError(failure->errorDescription().toStdString().c_str());
      return;
    }
  }
}
BENCHMARK(BM_MenuPressThreeLevels)->Unit(benchmark::kMillisecond)->Iterations(20);

class NoAlerts : public platform::Alerts {
 public:
  void showCriticalAlert(const QString&, const QString&) override {}
};

void BM_TypingModeIntoATextField(benchmark::State& state) {
  TargetApp& app = target();
  platform::linux_x11::QtPasteboard pasteboard;
  platform::linux_x11::XTestKeyEventPoster poster;
  platform::linux_x11::X11KeyTyper typer;
  platform::linux_x11::X11ClipboardRequests requests;
  platform::linux_x11::X11ClipboardCapture capture;
  platform::linux_x11::X11Workspace workspace;
  NoAlerts alerts;
  bool failed = false;
  const auto runtime = actions::makeInsertTextRuntime({pasteboard, poster, typer, requests, capture, workspace, alerts,
                                                       [] { return false; }, [] {}, [&] { failed = true; }, [] {}});
  actions::InsertTextExecutor executor;
  QString chunk;
  const QString alphabet = "The quick brown fox jumps over the lazy dog, 0123456789! ";
  while (chunk.size() < 1000) chunk += alphabet;
  chunk.truncate(1000);
  for (auto _ : state) {
    const QString expected = app.text() + chunk;
    executor.perform({Action::Kind::InsertTextInfo::Mode::typing, chunk}, runtime);
    // Done when the field shows every character, in order.
    if (failed || !waitFor([&] { return app.text() == expected; }, std::chrono::seconds(60))) {
      state.SkipWithError("characters were lost");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * chunk.size());
}
BENCHMARK(BM_TypingModeIntoATextField)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!testdesktop::isRunningInTestDesktop()) {
    std::fprintf(stderr, "run inside the test desktop: tests/desktop/run-in-test-desktop.sh %s\n", argv[0]);
    return 2;
  }
  QApplication application(argc, argv);
  return runBenchmarks(argc, argv);
}
