// Desktop operations against a real application in the test desktop:
//   tests/desktop/run-in-test-desktop.sh build/<config>/bin/bench_desktop_actions
// - a three-level menu press through the accessibility bus (target: 100 ms);
// - typing mode into a Qt text field: characters per second, none lost;
// - the same under a layout that types few of the text's characters (Latin
//   capitals and symbols under Russian), which are borrowed on spare key
//   codes: characters per second (target: 1,000), keymap changes per 16
//   characters (target: at most one), and how long the window manager takes
//   to answer once the text is in (target: a second); for a text of some
//   capitals and symbols, and for one with every letter in both cases and
//   fifteen symbols;
// - every kind of action through the desktop operations as the app wires them,
//   with the longest time the main thread stood still while the action ran and
//   finished (target: 16 ms, one frame). The time is the gap between beats of
//   a 1 ms timer on the main thread, so a nested event loop (an alert) counts as
//   responsive and a blocking call as not. Slow neighbours are part of the set-up:
//   a 4K picture on the clipboard, a logind that answers after two seconds, a
//   window that is maximised before its layout. "Idle" runs no action: its
//   figure is what the machine's own load adds to every other.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>
#include <cstdio>

#include <QApplication>
#include <QDBusConnection>
#include <QWidget>
#include <QDBusContext>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>

#include "actions/DesktopActionOperations.h"
#include "actions/FrontWindowLayout.h"
#include "actions/InsertTextExecutor.h"
#include "actions/InsertTextRuntime.h"
#include "actions/MenuCommands.h"
#include "desktop_actions/InsertTextServices.h"
#include "desktop_actions/TargetApp.h"
#include "desktop/WindowManagerWatch.h"
#include "platform/Alerts.h"
#include "app/NotificationAuthorization.h"
#include "platform/linux/FreedesktopNotificationCenter.h"
#include "common/SerialQueue.h"
#include "platform/linux/AtspiMenuAccessibility.h"
#include "platform/linux/DesktopApplicationControl.h"
#include "platform/linux/LogindSystemPower.h"
#include "platform/linux/QtAlerts.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/X11WindowControl.h"
#include "platform/linux/XkbInputSources.h"
#include "platform/UserDefaults.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11ClipboardCapture.h"
#include "platform/linux/X11ClipboardRequests.h"
#include "platform/linux/X11EventTap.h"
#include "platform/linux/X11KeyTyper.h"
#include "platform/linux/XTestKeyEventPoster.h"
#include "platform/linux/X11Workspace.h"

using namespace actions;
#include "QtBenchmarkMain.h"
#include "TapEngine.h"
#include "support/BuildPaths.h"
#include "support/PrivateBusDaemon.h"

