#include "app/DeveloperEventLog.h"
#include "app/Application.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "actions/ActionExecutor.h"
#include "actions/AppActivationHistory.h"
#include "actions/DesktopActionOperations.h"
#include "actions/FrontWindowLayout.h"
#include "actions/InputSourceManager.h"
#include "actions/InsertTextExecutor.h"
#include "actions/InsertTextRuntime.h"
#include "actions/MenuCommands.h"
#include "actions/ProcessLauncher.h"
#include "actions/RuntimeErrorPresenter.h"
#include "app/AccessibilityPermissionFlow.h"
#include "app/AppAnalytics.h"
#include "app/AppDelegate.h"
#include "app/BackupCommands.h"
#include "app/DiagnosticsClient.h"
#include "app/DiagnosticsReporter.h"
#include "app/EngineControl.h"
#include "platform/linux/FreedesktopNotificationCenter.h"
#include "app/NotificationAuthorization.h"
#include "app/StatusMenu.h"
#include "app/StatusMenuModel.h"
#include "app/Toasts.h"
#include "common/Clock.h"
#include "common/InstanceRegistry.h"
#include "common/Paths.h"
#include "common/SerialQueue.h"
#include "common/Version.h"
#include "engine/DisabledApplicationOverlay.h"
#include "engine/InputActivityRecorder.h"
#include "engine/KeyEventEngine.h"
#include "hint/HintWindow.h"
#include "platform/linux/X11ActiveWindow.h"
#include "model/KeyCodes.h"
#include "platform/FileUserDefaults.h"
#include "platform/UserDefaults.h"
#include "platform/linux/AtspiMenuAccessibility.h"
#include "platform/linux/DesktopApplicationControl.h"
#include "platform/linux/DesktopOpener.h"
#include "platform/linux/LogindSystemPower.h"
#include "platform/linux/QtAlerts.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/X11ActivationMonitor.h"
#include "platform/linux/X11KeyPressFeed.h"
#include "platform/linux/X11ClientPing.h"
#include "platform/linux/X11ClipboardCapture.h"
#include "platform/linux/X11ClipboardRequests.h"
#include "platform/linux/X11EventTap.h"
#include "platform/linux/X11KeyTyper.h"
#include "platform/linux/X11KeyboardLayout.h"
#include "platform/linux/X11KeyboardState.h"
#include "platform/linux/X11PanelWindowing.h"
#include "platform/linux/X11WindowControl.h"
#include "platform/linux/X11WindowList.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/XTestKeyEventPoster.h"
#include "platform/linux/XkbInputSources.h"
#include "store/ConfigurationErrorReporting.h"
#include "store/ConfigurationStore.h"
#include "store/CrashReporterAttributes.h"
#include "store/KeyBindingUsageStore.h"
#include "store/LegacyMigration.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"
#include "store/SharedHelpers.h"
#include "store/SuggestedDisabledApplications.h"
#include "app/DesktopInputSourceList.h"
#include "app/InputActivityLogWindowController.h"
#include "app/KeyBindingsWindowController.h"
#include "app/LaunchArguments.h"
#include "editor/recording/KeyEngineSwitch.h"
#include "editor/recording/UserDefaultsShortcutStore.h"
#include "settings/AboutSettings.h"
#include "settings/DisabledApplicationsView.h"
#include "settings/SettingsWindowController.h"
#include "ui/FileDialogs.h"
#include "ui/KeyPressHistory.h"

namespace {

using namespace platform::linux_x11;

int runAlertWithFocus(platform::AlertFocus focus, ShellHooks::AlertStyle style, const QString& message,
                      const QString& informative, const QStringList& buttons) {
  const QMessageBox::Icon icon = style == ShellHooks::AlertStyle::critical  ? QMessageBox::Critical
                                 : style == ShellHooks::AlertStyle::warning ? QMessageBox::Warning
                                                                            : QMessageBox::Information;
  return runAlertBox(icon, message, informative, buttons, focus);
}

// An alert the user asked for through the tray menu: it takes the keyboard.
int runAlert(ShellHooks::AlertStyle style, const QString& message, const QString& informative,
             const QStringList& buttons) {
  return runAlertWithFocus(platform::AlertFocus::takesKeyboard, style, message, informative, buttons);
}

// An alert raised by something other than the user's last action (another
// program's URL, a check in the background): it leaves the keyboard alone.
int runAlertWithoutFocus(ShellHooks::AlertStyle style, const QString& message, const QString& informative,
                         const QStringList& buttons) {
  return runAlertWithFocus(platform::AlertFocus::leavesKeyboard, style, message, informative, buttons);
}

// Whether a modal loop runs on the main thread now (the main loop is level 1).
bool isInsideModalLoop() {
  return QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget() != nullptr;
}

// Restarts the program `delay` seconds after this process ends. The relauncher
// quits the main loop and, at process exit, starts a detached shell that waits
// (up to 10 s) for this process to be gone, since a start while it still holds
// the single-instance lock would leave at once, and then execs the program.
// The program path is an argument, never command text.
void relaunch(double delay) {
  static ApplicationRelauncher relauncher(ApplicationRelauncher::Options{
      .program = QStringLiteral("/bin/sh"),
      .arguments = {QStringLiteral("-c"),
                    QStringLiteral("i=0; while kill -0 \"$1\" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; "
                                   "i=$((i+1)); done; exec \"$0\""),
                    QCoreApplication::applicationFilePath(), QString::number(QCoreApplication::applicationPid())},
      .startDetached = {},
      .terminate = [] { QCoreApplication::exit(0); },
      .wait = {},
      .runAtProcessExit = true,
  });
  relauncher.relaunch(delay);
}

std::optional<QString> chooseSaveFile(const QString& title, const QString& prompt, const QString& folder,
                                      const QString& fileName) {
  ui::FileDialogRequest request;
  request.mode = ui::FileDialogRequest::Mode::save;
  request.title = title;
  request.acceptLabel = prompt;
  request.startFolder = folder;
  request.proposedName = fileName;
  request.nameFilters = {QObject::tr("Orvane Backup (*.ovbackup)"), QObject::tr("JSON (*.json)")};
  request.defaultSuffix = QStringLiteral("ovbackup");
  return ui::runFileDialog(request);
}

std::optional<QString> chooseOpenFile(const QString& title, const QString& prompt, const QString& folder) {
  ui::FileDialogRequest request;
  request.title = title;
  request.acceptLabel = prompt;
  request.startFolder = folder;
  request.nameFilters = {QObject::tr("Orvane Backup (*.ovbackup *.json)")};
  return ui::runFileDialog(request);
}

void runOnMainThreadLater(std::function<void()> work) {
  QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
}

}  // namespace

