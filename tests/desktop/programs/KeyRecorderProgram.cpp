// The key recorder (KeyRecorder.h) as a program of its own, so that a test
// can stop it (SIGSTOP) as a stalled application: it writes what it has read
// to a file, and its window id on its standard output once shown.
//   key-recorder --state FILE [--lag MS]
#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <thread>

#include "desktop/KeyRecorder.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments();
  testdesktop::KeyRecorder::Options options;
  options.pasteTargets = {};
  for (int i = 1; i + 1 < arguments.size(); i += 2) {
    if (arguments[i] == "--state") options.stateFile = arguments[i + 1];
    if (arguments[i] == "--lag") options.lagPerKey = std::chrono::milliseconds(arguments[i + 1].toInt());
  }
  if (options.stateFile.isEmpty()) return 2;
  testdesktop::KeyRecorder recorder(options);
  if (!recorder.open()) return 1;
  std::printf("%lu\n", recorder.window());
  std::fflush(stdout);
  // Until the test ends it; the recorder's thread does the work.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  int received = 0;
  sigwait(&signals, &received);
  return 0;
}
