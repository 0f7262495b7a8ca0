// The X11 tap's cost to the user, measured against a real X server: run it in
// the test desktop,
//   tests/desktop/run-in-test-desktop.sh build/<config>/bin/bench_x11_tap
// - press-to-target time of an ordinary key, without and with the tap and the
//   engine running (idle keys are only observed, never grabbed);
// - release-to-target time of a tapped Space (swallowed, then replayed), also
//   while 10,000 bindings are reloaded without pause;
// - post-to-target time of a key the app posts as its own;
// - the tap's own conversion work per event.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <chrono>
#include <vector>

#include "QtBenchmarkMain.h"
#include "TapEngine.h"
#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/X11EventTap.h"
#include "platform/linux/X11KeyEventConverter.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using Clock = std::chrono::steady_clock;

// A focused window that receives the keys, and a second connection that types
// them with XTest, as a user's input method would.
struct Desk {
  Display* target = XOpenDisplay(nullptr);
  Display* user = XOpenDisplay(nullptr);
  Window window = 0;

  Desk() {
    if (!target || !user) return;
    window = XCreateSimpleWindow(target, DefaultRootWindow(target), 0, 0, 200, 100, 0, 0, 0);
    XSelectInput(target, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapRaised(target, window);
    for (XEvent e; XNextEvent(target, &e), e.type != MapNotify;) {
    }
    XSetInputFocus(target, window, RevertToParent, CurrentTime);
    XSync(target, False);
  }
  bool ok() const { return window != 0; }
  void type(int macKeyCode, bool press) {
    XTestFakeKeyEvent(user, *platform::linux_x11::xKeycodeForMacKeyCode(macKeyCode), press, CurrentTime);
    XFlush(user);
  }
  // Waits for the target's next key event of that kind.
  void awaitKey(int type) {
    for (XEvent e;;) {
      XNextEvent(target, &e);
      if (e.type == type) return;
    }
  }
};

Desk& desk() {
  static Desk d;
  return d;
}

void reportPercentiles(benchmark::State& state, std::vector<double>& microseconds) {
  if (microseconds.empty()) return;
  std::sort(microseconds.begin(), microseconds.end());
  state.counters["p50_us"] = microseconds[microseconds.size() / 2];
  state.counters["p99_us"] = microseconds[std::min(microseconds.size() - 1, microseconds.size() * 99 / 100)];
}

void pressToTarget(benchmark::State& state, bool withTap) {
  if (!desk().ok()) {
    state.SkipWithError("no X display: run in tests/desktop/run-in-test-desktop.sh");
    return;
  }
  std::unique_ptr<TapEngine> engine;
  if (withTap) engine = std::make_unique<TapEngine>();
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = Clock::now();
    desk().type(0, true);  // A
    desk().awaitKey(KeyPress);
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    state.SetIterationTime(elapsed.count());
    samples.push_back(elapsed.count() * 1e6);
    desk().type(0, false);
    desk().awaitKey(KeyRelease);
  }
  reportPercentiles(state, samples);
}

void BM_OrdinaryKeyPressToTarget_WithoutTap(benchmark::State& state) { pressToTarget(state, false); }
void BM_OrdinaryKeyPressToTarget_WithTap(benchmark::State& state) { pressToTarget(state, true); }
BENCHMARK(BM_OrdinaryKeyPressToTarget_WithoutTap)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrdinaryKeyPressToTarget_WithTap)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

// Time from the release of a tapped Space to its replayed press at the target.
void measureTappedSpace(benchmark::State& state) {
  std::vector<double> samples;
  for (auto _ : state) {
    desk().type(49, true);
    desk().type(49, false);
    const auto released = Clock::now();
    desk().awaitKey(KeyPress);  // the replayed Space
    const std::chrono::duration<double> elapsed = Clock::now() - released;
    state.SetIterationTime(elapsed.count());
    samples.push_back(elapsed.count() * 1e6);
    desk().awaitKey(KeyRelease);
  }
  reportPercentiles(state, samples);
}

// A quick tap of the hold leader: swallowed on press, replayed on release.
void BM_TappedSpaceReleaseToTarget(benchmark::State& state) {
  if (!desk().ok()) {
    state.SkipWithError("no X display: run in tests/desktop/run-in-test-desktop.sh");
    return;
  }
  TapEngine engine;
  measureTappedSpace(state);
}
BENCHMARK(BM_TappedSpaceReleaseToTarget)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// The same while another thread reloads 10,000 bindings without pause: the
// engine thread must go on answering the held Space.
void BM_TappedSpaceReleaseToTarget_WhileReloading10000(benchmark::State& state) {
  if (!desk().ok()) {
    state.SkipWithError("no X display: run in tests/desktop/run-in-test-desktop.sh");
    return;
  }
  TapEngine engine;
  std::vector<FlatKeysAndActionRow> rows;
  const int keys[] = {0, 11, 8, 2, 14, 3, 4, 34, 38, 40, 37, 46, 45, 31, 35, 12, 15, 1, 17, 32, 9, 13, 7, 16};
  for (int i = 0; rows.size() < 10000; ++i) {
    FlatKeysAndActionRow row;
    row.leaderKey = LeaderKey::hold(49, true);
    row.keys = {keys[i % 24], keys[(i / 24) % 24], keys[(i / 576) % 24]};
    row.action = Action(Action::Kind::OpenURL{QStringLiteral("https://example.com/%1").arg(i), {}, {}, {}});
    rows.push_back(row);
  }
  std::atomic<bool> stop{false};
  std::thread reloader([&] {
    while (!stop) {
      engine.engine->updateBindings(rows, std::nullopt);
      engine.engine->performOnEngineThreadAndWait([] {});
    }
  });
  measureTappedSpace(state);
  stop = true;
  reloader.join();
}
BENCHMARK(BM_TappedSpaceReleaseToTarget_WhileReloading10000)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond);

// A key the app posts as its own (Insert Text's path), from post to target.
void BM_OwnKeyPostToTarget(benchmark::State& state) {
  if (!desk().ok()) {
    state.SkipWithError("no X display: run in tests/desktop/run-in-test-desktop.sh");
    return;
  }
  TapEngine engine;
  const int a = *platform::linux_x11::xKeycodeForMacKeyCode(0);
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = Clock::now();
    engine.tap->postOwnKeys({{a, true}, {a, false}}, std::nullopt);
    desk().awaitKey(KeyPress);
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    state.SetIterationTime(elapsed.count());
    samples.push_back(elapsed.count() * 1e6);
    desk().awaitKey(KeyRelease);
  }
  reportPercentiles(state, samples);
}
BENCHMARK(BM_OwnKeyPostToTarget)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// The tap's own work for one key event: X keycode to tap event, flags and repeats.
void BM_TapEventConversion(benchmark::State& state) {
  platform::linux_x11::X11KeyEventConverter converter;
  const int keys[] = {38, 50, 56, 65, 37, 64};  // a, Shift, b, Space, Ctrl, Alt
  unsigned long time = 0;
  for (auto _ : state) {
    for (int key : keys) benchmark::DoNotOptimize(converter.convert(key, true, ++time));
    for (int key : keys) benchmark::DoNotOptimize(converter.convert(key, false, ++time));
  }
  state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(BM_TapEventConversion);

}  // namespace

ORVANE_QT_BENCHMARK_MAIN()
