// orvane: the desktop app. main() checks the session and the single instance;
// Application builds and runs everything else.
#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

#include "app/Application.h"
#include "common/InstanceRegistry.h"
#include "common/Paths.h"
#include "platform/linux/X11Session.h"
#include "ui/DesktopStyle.h"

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
  QApplication::setStyle(new ui::DesktopStyle);
  installTerminationHandlers(app);

  Application::Launch launch;
  launch.arguments = QCoreApplication::arguments();
  launch.arguments.removeFirst();
  for (const QString& argument : launch.arguments) {
    if (argument.startsWith(QStringLiteral("orvane://"))) launch.launchURL = argument;
  }
  const QString bundleIdentifier = QString::fromLatin1(common::paths::kBundleIdentifier);
  common::InstanceRegistry registry(bundleIdentifier);
  launch.isFirstInstance = registry.markRunning();
  if (!launch.isFirstInstance && launch.launchURL) {
    // A URL opened while the app runs goes to the running instance.
    common::InstanceRegistry::handOver(bundleIdentifier, *launch.launchURL);
    return 0;
  }
  if (!launch.isFirstInstance &&
      launch.arguments.contains(QStringLiteral("--debug-exit-on-duplicate-instance-without-alert"))) {
    return 0;
  }

  Application application(app, registry, std::move(launch));
  return application.run();
}
