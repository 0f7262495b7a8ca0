// orvane: the desktop app. This is the composition root: the services are
// made here, once, and handed to the parts that use them.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "app/AppDelegate.h"
#include "app/AccessibilityPermissionFlow.h"
#include "app/BackupCommands.h"
#include "app/FreedesktopNotificationCenter.h"
#include "app/NotificationAuthorization.h"
#include "app/Toasts.h"
#include "app/EngineControl.h"
#include "app/StatusMenu.h"
#include "common/Version.h"
#include "common/InstanceRegistry.h"
#include "common/Paths.h"
#include "engine/KeyEventEngine.h"
#include "hint/HintWindow.h"
#include "platform/UserDefaults.h"
#include "platform/linux/DesktopOpener.h"
#include "platform/linux/X11Platform.h"
#include "platform/linux/X11WindowList.h"
#include "platform/linux/X11Workspace.h"
#include "store/ConfigurationStore.h"
#include "store/KeyBindingUsageStore.h"
#include "store/LegacyMigration.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"
#include "platform/linux/X11Session.h"

namespace {
int signalPipe[2] = {-1, -1};
void onTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop so shut-down runs normally.
void installTerminationHandlers(QCoreApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
  struct sigaction sa {};
  sa.sa_handler = onTerminate;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

int runAlert(ShellHooks::AlertStyle style, const QString& message, const QString& informative,
             const QStringList& buttons) {
  QMessageBox box(style == ShellHooks::AlertStyle::critical ? QMessageBox::Critical : QMessageBox::Information,
                  QStringLiteral("Orvane"), message);
  box.setInformativeText(informative);
  QList<QPushButton*> added;
  for (const QString& title : buttons) added.append(box.addButton(title, QMessageBox::AcceptRole));
  box.exec();
  return static_cast<int>(added.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
}

// Restarts the program after `delay` seconds through a detached shell that
// waits and then execs it; the program path is an argument, never command text.
void relaunch(double delay) {
  QProcess::startDetached(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), QStringLiteral("sleep \"$1\"; exec \"$0\""),
                           QCoreApplication::applicationFilePath(), QString::number(delay)});
  QCoreApplication::quit();
}
}  // namespace

