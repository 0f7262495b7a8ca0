// orvane: the desktop app.
#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "common/InstanceRegistry.h"
#include "common/Paths.h"
#include "platform/linux/X11Platform.h"

namespace {
int signalPipe[2] = {-1, -1};
void onTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvane"));
  QApplication::setOrganizationDomain(QStringLiteral("tirl.name"));
  QApplication::setQuitOnLastWindowClosed(false);

  // SIGTERM and SIGINT end the event loop so shut-down runs normally.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
  }

  common::InstanceRegistry registry(QString::fromLatin1(common::paths::kBundleIdentifier));
  if (!registry.markRunning()) {
    // Another instance runs: hand it the URL we were started with, if any.
    for (int i = 1; i < argc; ++i) {
      const QString arg = QString::fromLocal8Bit(argv[i]);
      if (arg.startsWith(QStringLiteral("orvane://"))) {
        common::InstanceRegistry::handOver(QString::fromLatin1(common::paths::kBundleIdentifier), arg);
      }
    }
    return 0;
  }
  // The one place that chooses the platform back-end: the X11 session's services.
  platform::linux_x11::installX11Platform();
  return app.exec();
}
