/*
 * Builds JSON reports from errors, metadata and breadcrumbs and writes each to its own file.
 * Callers change the shared state under one mutex, a report is copied out of it there, and
 * deliver() numbers the report and queues the file write. The consent callbacks run with the mutex
 * released, since they are outside code that might call back into the client. An exception that
 * ends the process takes a shorter path: the terminate handler builds and writes its report on the
 * failing thread, without the queue.
 */
#include "app/DiagnosticsClient.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QUuid>
#include <atomic>
#include <exception>
#include <sys/stat.h>
#include <typeinfo>

#include "common/AtomicFile.h"
#include "common/JSONWriter.h"
#include "common/Paths.h"
#include "common/SerialQueue.h"
#include "common/Version.h"

namespace {

// The one client the process-wide terminate handler reports through, or null while none is
// registered. A terminate handler takes no argument, so it has to find its client here.
std::atomic<DiagnosticsClient*> g_terminateClient{nullptr};
// What std::set_terminate returned at registration. onTerminate() chains to it and the destructor
// puts it back.
std::terminate_handler g_previousTerminateHandler = nullptr;

// Seconds since the epoch as UTC text with milliseconds: 1.5 gives 1970-01-01T00:00:01.500Z.
QString isoTime(double seconds) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000.0), Qt::UTC)
      .toString(Qt::ISODateWithMs);
}

// Folder private to the user, whatever the umask.
bool ensurePrivateDirectory(const QString& path) {
  if (!common::ensureDirectory(path)) return false;
  // A folder that already exists is narrowed too. A failed chmod counts as failure, so no report
  // goes into a folder whose mode could not be set.
  return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

}  // namespace

DiagnosticsClient::DiagnosticsClient() = default;

DiagnosticsClient::~DiagnosticsClient() {
  DiagnosticsClient* self = this;
  // The exchange succeeds only for the registered client, so destroying another one leaves the
  // handler in place.
  if (g_terminateClient.compare_exchange_strong(self, nullptr)) std::set_terminate(g_previousTerminateHandler);
  m_queue.reset();  // finishes the writes queued so far
}

QString DiagnosticsClient::defaultReportsDirectory() {
  return common::paths::applicationSupportDirectory() + QStringLiteral("/Diagnostics");
}

bool DiagnosticsClient::start(Configuration configuration) {
  QJsonObject session;
  {
    std::lock_guard lock(m_mutex);
    if (m_started) return false;
    m_started = true;
    m_configuration = std::move(configuration);
    if (!m_configuration.clock) m_configuration.clock = common::Clock::system();
    m_sessionID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_queue = std::make_unique<common::SerialQueue>("diagnostics-reports");
    if (m_configuration.autoDetectErrors) {
      DiagnosticsClient* none = nullptr;
      // Only a client that finds the slot empty installs the handler; one started while the slot
      // is taken runs without it.
      if (g_terminateClient.compare_exchange_strong(none, this)) g_previousTerminateHandler = std::set_terminate(&onTerminate);
    }
  }
  const auto& allowsSession = m_configuration.callbacks.allowsSessionDelivery;
  // An empty callback counts as permission.
  if (!allowsSession || allowsSession()) {
    std::lock_guard lock(m_mutex);
    session = reportLocked(QStringLiteral("session"), {});
  }
  // An empty object means the session was refused, since a built report has at least its kind.
  if (!session.isEmpty()) deliver(std::move(session));
  return true;
}

bool DiagnosticsClient::isStarted() const {
  std::lock_guard lock(m_mutex);
  return m_started;
}

void DiagnosticsClient::notifyException(const QString& name, const QString& reason) {
  QJsonObject report;
  {
    std::lock_guard lock(m_mutex);
    if (!m_started) return;
    report = reportLocked(QStringLiteral("handledException"),
                          QJsonObject{{QStringLiteral("class"), name}, {QStringLiteral("message"), reason}});
  }
  deliver(std::move(report));
}

void DiagnosticsClient::notifyError(const QString& domain, const QString& description) {
  QJsonObject report;
  {
    std::lock_guard lock(m_mutex);
    if (!m_started) return;
    report = reportLocked(QStringLiteral("handledError"),
                          QJsonObject{{QStringLiteral("class"), domain}, {QStringLiteral("message"), description}});
  }
  deliver(std::move(report));
}

void DiagnosticsClient::addMetadata(const QVariant& value, const QString& key, const QString& section) {
  std::lock_guard lock(m_mutex);
  if (!m_started) return;
  // The index operator creates a missing section, and a repeated key replaces its old value.
  m_metadata[section].insert(key, value);
}

void DiagnosticsClient::leaveBreadcrumb(const QString& message, const QVariantMap& metadata, const QString& type) {
  std::function<bool()> allows;
  {
    std::lock_guard lock(m_mutex);
    if (!m_started) return;
    allows = m_configuration.callbacks.allowsBreadcrumbDelivery;
  }
  if (allows && !allows()) return;
  std::lock_guard lock(m_mutex);
  m_breadcrumbs.push_back(QJsonObject{{QStringLiteral("message"), message},
                                      {QStringLiteral("metadata"), QJsonObject::fromVariantMap(metadata)},
                                      {QStringLiteral("time"), isoTime(m_configuration.clock->now())},
                                      {QStringLiteral("type"), type}});
  // The oldest go first: with a limit of 50, the 51st breadcrumb pushes out the first. A limit of
  // 0 or less keeps none.
  while (static_cast<int>(m_breadcrumbs.size()) > std::max(0, m_configuration.maximumBreadcrumbCount)) {
    m_breadcrumbs.pop_front();
  }
}

