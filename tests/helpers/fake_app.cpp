// Test helper standing in for the running Orvane app: marks itself as the
// running instance of "name.tirl.Orvane" and counts the tool's change signals.
// With "--no-listen" it marks itself running but does not listen, so posts
// reach nobody. Prints "ready" once set up, "signal" per change signal, and
// "total <n>" when standard input closes, then exits.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "HelperProcess.h"
#include "common/ChangeSignal.h"
#include "common/InstanceRegistry.h"
#include "common/Paths.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bool listen = !(argc > 1 && std::strcmp(argv[1], "--no-listen") == 0);
  int count = 0;
  common::InstanceRegistry registry(QString::fromLatin1(common::paths::kBundleIdentifier));
  if (!registry.markRunning()) return 4;
  std::unique_ptr<common::ChangeSignalRegistration> registration;
  if (listen) {
    registration = common::ChangeSignal::registerListener(QStringLiteral("name.tirl.Orvane.configDidChangeExternally"),
                                                          helperprocess::signalCounter(count));
    if (!registration) return 3;
  }
  return helperprocess::runUntilEndOfInput(count);
}