struct Application::Parts {
  QApplication& app;
  common::InstanceRegistry& registry;
  Launch launch;
  // The startup notification id of the start being handed over, until the
  // window it brings up takes it.
  QString handOverStartupId;

  // Desktop services.
  std::shared_ptr<X11Workspace> workspace = std::make_shared<X11Workspace>();
  std::shared_ptr<X11WindowList> windowList = std::make_shared<X11WindowList>();
  // Every key the app posts of its own goes through the tap.
  std::shared_ptr<X11EventTap> eventTap = std::make_shared<X11EventTap>();
  // Modifiers go out on the keys that set them, as the typer reads the keymap.
  std::shared_ptr<XTestKeyEventPoster> keyPoster =
      std::make_shared<XTestKeyEventPoster>(*eventTap, [this] { return keyTyper.keyboard(); });
  std::shared_ptr<DesktopOpener> opener = std::make_shared<DesktopOpener>();
  std::shared_ptr<QtAlerts> alerts = std::make_shared<QtAlerts>();
  std::shared_ptr<QtPasteboard> pasteboard = std::make_shared<QtPasteboard>();
  QtPasteboard primarySelection{QtPasteboard::Selection::primary};
  std::shared_ptr<DesktopApplicationControl> applications = std::make_shared<DesktopApplicationControl>();
  std::shared_ptr<LogindSystemPower> power = std::make_shared<LogindSystemPower>();
  std::shared_ptr<X11ActivationMonitor> activationMonitor = std::make_shared<X11ActivationMonitor>();
  std::shared_ptr<actions::InputSourceManager> inputSources =
      std::make_shared<actions::InputSourceManager>(std::make_shared<XkbInputSources>());
  X11WindowControl windowControl;
  QtScreens screens;
  X11ClientPing clientPing;
  X11KeyTyper keyTyper{clientPing, *eventTap, common::paths::runtimeDirectory()};
  X11KeyboardState keyboardState;
  X11ClipboardRequests clipboardRequests{clientPing, *eventTap};
  X11ClipboardCapture clipboardCapture;
  std::shared_ptr<platform::PanelWindowing> panelWindowing = std::make_shared<X11PanelWindowing>();
  AtspiMenuAccessibility menuAccessibility;
  std::shared_ptr<common::Clock> clock = common::Clock::system();
  std::shared_ptr<common::QtScheduler> scheduler = std::make_shared<common::QtScheduler>();

  // Preferences and the configuration.
  std::shared_ptr<platform::UserDefaults> userDefaults = platform::standardUserDefaults();
  PreferencesManager preferences{userDefaults};
  NotificationCenter notificationCenter;
  std::unique_ptr<ConfigurationStore> ownedStore;
  ConfigurationStore* store = nullptr;
  std::unique_ptr<KeyBindingUsageStore> usageStore;
  InputActivityRecorder recorder;

  // Diagnostics, notifications, toasts, the permission flow.
  std::shared_ptr<DiagnosticsClient> diagnosticsClient = std::make_shared<DiagnosticsClient>();
  std::shared_ptr<DiagnosticsReporter> diagnostics;
  std::shared_ptr<platform::linux_x11::FreedesktopNotificationCenter> userNotificationCenter =
      std::make_shared<platform::linux_x11::FreedesktopNotificationCenter>();
  std::shared_ptr<ActionNotifications> notifications;
  std::unique_ptr<ToastCenter> toasts;
  std::unique_ptr<AccessibilityPermissionFlow> permissionFlow;

  // Actions.
  std::shared_ptr<actions::AppActivationHistory> activationHistory = std::make_shared<actions::AppActivationHistory>();
  std::shared_ptr<actions::RuntimeErrorPresenter> errors;
  std::shared_ptr<actions::ProcessLauncher> processes;
  std::unique_ptr<actions::FrontWindowLayout> windowLayout;
  // Window layouts wait for the window manager: off the main thread, one at a
  // time. Declared after what they use, so it is stopped first.
  common::SerialQueue windowLayoutQueue{"window-layout"};
  actions::InsertTextExecutor insertText;
  std::unique_ptr<actions::MenuCommands> menuCommands;
  std::shared_ptr<actions::DesktopActionOperations> operations;
  std::shared_ptr<actions::ActionExecutor> executor;

