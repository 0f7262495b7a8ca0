/*
 * Serves a list of input sources set by the test and remembers the selected id, all under one
 * mutex.
 */
#include "platform/sim/SimInputSources.h"

namespace platform::sim {

std::vector<InputSourceInfo> SimInputSources::enabledKeyboardSources() {
  std::lock_guard lock(m_mutex);
  ++m_listCount;
  return m_sources;
}

bool SimInputSources::select(const QString& id) {
  std::lock_guard lock(m_mutex);
  for (const InputSourceInfo& source : m_sources) {
    if (source.id == id) {
      m_current = id;
      return true;
    }
  }
  // An unknown id leaves the earlier selection in place.
  return false;
}

void SimInputSources::setSources(std::vector<InputSourceInfo> sources) {
  std::lock_guard lock(m_mutex);
  // The current selection is not checked against the new list.
  m_sources = std::move(sources);
}

QString SimInputSources::current() const {
  std::lock_guard lock(m_mutex);
  return m_current;
}

int SimInputSources::listCount() const {
  std::lock_guard lock(m_mutex);
  return m_listCount;
}

}  // namespace platform::sim
