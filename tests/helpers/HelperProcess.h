#pragma once
// What the helper programs share: they report on standard output, a line at a
// time, and end when the test closes their standard input.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace helperprocess {

// A change-signal callback that counts the posts and prints "signal" for each.
inline std::function<void()> signalCounter(int& count) {
  return [&count] {
    ++count;
    std::printf("signal\n");
    std::fflush(stdout);
  };
}

// Prints "ready", runs until standard input closes, then prints "total <count>".
inline int runUntilEndOfInput(const int& count) {
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
      input.setEnabled(false);
      std::printf("total %d\n", count);
      std::fflush(stdout);
      QCoreApplication::quit();
    }
  });
  std::printf("ready\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}

}  // namespace helperprocess
