#pragma once
// Handles this process's events until `done`, for up to `bound` by the clock:
// for tests that wait on another process or on the file system. Events that
// keep coming (a child's output) do not cut the wait short.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>
#include <functional>

namespace testsupport {

inline bool handleEventsUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const QDeadlineTimer deadline(bound);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return done();
}

}  // namespace testsupport
