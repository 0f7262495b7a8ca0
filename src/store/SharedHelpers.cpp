/*
 * Provides the scripts folder path, keeps per-action run counts in their own user-defaults suite,
 * and restarts the program. A restart has two halves: relaunch() stores the delay and asks the
 * application to end, and runPendingRelaunch() later waits and starts the new process, by default
 * from an atexit handler. That handler reaches the relauncher through a global pointer guarded by
 * a mutex. The destructor clears the pointer, so the exit handler starts something only while the
 * relauncher still exists at process exit.
 */
#include "store/SharedHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cstdlib>
#include <mutex>

#include "common/AtomicFile.h"
#include "common/JSONWriter.h"
#include "common/Paths.h"
#include "model/Assertion.h"
#include "platform/Alerts.h"
#include "platform/UserDefaults.h"

// ---- Scripts folder

QString FileHelper::getApplicationScriptsDirectoryURL() {
  const QString folder = common::paths::applicationSupportDirectory() + QStringLiteral("/Scripts");
  QString error;
  if (common::ensurePrivateDirectory(folder, &error)) return folder;
  reportOperationError(DiagnosticOperationError{QStringLiteral("fileHelper"),
                                                QStringLiteral("getApplicationScriptsDirectory"),
                                                QStringLiteral("FileSystem"), std::nullopt,
                                                QStringLiteral("store/SharedHelpers.cpp"), __LINE__});
  // The caller gets no sign of the failure, so a returned path is no proof that the folder exists.
  return folder;
}

// ---- Per-action counters

QString Statistic::actionsSuiteName() {
  return QString::fromLatin1(common::paths::kBundleIdentifier) + QStringLiteral(".statistic.actions");
}

std::shared_ptr<platform::UserDefaults> Statistic::actionsUserDefaults(
    const std::shared_ptr<platform::UserDefaults>& standard) {
  std::shared_ptr<platform::UserDefaults> suite;
  if (standard) suite = standard->suite(Statistic::actionsSuiteName());
  // A null `standard` ends up here too, so the result is null exactly when `standard` is.
  if (!suite) {
    reportSoftAssertion(QStringLiteral("failed to create statistic defaults"), QStringLiteral("store/SharedHelpers.cpp"),
                        __LINE__);
    suite = standard;
  }
  return suite;
}

namespace {

DiagnosticOperationError statisticFailure(const QString& operation, quint32 line) {
  return DiagnosticOperationError{QStringLiteral("legacyStatistics"), operation, std::nullopt, std::nullopt,
                                  QStringLiteral("store/SharedHelpers.cpp"), line};
}

}  // namespace

// The text serves as the counter's key: if an action's JSON or the write options change, counting
// starts again under a new key.
std::optional<QString> Statistic::jsonTextForAction(const Action& action) {
  try {
    return QString::fromUtf8(common::writeJSON(action.toJSON(), common::JSONWriteOptions{true, true}));
  } catch (const std::exception&) {
    reportOperationError(statisticFailure(QStringLiteral("encodeAction"), __LINE__));
    return std::nullopt;
  }
}

void Statistic::incrementTriggerCount(const Action& action, platform::UserDefaults& counters) {
  const std::optional<QString> key = jsonTextForAction(action);
  if (!key) {
    // A failed encoding is reported twice, as encodeAction by jsonTextForAction and as
    // encodeActionCounterKey here, and nothing is counted.
    reportOperationError(statisticFailure(QStringLiteral("encodeActionCounterKey"), __LINE__));
    return;
  }
  // A missing counter reads as 0, so the first run stores 1 and the second 2.
  const double current = counters.numberValue(*key).value_or(0);
  counters.setNumber(*key, current + 1);
}

// ---- Relaunch

namespace {
std::mutex g_relaunchMutex;
// Not owned. Set by a relauncher's first relaunch(), and replaced when another relauncher
// registers after it.
ApplicationRelauncher* g_atExitRelauncher = nullptr;

void runRelaunchAtExit() {
  ApplicationRelauncher* relauncher = nullptr;
  {
    // The lock covers only the copy of the pointer, because runPendingRelaunch() may sleep for the
    // whole delay.
    std::lock_guard lock(g_relaunchMutex);
    relauncher = g_atExitRelauncher;
  }
  if (relauncher) relauncher->runPendingRelaunch();
}
}  // namespace

ApplicationRelauncher::ApplicationRelauncher() : ApplicationRelauncher(Options{}) {}

// Fills in only the functions left empty, so the other methods call them without a check.
ApplicationRelauncher::ApplicationRelauncher(Options options) : m_options(std::move(options)) {
  if (!m_options.startDetached) {
    m_options.startDetached = [](const QString& program, const QStringList& arguments) {
      return QProcess::startDetached(program, arguments);
    };
  }
  if (!m_options.terminate) {
    m_options.terminate = [] {
      if (QCoreApplication* app = QCoreApplication::instance()) {
        // Queued, so quit() runs from the application's event loop and not inside the call to
        // relaunch().
        QMetaObject::invokeMethod(app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
      }
    };
  }
  if (!m_options.wait) {
    m_options.wait = [](double seconds) {
      if (seconds > 0) QThread::usleep(static_cast<unsigned long>(seconds * 1'000'000));
    };
  }
}

ApplicationRelauncher::~ApplicationRelauncher() {
  // The exit handler must not reach a relauncher that no longer exists.
  std::lock_guard lock(g_relaunchMutex);
  if (g_atExitRelauncher == this) g_atExitRelauncher = nullptr;
}

void ApplicationRelauncher::relaunch(double delaySeconds) {
  // Stored before terminate() is called, so the exit handler finds it. A second call before the
  // exit replaces the delay and still leaves one start pending.
  m_pendingDelay = delaySeconds;
  if (m_options.runAtProcessExit && !m_registeredAtExit) {
    m_registeredAtExit = true;
    // The flag is shared by all relaunchers: the process registers one exit handler, however many
    // objects use it.
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(runRelaunchAtExit); });
    std::lock_guard lock(g_relaunchMutex);
    g_atExitRelauncher = this;
  }
  m_options.terminate();
}

bool ApplicationRelauncher::runPendingRelaunch() {
  if (!m_pendingDelay) return false;
  const double delay = *m_pendingDelay;
  // Cleared before the start is tried, so a failed start is not repeated by a second call.
  m_pendingDelay.reset();
  QString program = m_options.program;
  if (program.isEmpty()) program = QCoreApplication::applicationFilePath();
  // At process exit the Qt application object may be gone and its file path empty; the /proc link
  // still leads to the running executable on Linux.
  if (program.isEmpty()) program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  m_options.wait(delay);
  return m_options.startDetached(program, m_options.arguments);
}