  // Engine, hint window, shell.
  std::unique_ptr<DisabledApplicationOverlayCache> overlayCache;
  std::unique_ptr<HintWindow> hintWindow;
  std::unique_ptr<KeyEventEngine> engine;
  std::unique_ptr<KeyEventEngineControl> engineControl;
  std::unique_ptr<BackupCommands> backups;
  std::unique_ptr<StatusMenuModel> statusModel;
  std::unique_ptr<StatusMenu> statusMenu;
  std::unique_ptr<AppDelegate> delegate;
  std::unique_ptr<InputActivityLogWindowController> inputActivityLog;  // made when first shown
  std::unique_ptr<settings::SettingsWindowController> settingsWindow;     // made when first shown

  // The key-bindings window (made when first shown) and what its editors use
  // of the desktop: the configured layouts for the input-method picker, the
  // named combinations of the leader-key editor's tap form, the key engine
  // switched off while a shortcut is recorded.
  std::shared_ptr<DesktopInputSourceList> editorInputSources = std::make_shared<DesktopInputSourceList>(inputSources);
  std::unique_ptr<editor::UserDefaultsShortcutStore> editorShortcutStore;
  std::unique_ptr<KeyBindingsWindowController> keyBindingsWindow;

  Parts(QApplication& a, common::InstanceRegistry& r, Launch l) : app(a), registry(r), launch(std::move(l)) {}

  void build();
  void buildDiagnosticsAndNotices();
  void buildActions();
  void buildEngine();
  void buildShell();
  void runStatusMenuCommand(StatusMenuCommand command);
  void toggleInputActivityLog();
  void showInputActivityLog();
  void makeInputActivityLog();
  void showSettingsWindow(std::optional<settings::SettingsPane> pane);
  KeyBindingsWindowController& keyBindingsWindowController();
  editor::KeyEngineSwitch recordingEngineSwitch();
  editor::KeyBindingInspectorViewDependencies inspectorDependencies();
};

void Application::Parts::build() {
  // Key names follow the layout of the session from the first name asked for.
  setKeyNameLayout(std::make_shared<X11KeyboardLayout>());
  // The app's windows keep clear of panels on every monitor, not just the
  // window manager's one work area.
  platform::linux_x11::installUsableScreenAreas();
  // The windows tell a held key's repeats from new presses by the X server's
  // own key events, whatever the toolkit's repeat flag says.
  ui::KeyPressHistory& keyPresses = ui::KeyPressHistory::instance();
  platform::linux_x11::installKeyPressFeed(
      {[&keyPresses](quint32 keycode, quint32 time) { keyPresses.pressed(keycode, time); },
       [&keyPresses](quint32 keycode, quint32 time) { keyPresses.released(keycode, time); },
       [&keyPresses] { keyPresses.forgetHeldKeys(); },
       [&keyPresses](const std::bitset<256>& held) { keyPresses.keysReadAgain(held); }});
  // The legacy preferences and starter bindings feed the store's first load.
  ConfigurationStore::Options storeOptions;
  storeOptions.legacySources = LegacyPreferences::configurationStoreSources(preferences, workspace);
  storeOptions.preferences = &preferences;
  storeOptions.notificationCenter = &notificationCenter;
  ownedStore = std::make_unique<ConfigurationStore>(std::move(storeOptions));
  store = ownedStore.get();
  KeyBindingUsageStore::Options usageOptions;
  usageOptions.userDefaults = userDefaults;
  usageStore = std::make_unique<KeyBindingUsageStore>(std::move(usageOptions));
  buildDiagnosticsAndNotices();
  buildActions();
  buildEngine();
  buildShell();
}