namespace {

using testdesktop::TargetApp;
using testdesktop::waitFor;
using testdesktop::windowManagerCaughtUp;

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

// `piece` again and again, cut at `size` characters.
QString repeatedTo(const QString& piece, qsizetype size) {
  QString text;
  while (text.size() < size) text += piece;
  text.truncate(size);
  return text;
}

// Each round types into an empty field, outside the time: the target writes
// its whole text to a file after every change, which a longer text makes slower.
bool emptyField(benchmark::State& state, TargetApp& app) {
  state.PauseTiming();
  app.command("clear");
  const bool empty = waitFor([&] { return app.text().isEmpty(); });
  state.ResumeTiming();
  if (!empty) state.SkipWithError("the field was not emptied");
  return empty;
}

void BM_TypingModeIntoATextField(benchmark::State& state) {
  TargetApp& app = target();
  testdesktop::InsertTextServices services;
  const auto runtime = services.runtime();
  actions::InsertTextExecutor executor;
  const QString chunk = repeatedTo("The quick brown fox jumps over the lazy dog, 0123456789! ", 1000);
  for (auto _ : state) {
    if (!emptyField(state, app)) return;
    const QString expected = chunk;
    executor.perform({Action::Kind::InsertTextInfo::Mode::typing, chunk}, runtime);
    // Done when the field shows every character, in order.
    if (!services.failures.isEmpty() || !waitFor([&] { return app.text() == expected; }, std::chrono::seconds(60))) {
      state.SkipWithError("characters were lost");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * chunk.size());
}
BENCHMARK(BM_TypingModeIntoATextField)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BorrowingTypingUnderRussian(benchmark::State& state) {
  TargetApp& app = target();
  const QString piece = state.range(0) == 0
                            ? QStringLiteral("The Quick Brown Fox Jumps Over The Lazy Dog, {0123456789} `~^|@ #$&<>[]! ")
                            : QStringLiteral("The Quick Brown Fox Jumps Over The Lazy Dog; the quick brown fox jumps "
                                             "over the lazy dog. THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG "
                                             "0123456789 `~@#$^&[]{}|<>' ");
  state.SetLabel(state.range(0) == 0 ? "some capitals and symbols" : "every letter in both cases, 15 symbols");
  if (QProcess::execute("setxkbmap", {"ru"}) != 0) {
    state.SkipWithError("setxkbmap failed");
    return;
  }
  testdesktop::KeymapChanges changes;
  {
    // The app's own keys go through the tap, as in the app.
    TapEngine engine;
    testdesktop::InsertTextServices services(*engine.tap);
    const auto runtime = services.runtime();
    actions::InsertTextExecutor executor;
    const QString text = repeatedTo(piece, 2000);
    changes.reset();
    for (auto _ : state) {
      if (!emptyField(state, app)) break;
      const QString expected = text;
      executor.perform({Action::Kind::InsertTextInfo::Mode::typing, text}, runtime);
      // Done when the field shows every character, in order.
      if (!services.failures.isEmpty() || !services.alerts.shown.isEmpty() ||
          !waitFor([&] { return app.text() == expected; }, std::chrono::seconds(120))) {
        state.SkipWithError("characters were lost or changed");
        break;
      }
    }
    state.SetItemsProcessed(state.iterations() * text.size());
    state.counters["keymap_changes_per_16_chars"] =
        16.0 * changes.count() / double(std::max<std::int64_t>(1, state.iterations() * text.size()));
    QElapsedTimer answer;
    answer.start();
    if (windowManagerCaughtUp(std::chrono::seconds(180))) state.counters["wm_answer_ms"] = double(answer.elapsed());
  }
  QProcess::execute("setxkbmap", {"us"});
  // The window manager reads the keymap again at every change, long after
  // them: the benchmarks after this one need it answering again.
  if (!windowManagerCaughtUp(std::chrono::seconds(180))) std::fprintf(stderr, "the window manager did not catch up\n");
}
BENCHMARK(BM_BorrowingTypingUnderRussian)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- Every action kind: how long the main thread stands still ----

// A fake logind on a private bus that takes two seconds to accept Suspend.
class SlowLogind : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  std::atomic<int> answered{0};

 public Q_SLOTS:
  void Suspend(bool) {
    QThread::msleep(2000);
    ++answered;
  }
};

// The private bus, with the slow logind served from a thread of its own.
class PrivateBus {
 public:
  PrivateBus() : address(m_daemon.address) {
    m_thread.start();
    m_logind.moveToThread(&m_thread);
    QDBusConnection server = QDBusConnection::connectToBus(address, QStringLiteral("bench-logind"));
    server.registerService(QStringLiteral("org.freedesktop.login1"));
    server.registerObject(QStringLiteral("/org/freedesktop/login1"), &m_logind, QDBusConnection::ExportAllSlots);
  }
  ~PrivateBus() {
    QDBusConnection::disconnectFromBus(QStringLiteral("bench-logind"));
    m_thread.quit();
    m_thread.wait();
  }
  SlowLogind& logind() { return m_logind; }

 private:
  testing_support::PrivateBusDaemon m_daemon;

 public:
  const QString address;

 private:
  QThread m_thread;
  SlowLogind m_logind;
};

// Beats every millisecond on the main thread and keeps the longest gap.
class MainThreadWatch {
 public:
  MainThreadWatch() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { beat(); });
    m_timer.start();
  }
  void reset() {
    m_longest = 0;
    m_last.start();
  }
  void beat() {
    m_longest = std::max(m_longest, m_last.nsecsElapsed());
    m_last.start();
  }
  // The longest stand-still since reset, less the beat's own millisecond.
  double longestMs() const { return std::max<double>(0, m_longest / 1e6 - 1.0); }

 private:
  QTimer m_timer;
  QElapsedTimer m_last;
  qint64 m_longest = 0;
};

