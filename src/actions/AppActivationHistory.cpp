#include "actions/AppActivationHistory.h"

void AppActivationHistory::recordExternalActivation(const platform::ApplicationInfo& application) {
  std::lock_guard lock(m_lock);
  m_secondLast = std::move(m_last);
  m_last = application;
}

std::optional<platform::ApplicationInfo> AppActivationHistory::lastActiveNonThisApp() const {
  std::lock_guard lock(m_lock);
  return m_last;
}

std::optional<platform::ApplicationInfo> AppActivationHistory::secondLastActiveNonThisApp() const {
  std::lock_guard lock(m_lock);
  return m_secondLast;
}