void Application::Parts::buildDiagnosticsAndNotices() {
  diagnostics = std::make_shared<DiagnosticsReporter>(
      DiagnosticsReporter::Dependencies{diagnosticsClient, DiagnosticsReporter::consentReader(userDefaults),
                                        [this] { CrashReporterAttributes::setCrashReporterAttributes(preferences, *store); }});
  // Before anything reports.
  diagnostics->installHooks();

  notifications = std::make_shared<ActionNotifications>(ActionNotifications::Dependencies{
      userNotificationCenter, userDefaults, clock, &app, runAlertWithoutFocus,
      [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, {}});
  toasts = std::make_unique<ToastCenter>(panelWindowing);
  permissionFlow = std::make_unique<AccessibilityPermissionFlow>(AccessibilityPermissionFlow::Dependencies{
      [](bool) { return true; },  // observing and posting input needs no grant on X11
      [this] {
        if (engineControl) engineControl->start();
      },
      [this](double interval, std::function<void()> tick) -> std::function<void()> {
        auto* timer = new QTimer(&app);
        QObject::connect(timer, &QTimer::timeout, timer, std::move(tick));
        timer->start(static_cast<int>(interval * 1000));
        return [timer] { timer->deleteLater(); };
      },
      [] { return new AccessibilityPermissionWindow; },
      {},
  });
}

void Application::Parts::buildActions() {
  errors = std::make_shared<actions::RuntimeErrorPresenter>(actions::RuntimeErrorPresenter::Dependencies{
      notifications, diagnostics->actionDiagnostics(),
      [alerts = alerts](const QString& title, const QString& body) {
        alerts->showCriticalAlertWithoutFocus(title, body);
      }});
  auto alertsForProcesses = alerts;
  auto errorsForProcesses = errors;
  processes = std::make_shared<actions::ProcessLauncher>(actions::ProcessLauncher::Dependencies{
      // The output or the time-out comes later than the key sequence.
      [alertsForProcesses](const QString& message) {
        alertsForProcesses->showCriticalAlertWithoutFocus(message, QString());
      },
      scheduler,
      [errorsForProcesses](Action::Kind::Case kind) { errorsForProcesses->actionFailed(kind); },
  });

  windowLayout = std::make_unique<actions::FrontWindowLayout>(actions::FrontWindowLayout::Dependencies{
      *workspace, windowControl, screens,
      {[this](Action::Kind::WindowLayoutKind layout, const QString& operation, std::optional<int> code) {
         errors->internalFailure(Action::Kind(Action::Kind::MoveResizeWindow{layout}), operation,
                                 code ? std::optional<qint64>(*code) : std::nullopt);
       },
       [this](Action::Kind::WindowLayoutKind layout) {
         errors->actionFailed(Action::Kind(Action::Kind::MoveResizeWindow{layout}));
       }},
      [this](std::function<void()> work) { windowLayoutQueue.async(std::move(work)); },
      runOnMainThreadLater});
  menuCommands = std::make_unique<actions::MenuCommands>(*workspace, menuAccessibility);

  actions::DesktopActionOperations::Dependencies deps;
  deps.workspace = workspace;
  deps.applications = applications;
  deps.keyEventPoster = keyPoster;
  deps.alerts = alerts;
  deps.power = power;
  deps.notifier = notifications;
  deps.errors = errors;
  deps.processes = processes;
  deps.inputSources = inputSources;
  deps.activationHistory = activationHistory;
  deps.ownProcessId = QCoreApplication::applicationPid();
  deps.addSuggestedDisabledApplicationPath = [this](const QString& path) {
    SuggestedDisabledApplications::addSuggestedDisabledApplicationPath(path, *store);
  };
  deps.toggleKeyBindingsWindow = [this] { keyBindingsWindowController().toggle(); };
  deps.toggleInputActivityLogWindow = [this] { toggleInputActivityLog(); };
  deps.insertText = [this](const Action::Kind::InsertTextInfo& info) {
    actions::InsertTextPlatform platform{*pasteboard, *keyPoster, keyTyper, clipboardRequests, clipboardCapture,
                                         *workspace, *alerts,
                                         [this] { return eventTap->isSecureInputEnabled(); },
                                         [] {},
                                         [this] { errors->internalFailure(Action::Kind::Case::insertText,
                                                                          QStringLiteral("postMarkedKeystroke")); },
                                         [this] { errors->clipboardRestoreFailed(); }};
    platform.primarySelection = &primarySelection;
    insertText.perform(info, actions::makeInsertTextRuntime(platform));
  };
  deps.pressMenuItems = [this](const QStringList& titles) {
    if (auto failure = menuCommands->pressMenuItemsOfFrontmostApplication(titles)) {
      const bool refused = failure->kind == actions::AccessibilityMenuPressingFailure::Kind::accessibilityPerformActionFailure;
      errors->menuCommandFailed(refused ? std::optional<qint64>(failure->error) : std::nullopt);
    }
  };
  deps.moveResizeFrontWindow = [this](Action::Kind::WindowLayoutKind layout) {
    windowLayout->moveResizeFrontWindow(layout);
  };
  deps.runOnMainThreadLater = runOnMainThreadLater;
  operations = std::make_shared<actions::DesktopActionOperations>(std::move(deps));

  actions::ActionExecutor::Dependencies executorDeps;
  executorDeps.boundary = operations;
  executorDeps.errors = errors;
  executorDeps.notifier = notifications;
  executorDeps.pasteboard = pasteboard;
  executorDeps.recorder = &recorder;
  executorDeps.countTrigger = actions::ActionExecutor::countTriggerInBackground(Statistic::actionsUserDefaults(userDefaults));
  executorDeps.runOnMainThreadLater = runOnMainThreadLater;
  executor = actions::ActionExecutor::create(std::move(executorDeps));
}

void Application::Parts::buildEngine() {
  overlayCache = std::make_unique<DisabledApplicationOverlayCache>(windowList, workspace, clock, scheduler,
                                                                   QCoreApplication::applicationPid());
  // The hint window: the engine's requests reach it in the order the engine made them.
  HintWindowController::Dependencies hintDependencies;
  hintDependencies.configurationStore = store;
  hintDependencies.preferences = &preferences;
  hintDependencies.usageStore = usageStore.get();
  hintDependencies.workspace = workspace;
  hintDependencies.windowList = windowList;
  hintDependencies.notificationCenter = &notificationCenter;
  hintWindow = std::make_unique<HintWindow>(
      HintWindow::create(std::move(hintDependencies), panelWindowing, platform::linux_x11::focusedWindowPlace));

  KeyEventEngine::Dependencies deps;
  deps.usageStore = usageStore.get();
  deps.recorder = &recorder;
  deps.overlayCache = overlayCache.get();
  deps.diagnostics = diagnostics->engineDiagnostics();
  // The hint search's Edit and the new-binding request: the engine calls it on the main thread.
  deps.showKeyBindingsWindow = [this] { delegate->showKeyBindingsWindow(); };
  deps.requestAccessibilityPermission = [this] {
    QMetaObject::invokeMethod(permissionFlow.get(), [this] { permissionFlow->requestPermission(); },
                              Qt::QueuedConnection);
  };
  auto alertsForEngine = alerts;
  deps.showAlert = [alertsForEngine](const QString& message, const QString& informative) {
    alertsForEngine->showCriticalAlertWithoutFocus(message, informative);
  };
  if (const auto logPath = DeveloperEventLog::path(launch.arguments)) {
    deps.eventLog = [log = std::make_shared<DeveloperEventLog>(*logPath)](const QString& line) { log->append(line); };
  }
  // The engine's timers fire on its own thread: it takes a scheduler of its own.
  engine = std::make_unique<KeyEventEngine>(eventTap, workspace, clock, std::make_shared<common::QtScheduler>(),
                                            executor, hintWindow->controller, *store, preferences, notificationCenter,
                                            std::move(deps));
  // The panel's close button takes its turn behind the engine's requests.
  hintWindow->controller->setRequestStop([this] {
    engine->hintRequest([](EngineHintWindow& window) { window.stopShowingSharedWindow(); });
  });
  engineControl = std::make_unique<KeyEventEngineControl>(*engine);
}

void Application::Parts::buildShell() {
  BackupCommands::Hooks backupHooks;
  backupHooks.chooseSaveFile = chooseSaveFile;
  backupHooks.chooseOpenFile = chooseOpenFile;
  backupHooks.runCriticalAlert = [](const QString& message, const QString& detail, const QStringList& buttons) {
    return runAlert(ShellHooks::AlertStyle::critical, message, detail, buttons);
  };
  // A restore replaces what the window shows: it closes before the save.
  backupHooks.closeKeyBindingsWindow = [this] {
    if (keyBindingsWindow) keyBindingsWindow->closeIfOpen();
  };
  backupHooks.ensureNotificationAuthorization = [this](const std::vector<FlatKeysAndActionRow>& rows) {
    notifications->ensureAuthorization(rows, NotificationAuthorizationContext::importedBindings);
  };
  backups = std::make_unique<BackupCommands>(*store, clock, backupHooks);
  statusModel = std::make_unique<StatusMenuModel>(
      StatusMenuModel::Dependencies{userDefaults, [this] { return store->debugKeyBindingsFileStatus().has_value(); }});
  statusMenu = std::make_unique<StatusMenu>(*statusModel, *backups,
                                            [this](StatusMenuCommand command) { runStatusMenuCommand(command); });

  AppDelegate::Dependencies deps;
  deps.arguments = launch.arguments;
  deps.environment = QProcessEnvironment::systemEnvironment();
  deps.userDefaults = userDefaults;
  deps.preferences = &preferences;
  deps.store = store;
  deps.engine = engineControl.get();
  deps.buildsEngineBindingsAway = true;
  deps.workspace = workspace;
  deps.recorder = &recorder;
  deps.notificationCenter = &notificationCenter;
  deps.clock = clock;
  deps.scheduler = scheduler;
  deps.activationHistory = activationHistory;
  deps.currentProcessId = QCoreApplication::applicationPid();
  const bool isFirstInstance = launch.isFirstInstance;
  deps.hasAnotherInstance = [isFirstInstance] { return !isFirstInstance; };
  deps.keyNameTableCounts = [] {
    return std::pair<int, int>(static_cast<int>(stringsByKeyCode().size()),
                               static_cast<int>(stringsInDefaultLayoutByKeyCode().size()));
  };
  ShellHooks& hooks = deps.hooks;
  hooks.showKeyBindingsWindow = [this] { keyBindingsWindowController().show(); };
  hooks.toggleKeyBindingsWindow = [this] { keyBindingsWindowController().toggle(); };
  hooks.hideKeyBindingsWindowIfLoaded = [this] {
    if (keyBindingsWindow) keyBindingsWindow->hideIfLoaded();
  };
  // A desktop without a tray is a hidden tray icon: the window is the way in.
  hooks.canShowStatusItem = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  hooks.showSettingsWindow = [this](std::optional<settings::SettingsPane> pane) { showSettingsWindow(pane); };
  hooks.isHintWindowVisible = [this] { return hintWindow->controller->interactionSnapshot().isVisible; };
  hooks.showHintWindowForUITesting = [this](const std::optional<QString>& searchQuery) {
    // Space held as a leader that keeps its tap, before any trigger key.
    HintWindowController& controller = *hintWindow->controller;
    const LeaderKey space = LeaderKey::hold(KeyCodes::space, true);
    if (searchQuery) {
      controller.setHintSearch(space, {}, *searchQuery);
    } else {
      controller.setHint(space, {});
      controller.showWindow();
    }
  };
  hooks.setStatusItem = [this] { statusMenu->setStatusItem(); };
  hooks.updateStatusMenuPresentation = [this] { statusMenu->updatePresentation(); };
  hooks.handleOrvaneStateChanged = [this](const QString& name) { statusMenu->handleStateNotification(name); };
  hooks.runAlert = runAlertWithoutFocus;
  hooks.isInsideModalLoop = isInsideModalLoop;
  hooks.activateApp = [] {};
  hooks.openURL = [this](const QUrl& url, std::function<void()> failed) {
    if (failed) {
      opener->openURL(url, std::move(failed));
    } else {
      opener->openURL(url);
    }
  };
  hooks.inputSourceIDs = [this] {
    QStringList ids;
    for (const auto& source : inputSources->sources()) ids << source.id;
    return ids;
  };
  hooks.reloadInputSources = [this] { inputSources->initialize(); };
  hooks.selectInputSource = [this](const QString& id) { return inputSources->select(id); };
  hooks.ensureNotificationAuthorization = [this](const std::vector<FlatKeysAndActionRow>& rows,
                                                 NotificationAuthorizationContext context) {
    notifications->ensureAuthorization(rows, context);
  };
  hooks.takePendingExternalChangeCheck = [this] { return notifications->takePendingExternalChangeCheck(); };
  hooks.showNotification = [this](const QString& title, const QString& body,
                                  const Action::Kind::NotificationClickAction& click,
                                  const std::function<void()>& fallback) {
    notifications->showNotification(title, body.isEmpty() ? std::nullopt : std::optional<QString>(body), click,
                                    fallback);
  };
  hooks.showToast = [this](const QString& message, double duration, const std::optional<QString>& symbol) {
    toasts->show(message, duration, symbol);
  };
  hooks.showStoreAlert = [alerts = alerts](const QString& message, const QString& informative) {
    alerts->showCriticalAlert(message, informative);
  };
  hooks.reportStoreError = diagnostics->configurationErrorReporter();
  hooks.startDiagnostics = [this] {
    AppAnalytics::setup(*diagnosticsClient, DiagnosticsReporter::consentReader(userDefaults));
  };
  hooks.terminate = [] { QCoreApplication::quit(); };
  hooks.relaunch = relaunch;
  delegate = std::make_unique<AppDelegate>(std::move(deps));
  // With the delegate the store's notices reach the user; a preferences file
  // set aside before (the first write at start) is told now.
  platform::FileUserDefaults::setSetAsideFileHandler([](const platform::FileUserDefaults::SetAsideFile& file) {
    ConfigurationErrorPresenter::replacedUnusablePreferencesFile(file.path, file.reason, DamagedMainFile{file.keptAs},
                                                                 file.writeError);
  });
  platform::FileUserDefaults::setWriteFailureHandler([](const platform::FileUserDefaults::WriteFailure& failure) {
    ConfigurationErrorPresenter::preferencesNotSaved(failure.path, failure.error);
  });

  userNotificationCenter->onDefaultActionInvoked = [this](const QVariantMap& userInfo) {
    if (auto click = Action::Kind::NotificationClickAction::fromNotificationUserInfo(userInfo)) {
      delegate->handleNotificationClickAction(*click);
    }
  };
  QObject::connect(&app, &QGuiApplication::applicationStateChanged, delegate.get(), [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) delegate->applicationDidBecomeActive();
  });
}