// The desktop operations as the app's composition root builds them.
struct Desk {
  Desk() {
    // A harmless handler for folders (Open Finder), and a program for files.
    const QString applications = QDir(qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + "/.local/share"))
                                     .filePath("applications");
    QDir().mkpath(applications);
    QFile entry(applications + "/orvane-bench-noop.desktop");
    if (entry.open(QIODevice::WriteOnly)) {
      entry.write("[Desktop Entry]\nType=Application\nName=Noop\nExec=true %U\nMimeType=inode/directory;\n");
      entry.close();
    }
    QFile mimeapps(QDir(qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + "/.config")).filePath("mimeapps.list"));
    if (mimeapps.open(QIODevice::Append)) mimeapps.write("[Default Applications]\ninode/directory=orvane-bench-noop.desktop\n");
    mimeapps.close();

    notifications = std::make_shared<ActionNotifications>(ActionNotifications::Dependencies{
        std::make_shared<platform::linux_x11::FreedesktopNotificationCenter>(), platform::standardUserDefaults(), common::Clock::system(),
        qApp, [](ShellHooks::AlertStyle, const QString&, const QString&, const QStringList&) { return 0; },
        [] { return false; }, {}});
    errors = std::make_shared<RuntimeErrorPresenter>(RuntimeErrorPresenter::Dependencies{notifications, {}, {}});
    power = std::make_shared<platform::linux_x11::LogindSystemPower>(bus.address);
    processes = std::make_shared<ProcessLauncher>(ProcessLauncher::Dependencies{
        [this](const QString& message) { alerts->showCriticalAlert(message, QString()); }, scheduler,
        [this](Action::Kind::Case kind) { errors->actionFailed(kind); }});
    layout = std::make_unique<actions::FrontWindowLayout>(actions::FrontWindowLayout::Dependencies{
        *workspace, windows, screens,
        {[this](WindowLayoutKind l, const QString& op, std::optional<int> code) {
           errors->internalFailure(Action::Kind(Action::Kind::MoveResizeWindow{l}), op,
                                   code ? std::optional<qint64>(*code) : std::nullopt);
         },
         [this](WindowLayoutKind l) { errors->actionFailed(Action::Kind(Action::Kind::MoveResizeWindow{l})); }},
        [this](std::function<void()> work) { layoutQueue.async(std::move(work)); },
        [](std::function<void()> work) { QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection); }});
    menus = std::make_unique<actions::MenuCommands>(*workspace, accessibility);

    DesktopActionOperations::Dependencies deps;
    deps.workspace = workspace;
    deps.applications = applications_;
    deps.keyEventPoster = poster;
    deps.alerts = alerts;
    deps.power = power;
    deps.notifier = notifications;
    deps.errors = errors;
    deps.processes = processes;
    deps.inputSources = std::make_shared<InputSourceManager>(std::make_shared<platform::linux_x11::XkbInputSources>());
    deps.activationHistory = std::make_shared<AppActivationHistory>();
    deps.ownProcessId = QCoreApplication::applicationPid();
    deps.addSuggestedDisabledApplicationPath = [](const QString&) {};
    deps.toggleKeyBindingsWindow = [] {};
    deps.toggleInputActivityLogWindow = [] {};
    deps.insertText = [this](const Action::Kind::InsertTextInfo& info) {
      insertText.perform(info, insertTextServices.runtime());
    };
    deps.pressMenuItems = [this](const QStringList& titles) { menus->pressMenuItemsOfFrontmostApplication(titles); };
    deps.moveResizeFrontWindow = [this](WindowLayoutKind l) { layout->moveResizeFrontWindow(l); };
    operations = std::make_unique<DesktopActionOperations>(std::move(deps));
  }

  PrivateBus bus;
  std::shared_ptr<platform::linux_x11::X11Workspace> workspace = std::make_shared<platform::linux_x11::X11Workspace>();
  std::shared_ptr<platform::linux_x11::DesktopApplicationControl> applications_ =
      std::make_shared<platform::linux_x11::DesktopApplicationControl>();
  // Never created: nothing watches the keys, which go straight through XTest.
  platform::linux_x11::X11EventTap noTap;
  std::shared_ptr<platform::linux_x11::XTestKeyEventPoster> poster =
      std::make_shared<platform::linux_x11::XTestKeyEventPoster>(noTap);
  std::shared_ptr<platform::linux_x11::QtAlerts> alerts = std::make_shared<platform::linux_x11::QtAlerts>();
  std::shared_ptr<common::QtScheduler> scheduler = std::make_shared<common::QtScheduler>();
  testdesktop::InsertTextServices insertTextServices;
  platform::linux_x11::X11WindowControl windows;
  platform::linux_x11::QtScreens screens;
  platform::linux_x11::AtspiMenuAccessibility accessibility;
  std::shared_ptr<ActionNotifications> notifications;
  std::shared_ptr<RuntimeErrorPresenter> errors;
  std::shared_ptr<platform::linux_x11::LogindSystemPower> power;
  std::shared_ptr<ProcessLauncher> processes;
  std::unique_ptr<actions::FrontWindowLayout> layout;
  std::unique_ptr<actions::MenuCommands> menus;
  actions::InsertTextExecutor insertText;
  std::unique_ptr<DesktopActionOperations> operations;
  common::SerialQueue layoutQueue{"window-layout"};
};

