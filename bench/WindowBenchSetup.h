#pragma once
// The key-bindings window on screen over the 10,000 bindings of
// WindowBenchRows.h, set up as the window tests set it up, for the window
// benchmarks; and a probe of how long the main thread stands still.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <ctime>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "WindowBenchRows.h"
#include "editor/list/CustomizableKeyBindingsTable.h"
#include "editor/window/KeyBindingsWindow.h"
#include "editor/window/KeyBindingsWorkspaceView.h"
#include "editor_window_view/KeyBindingsWindowHarness.h"
#include "platform/sim/SimClipboardCapture.h"
#include "platform/sim/SimPasteboard.h"

namespace {

// Every alert gets `answer`; one with a check box gets `checkboxAnswer` with
// the box turned on (applied to all).
class BenchAlerts final : public editor::KeyBindingsAlertPresenter {
 public:
  int answer = 0;
  int checkboxAnswer = 1;
  int runModal(const editor::KeyBindingsAlert&) override { return answer; }
  int runModalWithCheckbox(const editor::KeyBindingsAlert&, const QString&, bool& checked) override {
    checked = true;
    return checkboxAnswer;
  }
};

// The window tests' harness (store, preferences and clipboard in a
// temporary folder) with fixed answers, a chosen file and, as in the app,
// the clipboard read off the main thread; each window is the caller's.
struct WindowBench {
  window_view_test::KeyBindingsWindowHarness harness;
  const QTemporaryDir& dir = harness.dir;
  platform::sim::SimPasteboard& pasteboard = harness.pasteboard;
  BenchAlerts alerts;
  platform::sim::SimClipboardCapture capture{harness.pasteboard};
  // Pastes read the clipboard as the app does (through the capture, off the
  // main thread) unless turned off.
  bool capturesClipboard = true;
  QString chosenFile;

  WindowBench() {
    AppConfiguration initial;
    initial.setBindings(windowRows());
    harness.openStore(initial);
  }
  ~WindowBench() { harness.store->flushPendingWrites(); }

  std::unique_ptr<editor::KeyBindingsWindow> openWindow() {
    editor::KeyBindingsWindow::Dependencies d = harness.dependencies();
    d.alerts = &alerts;
    if (capturesClipboard) d.state.clipboardCapture = &capture;
    d.state.chooseFile = [this](const editor::KeyBindingsFilePanel&) { return std::optional<QString>(chosenFile); };
    auto window = std::make_unique<editor::KeyBindingsWindow>(std::move(d));
    window->resize(1200, 800);
    window->show();
    QCoreApplication::processEvents();
    return window;
  }
};

// The window brought up to date and painted.
inline void settle(editor::KeyBindingsWindow& window) {
  window.refreshNow();
  window.workspace()->table()->viewport()->repaint();
  QCoreApplication::processEvents();
}

// A heartbeat on the main thread: a timer that fires on every turn of the
// event loop. The longest gap between two beats is the longest the main
// thread stood still (nothing else could have been answered meanwhile).
// The main thread's own processor time over that gap is counted too: on a
// busy machine the gap also holds the time the thread waited for a
// processor, which its processor time leaves out.
class MainThreadStallProbe {
 public:
  MainThreadStallProbe() {
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { beat(); });
  }
  void start() {
    m_longest = 0;
    m_longestBusy = 0;
    m_clock.start();
    m_last = 0;
    m_lastBusy = threadProcessorTime();
    m_timer.start();
  }
  // Stops and counts the gap up to now.
  double stop() {
    beat();
    m_timer.stop();
    return m_longest;
  }
  double longestSeconds() const { return m_longest; }
  // The most processor time the main thread spent between two beats.
  double longestBusySeconds() const { return m_longestBusy; }

 private:
  static double threadProcessorTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
  }
  void beat() {
    const qint64 now = m_clock.nsecsElapsed();
    const double busy = threadProcessorTime();
    m_longest = std::max(m_longest, double(now - m_last) / 1e9);
    m_longestBusy = std::max(m_longestBusy, busy - m_lastBusy);
    m_last = now;
    m_lastBusy = busy;
  }
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  double m_longest = 0;
  double m_lastBusy = 0;
  double m_longestBusy = 0;
};

// Runs `start`, then the event loop until `done` holds and the window is
// painted; the longest main-thread stall, the most processor time the main
// thread spent in one turn, and the wall time, in seconds.
struct StallMeasure {
  double longest = 0;
  double wall = 0;
  double longestBusy = 0;
};
inline StallMeasure measureStall(editor::KeyBindingsWindow& window, const std::function<void()>& start,
                                 const std::function<bool()>& done) {
  MainThreadStallProbe probe;
  QElapsedTimer wall;
  wall.start();
  probe.start();
  QCoreApplication::processEvents();  // a first beat before the command
  start();
  while (!done()) QCoreApplication::processEvents();
  settle(window);
  QCoreApplication::processEvents();
  const double longest = probe.stop();
  return {longest, double(wall.nsecsElapsed()) / 1e9, probe.longestBusySeconds()};
}

}  // namespace
