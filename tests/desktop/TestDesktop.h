#pragma once
// Helpers for tests that run inside the test desktop (run-in-test-desktop.sh).
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace testdesktop {

// True inside the desktop; tests assert it so that a desktop test run by hand
// outside it fails instead of talking to whatever display is around.
inline bool isRunningInTestDesktop() {
  const char* flag = std::getenv("ORVANE_TEST_DESKTOP");
  return flag && std::string_view(flag) == "1";
}

// Processes events for `time` (sleeps when there is no application object).
inline void processEventsFor(std::chrono::milliseconds time) {
  if (!QCoreApplication::instance()) {
    QThread::msleep(static_cast<unsigned long>(time.count()));
    return;
  }
  QEventLoop loop;
  QTimer::singleShot(time, &loop, &QEventLoop::quit);
  loop.exec();
}

// Processes events until `done` holds or `bound` passes; returns the last answer.
// The default bound is for something that is going to happen: generous, since
// a busy machine may take many times an idle one's time, and a pass never waits it out.
// It asks at once, then less and less eagerly: a question may walk the X
// server's windows, read the app's whole accessible tree or start a
// sanitizer-built program, and the programs answering it are the ones the
// test waits for. The pause doubles up to 100 ms, and is at least as long as
// the last question took (up to half a second): a slow question is not asked
// back to back.
template <typename Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  using std::chrono::milliseconds;
  QDeadlineTimer deadline(bound);
  milliseconds pause(2);
  for (;;) {
    QElapsedTimer asking;
    asking.start();
    if (done()) return true;
    if (deadline.hasExpired()) return false;
    const milliseconds took(asking.elapsed());
    pause = std::max(std::min(pause * 2, milliseconds(100)), std::min(took, milliseconds(500)));
    processEventsFor(std::min(pause, milliseconds(deadline.remainingTime()) + milliseconds(1)));
  }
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

// A notification as the notification server received it.
struct ReceivedNotification {
  QString summary;
  QString body;
};

// The first notification id of the running step: what came before belongs to
// earlier steps (dunst numbers notifications in order and keeps them all).
inline qint64& firstNotificationIdOfStep() {
  static qint64 first = 0;
  return first;
}

// Each notification in dunst's history with its id.
template <typename Visit>
void forEachNotificationInHistory(Visit visit) {
  const QJsonArray groups =
      QJsonDocument::fromJson(toolOutput("dunstctl", {"history"})).object().value("data").toArray();
  for (const auto& group : groups) {
    for (const auto& entry : group.toArray()) {
      const QJsonObject fields = entry.toObject();
      visit(static_cast<qint64>(fields.value("id").toObject().value("data").toDouble()), fields);
    }
  }
}

// The notifications the notification server received during this step.
// Notifications still on screen are closed first: dunst lists only closed ones
// in its history.
inline QList<ReceivedNotification> receivedNotifications() {
  toolOutput("dunstctl", {"close-all"});
  QList<ReceivedNotification> received;
  forEachNotificationInHistory([&](qint64 id, const QJsonObject& fields) {
    if (id < firstNotificationIdOfStep()) return;
    received << ReceivedNotification{fields.value("summary").toObject().value("data").toString(),
                                     fields.value("body").toObject().value("data").toString()};
  });
  return received;
}

// Closes the notifications on screen and starts this step's history after them.
inline void closeNotificationsAndStartHistory() {
  toolOutput("dunstctl", {"close-all"});
  forEachNotificationInHistory([](qint64 id, const QJsonObject&) {
    firstNotificationIdOfStep() = std::max(firstNotificationIdOfStep(), id + 1);
  });
}

// Summaries of the notifications the notification server received.
inline QStringList notificationSummaries() {
  QStringList summaries;
  for (const ReceivedNotification& notification : receivedNotifications()) summaries << notification.summary;
  return summaries;
}

}  // namespace testdesktop