// Made on first use, ended before the application object.
std::unique_ptr<Desk>& deskHolder() {
  static std::unique_ptr<Desk> d;
  return d;
}
Desk& desk() {
  if (!deskHolder()) deskHolder() = std::make_unique<Desk>();
  return *deskHolder();
}

// Processes events for a while (a benchmark may wait; what it measures is the watch).
void settle(std::chrono::milliseconds period) { waitFor([] { return false; }, period); }

struct ActionRun {
  std::function<void()> prepare;  // not measured
  std::function<void(DesktopActionOperations&)> act;
  std::function<bool()> finished;  // the action's effect is there
  std::chrono::milliseconds after;  // then this long more (late answers, reports)
};

ActionRun actionRun(std::function<void()> prepare, std::function<void(DesktopActionOperations&)> act,
                    std::function<bool()> finished = {},
                    std::chrono::milliseconds after = std::chrono::milliseconds(300)) {
  return ActionRun{std::move(prepare), std::move(act), std::move(finished), after};
}

void runActionKind(benchmark::State& state, const ActionRun& run) {
  TargetApp& app = target();
  (void)app;
  Desk& d = desk();
  MainThreadWatch watch;
  double slowestCall = 0;
  std::vector<double> longest;  // per iteration
  for (auto _ : state) {
    if (run.prepare) run.prepare();
    settle(std::chrono::milliseconds(50));
    watch.reset();
    QElapsedTimer call;
    call.start();
    run.act(*d.operations);
    const double callMs = call.nsecsElapsed() / 1e6;
    if (run.finished && !waitFor(run.finished, std::chrono::seconds(30))) {

      state.SkipWithError("the action did not finish");
      return;
    }
    settle(run.after);
    state.SetIterationTime(callMs / 1000);
    slowestCall = std::max(slowestCall, callMs);
    longest.push_back(std::max(watch.longestMs(), callMs));
  }
  // The call itself, on the main thread; and the longest stand-still from the
  // call until the action was done, whatever ran on the main thread meanwhile
  // (its median over the runs: the machine's own load adds single long gaps).
  std::sort(longest.begin(), longest.end());
  state.counters["call_max_ms"] = slowestCall;
  state.counters["block_median_ms"] = longest.empty() ? 0 : longest[longest.size() / 2];
  state.counters["block_max_ms"] = longest.empty() ? 0 : longest.back();
}

