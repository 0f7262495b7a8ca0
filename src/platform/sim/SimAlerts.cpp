/*
 * Stores alerts in call order instead of showing them, each access under one mutex.
 */
#include "platform/sim/SimAlerts.h"

namespace platform::sim {

void SimAlerts::showCriticalAlert(const QString& messageText, const QString& informativeText) {
  std::lock_guard lock(m_mutex);
  m_shown.push_back({messageText, informativeText});
}

void SimAlerts::showCriticalAlertWithoutFocus(const QString& messageText, const QString& informativeText) {
  std::lock_guard lock(m_mutex);
  m_shown.push_back({messageText, informativeText, AlertFocus::leavesKeyboard});
}

std::vector<ShownAlert> SimAlerts::shown() const {
  std::lock_guard lock(m_mutex);
  // Returns a copy made under the lock, so later alerts do not change what the caller holds.
  return m_shown;
}

void SimAlerts::clear() {
  std::lock_guard lock(m_mutex);
  m_shown.clear();
}

}  // namespace platform::sim