int main(int argc, char** argv) {
  // Without a display Qt would abort; say why in one line instead.
  if (const auto problem = platform::linux_x11::x11SessionProblem(argc, argv)) {
    std::fprintf(stderr, "orvane: %s\n", problem->toLocal8Bit().constData());
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvane"));
  QApplication::setOrganizationDomain(QStringLiteral("tirl.name"));
  QApplication::setQuitOnLastWindowClosed(false);
  installTerminationHandlers(app);

  const QString bundleIdentifier = QString::fromLatin1(common::paths::kBundleIdentifier);
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();

  common::InstanceRegistry registry(bundleIdentifier);
  const bool isFirstInstance = registry.markRunning();
  std::optional<QString> launchURL;
  for (const QString& argument : arguments) {
    if (argument.startsWith(QStringLiteral("orvane://"))) launchURL = argument;
  }
  if (!isFirstInstance && launchURL) {
    // A URL opened while the app runs goes to the running instance.
    common::InstanceRegistry::handOver(bundleIdentifier, *launchURL);
    return 0;
  }

  // ---- Services.
  platform::linux_x11::installX11Platform();
  auto userDefaults = platform::standardUserDefaults();
  PreferencesManager& preferences = PreferencesManager::shared();
  // The legacy preferences and starter bindings feed the store's first load.
  LegacyPreferences::installIntoConfigurationStore();
  ConfigurationStore& store = ConfigurationStore::shared();
  auto workspace = std::make_shared<platform::linux_x11::X11Workspace>();
  auto opener = std::make_shared<platform::linux_x11::DesktopOpener>();

  // Notifications, toasts and the permission flow.
  auto userNotificationCenter = std::make_shared<FreedesktopNotificationCenter>();
  ActionNotifications notifications({userNotificationCenter, userDefaults, common::Clock::system(), &app, runAlert,
                                     [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
                                     {}});
  ToastCenter toasts;
  std::function<void()> startEngine;
  AccessibilityPermissionFlow permissionFlow({
      [](bool) { return true; },  // observing and posting input needs no grant on X11
      [&startEngine] {
        if (startEngine) startEngine();
      },
      [&app](double interval, std::function<void()> tick) -> std::function<void()> {
        auto* timer = new QTimer(&app);
        QObject::connect(timer, &QTimer::timeout, timer, std::move(tick));
        timer->start(static_cast<int>(interval * 1000));
        return [timer] { timer->deleteLater(); };
      },
      [] { return new AccessibilityPermissionWindow; },
      {},
  });

  // The hint window: the engine's requests reach it in the order the engine made them.
  HintWindowController::Dependencies hintDependencies;
  hintDependencies.configurationStore = &store;
  hintDependencies.preferences = &preferences;
  hintDependencies.usageStore = &KeyBindingUsageStore::shared();
  hintDependencies.workspace = workspace;
  hintDependencies.windowList = std::make_shared<platform::linux_x11::X11WindowList>();
  HintWindow hintWindow = HintWindow::create(std::move(hintDependencies));

  KeyEventEngine::Dependencies engineDependencies;
  engineDependencies.hintWindow = hintWindow.controller;
  engineDependencies.requestAccessibilityPermission = [&permissionFlow] {
    QMetaObject::invokeMethod(&permissionFlow, [&permissionFlow] { permissionFlow.requestPermission(); },
                              Qt::QueuedConnection);
  };
  engineDependencies.workspace = workspace;
  engineDependencies.configurationStore = &store;
  engineDependencies.preferences = &preferences;
  engineDependencies.recorder = &InputActivityRecorder::shared();
  engineDependencies.notificationCenter = &NotificationCenter::defaultCenter();
  engineDependencies.launchArguments = arguments;
  KeyEventEngine engine(std::move(engineDependencies));
  // The panel's close button takes its turn behind the engine's requests.
  hintWindow.controller->setRequestStop([&engine] {
    engine.hintRequest([](EngineHintWindow& window) { window.stopShowingSharedWindow(); });
  });
  KeyEventEngineControl engineControl(engine);
  startEngine = [&engineControl] { engineControl.start(); };

  AppDelegate::Dependencies dependencies;
  dependencies.arguments = arguments;
  dependencies.environment = QProcessEnvironment::systemEnvironment();
  dependencies.userDefaults = userDefaults;
  dependencies.preferences = &preferences;
  dependencies.store = &store;
  dependencies.engine = &engineControl;
  dependencies.workspace = workspace;
  dependencies.recorder = &InputActivityRecorder::shared();
  dependencies.notificationCenter = &NotificationCenter::defaultCenter();
  dependencies.currentProcessId = QCoreApplication::applicationPid();
  dependencies.hasAnotherInstance = [isFirstInstance] { return !isFirstInstance; };
  dependencies.hooks.runAlert = runAlert;
  dependencies.hooks.openURL = [opener](const QUrl& url) { return opener->openURL(url); };
  dependencies.hooks.terminate = [] { QCoreApplication::quit(); };
  dependencies.hooks.showNotification = [&notifications](const QString& title, const QString& body,
                                                         const Action::Kind::NotificationClickAction& click,
                                                         const std::function<void()>& fallback) {
    notifications.showNotification(title, body.isEmpty() ? std::nullopt : std::optional<QString>(body), click, fallback);
  };
  dependencies.hooks.ensureNotificationAuthorization = [&notifications](const std::vector<FlatKeysAndActionRow>& rows,
                                                                        NotificationAuthorizationContext context) {
    notifications.ensureAuthorization(rows, context);
  };
  dependencies.hooks.takePendingExternalChangeCheck = [&notifications] {
    return notifications.takePendingExternalChangeCheck();
  };
  dependencies.hooks.showToast = [&toasts](const QString& message, double duration,
                                           const std::optional<QString>& symbol) {
    toasts.show(message, duration, symbol);
  };
  dependencies.hooks.relaunch = relaunch;

  // ---- The tray menu and its commands.
  BackupCommands::Hooks backupHooks;
  backupHooks.chooseSaveFile = [](const QString& title, const QString& prompt, const QString& folder,
                                  const QString& fileName) -> std::optional<QString> {
    QFileDialog dialog(nullptr, title, QDir(folder).filePath(fileName),
                       QObject::tr("Orvane Backup (*.ovbackup);;JSON (*.json)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setDefaultSuffix(QStringLiteral("ovbackup"));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
  };
  backupHooks.chooseOpenFile = [](const QString& title, const QString& prompt,
                                  const QString& folder) -> std::optional<QString> {
    QFileDialog dialog(nullptr, title, folder, QObject::tr("Orvane Backup (*.ovbackup *.json)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
  };
  backupHooks.runCriticalAlert = [](const QString& message, const QString& detail, const QStringList& buttons) {
    return runAlert(ShellHooks::AlertStyle::critical, message, detail, buttons);
  };
  BackupCommands backups(store, common::Clock::system(), backupHooks);
  StatusMenuModel statusModel({userDefaults, [&store] { return store.debugKeyBindingsFileStatus().has_value(); }});
  AppDelegate* delegatePointer = nullptr;
  StatusMenu statusMenu(statusModel, backups, [&](StatusMenuCommand command) {
    switch (command) {
      case StatusMenuCommand::toggleGlobalEnabled:
        if (delegatePointer) delegatePointer->toggleGlobalEnabled();
        break;
      case StatusMenuCommand::showCreateBackupWindow:
        backups.showCreateBackupWindow();
        break;
      case StatusMenuCommand::showRestoreBackupWindow:
        backups.showRestoreBackupWindow();
        break;
      case StatusMenuCommand::checkForUpdates:
        runAlert(ShellHooks::AlertStyle::informational, QObject::tr("Orvane is kept up to date by your system."),
                 QObject::tr("Updates of Orvane come with your system's package manager; Orvane itself never "
                             "downloads or installs anything."),
                 {QObject::tr("OK")});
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
      default:
        break;
    }
  });
  dependencies.hooks.setStatusItem = [&statusMenu] { statusMenu.setStatusItem(); };
  dependencies.hooks.updateStatusMenuPresentation = [&statusMenu] { statusMenu.updatePresentation(); };
  dependencies.hooks.handleOrvaneStateChanged = [&statusMenu](const QString& name) {
    statusMenu.handleStateNotification(name);
  };

  AppDelegate delegate(std::move(dependencies));
  delegatePointer = &delegate;
  userNotificationCenter->onDefaultActionInvoked = [&delegate](const QVariantMap& userInfo) {
    if (auto click = Action::Kind::NotificationClickAction::fromNotificationUserInfo(userInfo)) {
      delegate.handleNotificationClickAction(*click);
    }
  };
  QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate, [&delegate](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) delegate.applicationDidBecomeActive();
  });
  if (!delegate.willFinishLaunching()) return 0;
  registry.setHandOverHandler([&delegate](const QString& url) { delegate.handleURL(url); }, &delegate);
  if (launchURL) delegate.handleURL(*launchURL);
  delegate.didFinishLaunching();

  const int status = app.exec();
  delegate.willTerminate();
  return status;
}
