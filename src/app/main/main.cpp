// orvane: the desktop app. This is the composition root: the services are
// made here, once, and handed to the parts that use them.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "app/AppDelegate.h"
#include "app/EngineControl.h"
#include "common/InstanceRegistry.h"
#include "common/Paths.h"
#include "engine/KeyEventEngine.h"
#include "platform/UserDefaults.h"
#include "platform/linux/DesktopOpener.h"
#include "platform/linux/X11Platform.h"
#include "store/ConfigurationStore.h"
#include "store/LegacyMigration.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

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
  // Without a display there is nothing to work with: say so plainly.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    std::fprintf(stderr, "orvane: no X11 display (DISPLAY is not set); Orvane needs an X11 session.\n");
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

  KeyEventEngine::Dependencies engineDependencies;
  engineDependencies.workspace = workspace;
  engineDependencies.configurationStore = &store;
  engineDependencies.preferences = &preferences;
  engineDependencies.recorder = &InputActivityRecorder::shared();
  engineDependencies.notificationCenter = &NotificationCenter::defaultCenter();
  engineDependencies.launchArguments = arguments;
  KeyEventEngine engine(std::move(engineDependencies));
  KeyEventEngineControl engineControl(engine);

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
  dependencies.hooks.relaunch = relaunch;

  AppDelegate delegate(std::move(dependencies));
  if (!delegate.willFinishLaunching()) return 0;
  registry.setHandOverHandler([&delegate](const QString& url) { delegate.handleURL(url); }, &delegate);
  if (launchURL) delegate.handleURL(*launchURL);
  delegate.didFinishLaunching();

  const int status = app.exec();
  delegate.willTerminate();
  return status;
}
