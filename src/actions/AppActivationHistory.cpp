/*
 * Shifts a two-entry history under a lock, so a snapshot never sees a half-done shift; recording
 * one application twice fills both entries.
 */
#include "actions/AppActivationHistory.h"

namespace actions {

void AppActivationHistory::recordActivation(const platform::ApplicationInfo& application) {
  std::lock_guard lock(m_lock);
  m_state.secondLastActiveNonThisApp = std::move(m_state.lastActiveNonThisApp);
  m_state.lastActiveNonThisApp = application;
}

AppActivationHistory::Snapshot AppActivationHistory::snapshot() const {
  std::lock_guard lock(m_lock);
  return m_state;
}

}  // namespace actions