void Application::Parts::toggleInputActivityLog() {
  makeInputActivityLog();
  inputActivityLog->toggle();
}

void Application::Parts::showInputActivityLog() {
  makeInputActivityLog();
  inputActivityLog->show();
}

void Application::Parts::makeInputActivityLog() {
  if (!inputActivityLog) {
    InputActivityLogView::Dependencies deps;
    deps.recorder = &recorder;
    deps.configurationStore = store;
    deps.preferences = &preferences;
    deps.workspace = workspace;
    deps.pasteboard = pasteboard;
    deps.clock = clock;
    deps.scheduler = scheduler;
    inputActivityLog = std::make_unique<InputActivityLogWindowController>(std::move(deps));
  }
}

void Application::Parts::showSettingsWindow(std::optional<settings::SettingsPane> pane) {
  if (!settingsWindow) {
    settings::SettingsWindowController::Dependencies deps;
    deps.services.userDefaults = userDefaults;
    deps.services.store = store;
    deps.services.preferences = &preferences;
    deps.services.notificationCenter = &notificationCenter;
    deps.services.showKeyBindingsWindow = [this] { delegate->showKeyBindingsWindow(); };
    deps.services.pasteboard = pasteboard;
    deps.services.opener = opener;
    deps.services.isAccessibilityTrusted = [this] { return eventTap->isTrusted(); };
    deps.services.scheduler = scheduler;
    deps.services.showToast = [this](const QString& message, double duration, const std::optional<QString>& symbol) {
      toasts->show(message, duration, symbol);
    };
    deps.services.showInputActivityLog = [this] { showInputActivityLog(); };
    // The default leader key's sheet records keys: the engine stands still meanwhile.
    deps.services.keyEngine = recordingEngineSwitch();
    // "Show Binding": the window comes up with that binding revealed.
    deps.services.showBinding = [this](const QUuid& id) { keyBindingsWindowController().revealRow(id); };
    deps.activateWindow = [this](QWidget* window) { applications->presentOwnWindow(window->winId(), {}); };
    settingsWindow = std::make_unique<settings::SettingsWindowController>(std::move(deps));
  }
  settingsWindow->show(pane);
}