void registerActionKinds() {
  using Kind = Action::Kind;
  const auto textGrew = [](QString suffix) {
    return [suffix] { return target().text().endsWith(suffix); };
  };
  const auto cleanField = [] {
    target().command("clear");
    waitFor([] { return target().text().isEmpty(); });
  };
  const auto front = [] { target().waitUntilFrontmost(); };
  struct Entry {
    const char* name;
    ActionRun run;
  };
  static const QString file = QDir::temp().filePath("orvane-bench-file.txt");
  QFile(file).open(QIODevice::WriteOnly);
  static std::atomic<int> slept{0};
  static bool layoutDone = false;
  static std::atomic<bool> alertClosed{false};
  static int layoutRound = 0;
  std::vector<Entry> entries = {
      // No action at all: the stand-stills the machine itself causes (other
      // processes, the scheduler), the floor under every figure below.
      {"Idle", actionRun({}, [](auto&) {})},
      {"Notification", actionRun({}, [](auto& o) { o.showNotification("Orvane bench", QString("body"), Kind::NotificationClickAction::none()); })},
      {"OpenURL", actionRun({}, [](auto& o) { o.open(QUrl::fromLocalFile(file), QString("/bin/true")); })},
      {"OpenFile", actionRun({}, [](auto& o) { o.open(QUrl::fromLocalFile(file), std::nullopt); })},
      {"OpenFolder", actionRun({}, [](auto& o) { o.open(QUrl::fromLocalFile(QDir::tempPath() + "/"), std::nullopt); })},
      {"OpenAppRunning", actionRun(front, [](auto& o) { o.openApp(testsupport::builtProgram("desktop-target-app"), false, std::nullopt, std::nullopt); })},
      {"OpenAppLaunch", actionRun({}, [](auto& o) { o.openApp(QString("/bin/true"), false, QStringList{"50% off"}, std::nullopt); })},
      {"OpenFinder", actionRun({}, [](auto& o) { o.openFinder(); })},
      {"AppleScript", actionRun({}, [](auto& o) { o.runAppleScript("/nowhere.scpt"); })},
      {"MenuCommand", actionRun([front] { QFile::remove(target().exportPath()); front(); },
                       [](auto& o) { o.pressMenuItems({"File", "Export", "As Text…"}); },
                       [] { return QFile::exists(target().exportPath()); })},
      {"ExecuteFile", actionRun({}, [](auto& o) { o.performExecuteFile("/bin/true", QStringList{"a"}); }, {}, std::chrono::milliseconds(500))},
      {"ShellCommand", actionRun({}, [](auto& o) { o.performRunShellCommand("true"); }, {}, std::chrono::milliseconds(500))},
      {"SimulateKeystroke", actionRun([cleanField, front] { front(); cleanField(); },
                             [](auto& o) {
                               o.postSimulatedKeystroke(Keystroke{7, false, false, false, false}, true);
                               o.postSimulatedKeystroke(Keystroke{7, false, false, false, false}, false);
                             },
                             textGrew("x"))},
      {"SwitchInputMethod", actionRun({}, [](auto& o) { o.performSwitchInputMethod("us"); })},
      {"InsertTextTyping", actionRun([cleanField, front] { front(); cleanField(); },
                            [](auto& o) { o.insertText({Kind::InsertTextInfo::Mode::typing, "typed{{cursor}}"}); },
                            textGrew("typed"))},
      {"InsertTextPastingOver4KPicture", actionRun([cleanField, front] {
                                            front();
                                            cleanField();
                                            // The last run's restored text says the same: empty it first.
                                            desk().insertTextServices.pasteboard.clearContents();
                                            target().command("own-clipboard-image 3840 2160");
                                            waitFor([] { return desk().insertTextServices.pasteboard.string() == "earlier picture"; });
                                          },
                                          [](auto& o) { o.insertText({Kind::InsertTextInfo::Mode::pasting, "pasted"}); },
                                          [] { return target().text().endsWith("pasted") && !desk().insertText.isBusy(); })},
      {"GetFrontmostApp", actionRun({}, [](auto& o) { benchmark::DoNotOptimize(o.performGetFrontmostApp(Kind::GetFrontmostAppKind::bundleIdentifier)); })},
      {"WindowLayoutFromMaximised", actionRun([front] {
                                       front();
                                       target().command("maximize");
                                       settle(std::chrono::milliseconds(300));
                                     },
                                     [](auto& o) {
                                       layoutDone = false;
                                       o.moveResizeFrontWindow(++layoutRound % 2 ? WindowLayoutKind::leftHalf
                                                                                 : WindowLayoutKind::rightHalf);
                                       desk().layoutQueue.async([] {
                                         QMetaObject::invokeMethod(qApp, [] { layoutDone = true; }, Qt::QueuedConnection);
                                       });
                                     },
                                     [] { return layoutDone; })},
      {"Alert", actionRun([] { alertClosed = false; },
                          [](auto& o) {
                            o.showAlert("Orvane bench", "an alert");
                            // Answered as soon as it shows (inside its own event loop); the
                            // user's time with it is not the app's.
                            auto* closer = new QTimer(qApp);
                            QObject::connect(closer, &QTimer::timeout, [closer] {
                              if (QWidget* box = QApplication::activeModalWidget()) {
                                box->close();
                                alertClosed = true;
                                closer->deleteLater();
                              }
                            });
                            closer->start(5);
                          },
                          [] { return alertClosed.load(); })},
      {"KeyBindingsWindow", actionRun({}, [](auto& o) { o.performToggleConfigurationWindow(); })},
      {"SwitchWindow", actionRun(front, [](auto& o) { o.switchWindow(); })},
      {"Sleep", actionRun([] { slept = desk().bus.logind().answered.load(); },
                 [](auto& o) { o.sleep(); },
                 [] { return desk().bus.logind().answered.load() > slept; })},
  };
  for (auto& entry : entries) {
    benchmark::RegisterBenchmark((std::string("BM_ActionKind/") + entry.name).c_str(),
                                 [run = entry.run](benchmark::State& state) { runActionKind(state, run); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(7);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!testdesktop::isRunningInTestDesktop()) {
    std::fprintf(stderr, "run inside the test desktop: tests/desktop/run-in-test-desktop.sh %s\n", argv[0]);
    return 2;
  }
  QApplication application(argc, argv);
  registerActionKinds();
  const int status = runBenchmarks(argc, argv);
  deskHolder().reset();
  return status;
}

#include "desktop_actions.moc"

