#pragma once
// The crash-reporting client. There is no reporting service: every report is
// one JSON file in a private folder under the data folder (0700 folder, 0600
// files, only the newest kept), and nothing leaves the machine. No key or
// secret is compiled in.
//
// The client does nothing until it is started, and it is started at most once
// per run (see DiagnosticsStartupPolicy: only when the user allowed
// diagnostics at launch). Before it writes an error report, keeps a breadcrumb
// or records a session it asks the matching delivery callback; false drops the
// item. A report holds the kind and text of the error, the metadata sections,
// the recent breadcrumbs, the time, the session id and the app's version.
// Files are written on the client's own queue; every operation may be called
// from any thread.
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <deque>
#include <memory>
#include <mutex>

#include "app/DiagnosticsStartupPolicy.h"
#include "common/Clock.h"

namespace common {
class SerialQueue;
}

class DiagnosticsClient {
 public:
  struct Configuration {
    QString reportsDirectory = defaultReportsDirectory();
    int maximumReportCount = 50;
    int maximumBreadcrumbCount = 50;
    // An unhandled exception that ends the run leaves a report first.
    bool autoDetectErrors = true;
    DiagnosticsDeliveryCallbacks callbacks;
    std::shared_ptr<common::Clock> clock = common::Clock::system();
  };

  DiagnosticsClient();
  ~DiagnosticsClient();
  DiagnosticsClient(const DiagnosticsClient&) = delete;
  DiagnosticsClient& operator=(const DiagnosticsClient&) = delete;

  // Starts the client and records the session. False (and nothing changes)
  // when it was started before.
  bool start(Configuration configuration);
  bool isStarted() const;

  // A handled exception (a soft assertion: "Assertion Exception" and its reason).
  void notifyException(const QString& name, const QString& reason);
  // A handled error: the error's domain and its description.
  void notifyError(const QString& domain, const QString& description);
  // `value` under `key` in `section` of every later report.
  void addMetadata(const QVariant& value, const QString& key, const QString& section);
  void leaveBreadcrumb(const QString& message, const QVariantMap& metadata,
                       const QString& type = QStringLiteral("manual"));

  // Blocks until every report handed over so far is written.
  void waitUntilIdle();

  // <data folder>/Diagnostics
  static QString defaultReportsDirectory();

 private:
  QJsonObject reportLocked(const QString& kind, const QJsonObject& error) const;
  void deliver(QJsonObject report);
  void writeReport(const QJsonObject& report, quint64 sequence) const;
  static void onTerminate();

  mutable std::mutex m_mutex;
  bool m_started = false;
  Configuration m_configuration;
  QString m_sessionID;
  QMap<QString, QVariantMap> m_metadata;
  std::deque<QJsonObject> m_breadcrumbs;
  quint64 m_sequence = 0;
  std::unique_ptr<common::SerialQueue> m_queue;
};