editor::KeyEngineSwitch Application::Parts::recordingEngineSwitch() {
  editor::KeyEngineSwitch engineSwitch;
  // Each switch lets go only of the holds it took: a recorder that reports
  // its end twice never frees the engine from another recorder.
  auto holds = std::make_shared<int>(0);
  engineSwitch.disable = [this, holds] {
    ++*holds;
    delegate->holdKeyEventEngineOff();
  };
  // Switching on again follows the same rules as any refresh: not while
  // another recorder holds it, not while the user turned the keys off, not
  // in a disabled application. The engine drops its cached preferences as
  // it is enabled.
  engineSwitch.enable = [this, holds] {
    if (*holds == 0) return;
    --*holds;
    delegate->releaseKeyEventEngineHold();
  };
  return engineSwitch;
}

editor::KeyBindingInspectorViewDependencies Application::Parts::inspectorDependencies() {
  editor::KeyBindingInspectorViewDependencies deps;
  editor::ActionEditorEnvironment& action = deps.actionEditor;
  action.defaults = userDefaults.get();
  // The Switch Input Method picker lists the layouts the executor switches between.
  action.inputSources = editorInputSources.get();
  action.pasteboard = pasteboard.get();
  action.opener = opener.get();
  action.openURL = [this](const QUrl& url) { opener->openURL(url); };
  editor::ShortcutSectionEnvironment& shortcut = deps.shortcut;
  shortcut.recorder.engine = recordingEngineSwitch();
  shortcut.recorder.keyboard = &keyboardState;
  // The leader-key editor's tap form keeps its combination in the user defaults.
  shortcut.leaderKey.shortcutStore = editorShortcutStore.get();
  shortcut.leaderKey.engine = recordingEngineSwitch();
  shortcut.leaderKey.openURL = [this](const QUrl& url) { opener->openURL(url); };
  shortcut.leaderKey.keyObserver = eventTap.get();
  deps.reservedTriggerKeyCode = [this] { return preferences.hintSearchTriggerKeyCode(); };
  return deps;
}

