#pragma once
// Helpers for tests that run inside the test desktop (run-in-test-desktop.sh).
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <cstdlib>

namespace testdesktop {

// True inside the desktop; tests assert it so that a desktop test run by hand
// outside it fails instead of talking to whatever display is around.
inline bool isRunningInTestDesktop() {
  const char* flag = std::getenv("ORVANE_TEST_DESKTOP");
  return flag && std::string_view(flag) == "1";
}

// Processes events until `done` holds or `bound` passes; returns the last answer.
// The default bound is for something that is going to happen: generous, since
// a busy machine may take many times an idle one's time, and a pass never waits it out.
template <typename Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  QDeadlineTimer deadline(bound);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// Standard output of a desktop tool, or nothing when it failed.
inline QByteArray toolOutput(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    return {};
  }
  return process.readAllStandardOutput();
}

// Summaries of the notifications the notification server received. Notifications
// still on screen are closed first: dunst lists only closed ones in its history.
inline QStringList notificationSummaries() {
  toolOutput("dunstctl", {"close-all"});
  QStringList summaries;
  const QJsonArray groups =
      QJsonDocument::fromJson(toolOutput("dunstctl", {"history"})).object().value("data").toArray();
  for (const auto& group : groups) {
    for (const auto& entry : group.toArray()) {
      summaries << entry.toObject().value("summary").toObject().value("data").toString();
    }
  }
  return summaries;
}

}  // namespace testdesktop
