/*
 * Answers application requests without touching any real application: it writes them down as text
 * and reports success unless the target was set to fail. Most calls go through record(), which
 * locks the mutex itself. Windows are whatever was set for a process id, and activation depends on
 * them.
 */
#include "platform/sim/SimApplicationControl.h"

namespace platform::sim {

// The request is kept even when its target fails, so a failed attempt still shows up in
// requests().
bool SimApplicationControl::record(const QString& request, const QString& target) {
  std::lock_guard lock(m_mutex);
  m_requests << request;
  return !m_failing.contains(target);
}

bool SimApplicationControl::open(const QUrl& url) { return record("open " + url.toString(), url.toString()); }

bool SimApplicationControl::open(const QUrl& url, const QString& applicationPath) {
  // The first call logs the request and checks the application; the second, with an empty text,
  // just checks the URL. requests() leaves empty texts out.
  return record("open " + url.toString() + " with " + applicationPath, applicationPath) &&
         record(QString(), url.toString());
}

bool SimApplicationControl::launch(const QString& applicationPath, const QStringList& arguments) {
  return record("launch " + applicationPath + " [" + arguments.join('|') + "]", applicationPath);
}

bool SimApplicationControl::activate(const ApplicationInfo& application) {
  {
    // The block releases the mutex before record() takes it again.
    std::lock_guard lock(m_mutex);
    // An unknown process yields an empty list and so counts as having no window.
    if (m_windows.value(application.processId).empty()) {
      m_requests << "activate " + application.path + " (no window)";
      return false;
    }
  }
  return record("activate " + application.path, application.path);
}

bool SimApplicationControl::hide(const ApplicationInfo& application) {
  return record("hide " + application.path, application.path);
}

std::vector<quint64> SimApplicationControl::windows(const ApplicationInfo& application) {
  std::lock_guard lock(m_mutex);
  return m_windows.value(application.processId);
}

bool SimApplicationControl::activateWindow(quint64 window) {
  return record("activateWindow " + QString::number(window), QString::number(window));
}

bool SimApplicationControl::presentOwnWindow(quint64 window, const QString& startupId) {
  QString request = "presentOwnWindow " + QString::number(window);
  if (!startupId.isEmpty()) request += ' ' + startupId;
  return record(request, QString::number(window));
}

bool SimApplicationControl::openFileManager() { return record("openFileManager", "openFileManager"); }

QStringList SimApplicationControl::requests() const {
  std::lock_guard lock(m_mutex);
  QStringList out;
  for (const QString& r : m_requests) {
    if (!r.isEmpty()) out << r;
  }
  return out;
}

void SimApplicationControl::setFailing(const QString& target) {
  std::lock_guard lock(m_mutex);
  m_failing.insert(target);
}

void SimApplicationControl::setWindows(qint64 processId, std::vector<quint64> windows) {
  std::lock_guard lock(m_mutex);
  // Replaces the earlier list; an empty one makes activate() fail for this process.
  m_windows[processId] = std::move(windows);
}

}  // namespace platform::sim
