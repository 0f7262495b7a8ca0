/*
 * Logs URLs and revealed paths under one mutex and answers both requests from a single failure
 * switch.
 */
#include "platform/sim/SimOpener.h"

namespace platform::sim {

bool SimOpener::openURL(const QUrl& url) {
  std::lock_guard lock(m_mutex);
  // Recorded before the answer is chosen, so failed requests are listed too.
  m_opened.append(url);
  return !m_failing;
}

bool SimOpener::revealFile(const QString& path) {
  std::lock_guard lock(m_mutex);
  m_revealed.append(path);
  return !m_failing;
}

QStringList SimOpener::revealed() const {
  std::lock_guard lock(m_mutex);
  return m_revealed;
}

QList<QUrl> SimOpener::opened() const {
  std::lock_guard lock(m_mutex);
  return m_opened;
}

void SimOpener::clear() {
  std::lock_guard lock(m_mutex);
  m_opened.clear();
  // m_failing keeps its value.
  m_revealed.clear();
}

void SimOpener::setFailing(bool failing) {
  std::lock_guard lock(m_mutex);
  m_failing = failing;
}

}  // namespace platform::sim
