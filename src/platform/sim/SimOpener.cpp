#include "platform/sim/SimOpener.h"

namespace platform::sim {

bool SimOpener::openURL(const QUrl& url) {
  std::lock_guard lock(m_mutex);
  m_opened.append(url);
  return !m_failing;
}

QList<QUrl> SimOpener::opened() const {
  std::lock_guard lock(m_mutex);
  return m_opened;
}

void SimOpener::clear() {
  std::lock_guard lock(m_mutex);
  m_opened.clear();
}

void SimOpener::setFailing(bool failing) {
  std::lock_guard lock(m_mutex);
  m_failing = failing;
}

}  // namespace platform::sim