void DiagnosticsClient::waitUntilIdle() {
  common::SerialQueue* queue;
  {
    std::lock_guard lock(m_mutex);
    // Only the pointer is read under the lock. Waiting with it held would deadlock, because the
    // queued writeReport() calls need m_mutex themselves.
    queue = m_queue.get();
  }
  if (queue) queue->waitUntilIdle();
}

// The caller must hold m_mutex. Metadata and breadcrumbs are copied in, so later changes do not
// reach a report already built; a session report carries neither.
QJsonObject DiagnosticsClient::reportLocked(const QString& kind, const QJsonObject& error) const {
  QJsonObject report{{QStringLiteral("kind"), kind},
                     {QStringLiteral("session"), m_sessionID},
                     {QStringLiteral("time"), isoTime(m_configuration.clock->now())},
                     {QStringLiteral("appVersion"), QStringLiteral(ORVANE_VERSION)}};
  if (!error.isEmpty()) report.insert(QStringLiteral("error"), error);
  if (kind != QStringLiteral("session")) {
    QJsonObject metadata;
    for (auto it = m_metadata.constBegin(); it != m_metadata.constEnd(); ++it) {
      metadata.insert(it.key(), QJsonObject::fromVariantMap(it.value()));
    }
    report.insert(QStringLiteral("metadata"), metadata);
    QJsonArray breadcrumbs;
    for (const QJsonObject& crumb : m_breadcrumbs) breadcrumbs.append(crumb);
    report.insert(QStringLiteral("breadcrumbs"), breadcrumbs);
  }
  return report;
}

void DiagnosticsClient::deliver(QJsonObject report) {
  std::function<bool()> allows;
  common::SerialQueue* queue;
  quint64 sequence;
  {
    std::lock_guard lock(m_mutex);
    allows = report.value(QStringLiteral("kind")).toString() == QStringLiteral("session")
                 ? std::function<bool()>()  // the session was checked at start
                 : m_configuration.callbacks.allowsErrorDelivery;
    queue = m_queue.get();
    // Numbered before consent is asked, so a refused report leaves a gap in the sequence.
    sequence = ++m_sequence;
  }
  if (allows && !allows()) return;
  if (!queue) return;
  // The job captures a bare this, so the queue has to finish before the client's other members go;
  // the destructor resets it first.
  queue->async([this, report = std::move(report), sequence] { writeReport(report, sequence); });
}

// Runs on the queue, or on the failing thread from onTerminate(). It locks m_mutex itself, so the
// caller must not hold it.
void DiagnosticsClient::writeReport(const QJsonObject& report, quint64 sequence) const {
  QString folder;
  int keep;
  double now;
  {
    std::lock_guard lock(m_mutex);
    folder = m_configuration.reportsDirectory;
    // At least 1, so a limit of 0 or less does not ask for every report to be removed.
    keep = std::max(1, m_configuration.maximumReportCount);
    now = m_configuration.clock->now();
  }
  if (folder.isEmpty() || !ensurePrivateDirectory(folder)) return;
  // Names sort in the order the reports were made.
  const QString stamp = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(now * 1000.0), Qt::UTC)
                            .toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
  // Written at 1.5 seconds with sequence 7, the name is report-19700101-000001-500-00000007.json.
  // The zero padding makes text order follow number order within one millisecond.
  const QString name = QStringLiteral("report-%1-%2.json").arg(stamp).arg(sequence, 8, 10, QLatin1Char('0'));
  if (!common::writeFileAtomically(folder + QLatin1Char('/') + name, common::writeJSON(report), 0600)) return;

  QDir dir(folder);
  const QStringList reports = dir.entryList({QStringLiteral("report-*.json")}, QDir::Files, QDir::Name);
  // The list is sorted by name, oldest first, so the surplus is at the front: with 52 files and
  // keep at 50, indexes 0 and 1 are removed.
  for (qsizetype i = 0; i + keep < reports.size(); ++i) dir.remove(reports.at(i));
}

void DiagnosticsClient::onTerminate() {
  DiagnosticsClient* client = g_terminateClient.load();
  if (client) {
    QString message = QStringLiteral("terminate called without an active exception");
    QString type = QStringLiteral("std::terminate");
    if (const std::exception_ptr current = std::current_exception()) {
      try {
        // Rethrowing is how the exception's type and text are reached. Without a current exception
        // the default texts above stay.
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        type = QString::fromLatin1(typeid(e).name());
        message = QString::fromLocal8Bit(e.what());
      } catch (...) {
        message = QStringLiteral("unknown exception");
      }
    }
    // The run is ending: write at once, and never wait on a lock that the
    // failing thread may hold.
    std::unique_lock lock(client->m_mutex, std::try_to_lock);
    if (lock.owns_lock() && client->m_started) {
      const auto allows = client->m_configuration.callbacks.allowsErrorDelivery;
      const QJsonObject report = client->reportLocked(
          QStringLiteral("unhandledException"),
          QJsonObject{{QStringLiteral("class"), type}, {QStringLiteral("message"), message}});
      const quint64 sequence = ++client->m_sequence;
      // writeReport() locks m_mutex again and the mutex is not recursive, so holding it here would
      // deadlock.
      lock.unlock();
      if (!allows || allows()) client->writeReport(report, sequence);
    }
  }
  // A terminate handler must not return, so abort() covers a missing previous handler and one that
  // comes back.
  if (g_previousTerminateHandler) g_previousTerminateHandler();
  std::abort();
}
