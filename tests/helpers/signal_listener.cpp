// Test helper: listens for a change signal (argv[1]) and, with "--mark ID",
// marks itself as the running instance ID and prints URLs handed over to it.
// Prints "ready" once listening, "signal" per post and "url <url>" per hand-over;
// prints "total <n>" and exits when standard input closes.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "HelperProcess.h"
#include "common/ChangeSignal.h"
#include "common/InstanceRegistry.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  int count = 0;
  auto registration = common::ChangeSignal::registerListener(QString::fromLocal8Bit(argv[1]), helperprocess::signalCounter(count));
  if (!registration) return 3;
  std::unique_ptr<common::InstanceRegistry> registry;
  if (argc >= 4 && QByteArray(argv[2]) == "--mark") {
    registry = std::make_unique<common::InstanceRegistry>(QString::fromLocal8Bit(argv[3]));
    if (!registry->markRunning()) return 4;
    registry->setHandOverHandler([](const QString& url) {
      std::printf("url %s\n", url.toUtf8().constData());
      std::fflush(stdout);
    });
  }
  return helperprocess::runUntilEndOfInput(count);
}
