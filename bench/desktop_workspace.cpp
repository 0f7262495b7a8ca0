// The desktop side of the actions, on a real X server with a window manager:
// listing the running applications with 50 windows open (target: under 5 ms)
// and an activation request until the window manager has made the window
// active (target: under 5 ms). Run it inside the test desktop:
//   tests/desktop/run-in-test-desktop.sh build/release/bin/bench_desktop_workspace
#include <benchmark/benchmark.h>

#include "QtBenchmarkMain.h"

#include <QThread>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

#include "platform/linux/DesktopApplicationControl.h"
#include "platform/linux/X11Workspace.h"
// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include "platform/linux/X11Properties.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using namespace platform::linux_x11;

// 50 managed windows, each owned (by _NET_WM_PID) by a process of its own.
class FiftyWindows {
 public:
  FiftyWindows() {
    m_display = XOpenDisplay(nullptr);
    if (!m_display) return;
    const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
    for (int i = 0; i < 50; ++i) {
      pid_t child = 0;
      char sleepProgram[] = "/bin/sleep";
      char duration[] = "600";
      char* argv[] = {sleepProgram, duration, nullptr};
      if (posix_spawn(&child, sleepProgram, nullptr, nullptr, argv, environ) != 0) continue;
      m_children.push_back(child);
      const Window w = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 10 + i, 10 + i, 200, 100, 0, 0, 0);
      const unsigned long pid = static_cast<unsigned long>(child);
      XChangeProperty(m_display, w, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&pid), 1);
      XClassHint hint{const_cast<char*>("bench"), const_cast<char*>("BenchWindow")};
      XSetClassHint(m_display, w, &hint);
      XMapWindow(m_display, w);
      m_windows.push_back(w);
    }
    XSync(m_display, False);
    // Wait (bounded) until the window manager manages them all.
    for (int i = 0; i < 500 && managedCount() < m_windows.size(); ++i) QThread::msleep(10);
  }
  ~FiftyWindows() {
    for (pid_t child : m_children) {
      ::kill(child, SIGTERM);
      ::waitpid(child, nullptr, 0);
    }
    if (m_display) XCloseDisplay(m_display);
  }
  bool ready() const { return m_display && managedCount() >= m_windows.size() && m_windows.size() == 50; }
  Display* display() const { return m_display; }
  const std::vector<Window>& windows() const { return m_windows; }

 private:
  std::size_t managedCount() const {
    std::size_t count = 0;
    for (Window w : windowListProperty(m_display, "_NET_CLIENT_LIST")) {
      count += std::find(m_windows.begin(), m_windows.end(), w) != m_windows.end();
    }
    return count;
  }
  Display* m_display = nullptr;
  std::vector<pid_t> m_children;
  std::vector<Window> m_windows;
};

FiftyWindows& desk() {
  static FiftyWindows windows;
  return windows;
}

void BM_ListRunningApplicationsWith50Windows(benchmark::State& state) {
  if (!desk().ready()) {
    state.SkipWithError("needs an X display with a window manager (run inside the test desktop)");
    return;
  }
  X11Workspace workspace;
  for (auto _ : state) {
    auto apps = workspace.runningApplications();
    if (apps.size() < 50) state.SkipWithError("not every window was listed");
    benchmark::DoNotOptimize(apps);
  }
}
BENCHMARK(BM_ListRunningApplicationsWith50Windows)->Unit(benchmark::kMillisecond);

void BM_ActivationRequestUntilTheWindowIsActive(benchmark::State& state) {
  if (!desk().ready()) {
    state.SkipWithError("needs an X display with a window manager (run inside the test desktop)");
    return;
  }
  DesktopApplicationControl control;
  Display* display = desk().display();
  const auto active = [&] {
    return cardinalProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW").value_or(0);
  };
  std::size_t i = 0;
  for (auto _ : state) {
    const Window target = desk().windows()[i++ % 2];
    control.activateWindow(target);
    while (active() != target) {
    }
  }
}
BENCHMARK(BM_ActivationRequestUntilTheWindowIsActive)->Unit(benchmark::kMillisecond);

}  // namespace

ORVANE_QT_BENCHMARK_MAIN();
