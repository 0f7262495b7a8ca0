// Test helper: saves two configurations to a configuration file in turn,
// forever, through the app's configuration store. Arguments: the file, then
// the two configuration files to alternate. Prints "saved" after each save;
// ends when standard output is closed (or the test kills it).
#include <QCoreApplication>
#include <csignal>
#include <cstdio>

#include "store/ConfigurationStore.h"
#include "store/NotificationNames.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 4) return 2;
  std::signal(SIGPIPE, SIG_IGN);
  const AppConfiguration configurations[] = {
      ConfigurationStore::readConfigurationFile(QString::fromLocal8Bit(argv[2])),
      ConfigurationStore::readConfigurationFile(QString::fromLocal8Bit(argv[3]))};
  NotificationCenter center;
  ConfigurationStore::Options options;
  options.configURL = QString::fromLocal8Bit(argv[1]);
  options.notificationCenter = &center;
  ConfigurationStore store(options);
  for (int i = 0;; ++i) {
    store.save(configurations[i % 2], ConfigurationStore::WriteMode::synchronous);
    if (std::printf("saved\n") < 0 || std::fflush(stdout) != 0) return 0;
  }
}