KeyBindingsWindowController& Application::Parts::keyBindingsWindowController() {
  if (keyBindingsWindow) return *keyBindingsWindow;
  if (!editorShortcutStore) editorShortcutStore = std::make_unique<editor::UserDefaultsShortcutStore>(*userDefaults);
  KeyBindingsWindowController::Dependencies deps;
  editor::KeyBindingsWindow::Dependencies& window = deps.window;
  window.store = store;
  window.preferences = &preferences;
  window.notifications = &notificationCenter;
  editor::KeyBindingsContentState::Dependencies& state = window.state;
  state.arguments = launch.arguments;
  state.launch = LaunchArguments::keyBindingsWindowOptions(launch.arguments);
  state.setKeyEngineEnabled = [this](bool enabled) {
    if (enabled) {
      delegate->refreshKeyEventEngine(workspace->frontmostApplication());
    } else {
      engineControl->disable();
    }
    statusMenu->updatePresentation();
  };
  state.pasteboard = pasteboard.get();
  state.clipboardCapture = &clipboardCapture;
  state.ensureNotificationAuthorization = [this](const std::vector<FlatKeysAndActionRow>& rows,
                                                 editor::NewBindingsOrigin origin) {
    notifications->ensureAuthorization(rows, origin == editor::NewBindingsOrigin::importedBindings
                                                 ? NotificationAuthorizationContext::importedBindings
                                                 : NotificationAuthorizationContext::editorSave);
  };
  window.inspector = inspectorDependencies();
  // The Disabled Apps sheet: Done saves both lists and closes it.
  window.makeDisabledApplicationsView = [this](editor::KeyBindingsContentState& state, QWidget* parent) -> QWidget* {
    // The sheet's padding around the view, as in the settings window's editor.
    auto* sheet = new QWidget(parent);
    auto* padding = new QVBoxLayout(sheet);
    constexpr int margin = settings::DisabledApplicationsView::sheetPadding;
    padding->setContentsMargins(margin, margin, margin, margin);
    auto* view = new settings::DisabledApplicationsView(state.mirror().disabledApplicationPaths(),
                                                        state.mirror().suggestedDisabledApplicationPaths(), {}, sheet);
    padding->addWidget(view);
    view->done = [this, &state, parent](const QStringList& chosen) {
      settings::DisabledApplicationsList::save(*store, chosen);
      // Once the click is over: closing the sheet deletes the button.
      QTimer::singleShot(0, parent, [&state] { state.view().setShowDisabledApplications(false); });
    };
    return sheet;
  };
  window.showSettings = [this] { showSettingsWindow(std::nullopt); };
  window.quit = [] { QCoreApplication::quit(); };
  window.shortcutRecorder.engine = recordingEngineSwitch();
  window.shortcutRecorder.keyboard = &keyboardState;
  deps.activateWindow = [this](QWidget* widget, const QString& startupId) {
    return applications->presentOwnWindow(widget->winId(), startupId);
  };
  deps.takeStartupId = [this] { return std::exchange(handOverStartupId, QString()); };
  deps.isFrontmost = [](QWidget* widget) {
    // Without a window manager that names the active window, Qt's view.
    const auto active = platform::linux_x11::activeWindowId();
    if (!active) return QApplication::activeWindow() == widget;
    if (*active == widget->winId()) return true;
    // herbstluftwm names every new window it manages active, a panel that
    // takes no input too (the hint panel while a leader is held); the
    // keyboard stays where it was.
    const auto windows = QApplication::topLevelWidgets();
    const bool panelActive = std::any_of(windows.begin(), windows.end(), [&](const QWidget* own) {
      return own->internalWinId() && own->internalWinId() == *active &&
             own->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
    });
    return panelActive && platform::linux_x11::hasKeyboardFocus(static_cast<quint32>(widget->winId()));
  };
  deps.activeWindow = []() -> std::optional<quint64> {
    if (const auto active = platform::linux_x11::activeWindowId()) return *active;
    return std::nullopt;
  };
  deps.activateOtherWindow = [this](quint64 window) { applications->activateWindow(window); };
  deps.isWindowInView = [](quint64 window) { return platform::linux_x11::isWindowInView(static_cast<quint32>(window)); };
  deps.afterHidden = [](quint64 window, std::function<void()> then) {
    // A window manager that does not answer within the bound is not waited for longer.
    constexpr int kBoundMs = 3000;
    platform::linux_x11::afterWindowManagerLetsGo(static_cast<quint32>(window), kBoundMs, std::move(then));
  };
  deps.isRunningUITests = delegate->isRunningUITests();
  // Layouts added in the system since the last look appear in the picker.
  deps.willShow = [this] { editorInputSources->reload(); };
  keyBindingsWindow = std::make_unique<KeyBindingsWindowController>(std::move(deps));
  // The toggle's hide gives the focus back to the window the user was in
  // last, which can change while the window is open.
  activationMonitor->setActiveWindowListener([this](quint64 window) {
    if (keyBindingsWindow) keyBindingsWindow->activeWindowChanged(window);
  });
  return *keyBindingsWindow;
}

void Application::Parts::runStatusMenuCommand(StatusMenuCommand command) {
  switch (command) {
    case StatusMenuCommand::showSettingsWindow:
      showSettingsWindow(std::nullopt);
      break;
    case StatusMenuCommand::toggleGlobalEnabled:
      delegate->toggleGlobalEnabled();
      break;
    case StatusMenuCommand::showCreateBackupWindow:
      backups->showCreateBackupWindow();
      break;
    case StatusMenuCommand::showRestoreBackupWindow:
      backups->showRestoreBackupWindow();
      break;
    case StatusMenuCommand::checkForUpdates:
    {
      const settings::AboutSettings::UpdateTexts texts =
          settings::AboutSettings::updateTexts(settings::AboutSettings::isSystemPackage());
      runAlert(ShellHooks::AlertStyle::informational, texts.title, texts.detail, {QObject::tr("OK")});
    }
      break;
    case StatusMenuCommand::showAbout:
      QMessageBox::about(nullptr, QObject::tr("About Orvane"),
                         QObject::tr("<h3>Orvane</h3><p>Version %1 (build %2)</p><p>A keyboard launcher for the "
                                     "Linux desktop.</p>")
                             .arg(QStringLiteral(ORVANE_VERSION), QStringLiteral(ORVANE_BUILD)));
      break;
    case StatusMenuCommand::quit:
      QCoreApplication::quit();
      break;
    case StatusMenuCommand::showKeyBindingsWindow:
      delegate->showKeyBindingsWindow();
      break;
    default:
      break;
  }
}

struct Application::StartWrites {
  platform::FileUserDefaults::WriteHold hold;
};

Application::Application(QApplication& app, common::InstanceRegistry& registry, Launch launch)
    : m_startWrites(std::make_unique<StartWrites>()), p(std::make_unique<Parts>(app, registry, std::move(launch))) {
  p->build();
}

Application::~Application() = default;

void Application::stopURLCommands() { p->delegate->stopURLCommands(); }

int Application::run() {
  AppDelegate& delegate = *p->delegate;
  if (!delegate.willFinishLaunching()) return 1;  // refused to start
  // A later start hands over its URL; one without a URL (the applications
  // menu) re-opens the app.
  p->registry.setHandOverHandler(
      [this, &delegate](const QString& message) {
        const LaunchArguments::HandOver handOver = LaunchArguments::handOverFromMessage(message);
        // The window this start brings up goes up with the start's time.
        p->handOverStartupId = handOver.startupId;
        if (handOver.url.isEmpty()) {
          delegate.reopen();
        } else {
          delegate.handleURL(handOver.url);
        }
        p->handOverStartupId.clear();
        // The start's launch feedback ends, whatever it brought up.
        if (!handOver.startupId.isEmpty()) p->applications->presentOwnWindow(0, handOver.startupId);
      },
      &delegate);
  if (p->launch.launchURL) delegate.handleURL(*p->launch.launchURL);
  p->activationMonitor->setListener(
      [&delegate](const platform::ApplicationInfo& application, std::optional<double> changedAt) {
        delegate.appActivated(application, changedAt);
      });
  delegate.didFinishLaunching();
  // The configuration has loaded: the hint window's first show finds its lists ready.
  p->hintWindow->controller->prepareHintLists();
  m_startWrites.reset();

  const int status = p->app.exec();
  p->activationMonitor->setListener({});
  p->activationMonitor->setActiveWindowListener({});
  delegate.willTerminate();
  // Work still queued for the main thread is dropped now, while the parts it
  // holds are alive: the engine's last hint requests (from its stop) hold the
  // hint window, and deleted with the application object, inside its own
  // lock, they would destroy the window there and deadlock. Nothing queued
  // runs any more: an alert now would hold up the end.
  p->engine->performOnEngineThreadAndWait([] {});
  QCoreApplication::removePostedEvents(&p->app, QEvent::MetaCall);
  return status;
}
