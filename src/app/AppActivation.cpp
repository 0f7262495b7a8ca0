#include "app/AppActivation.h"

namespace AppActivationPolicy {

std::vector<Operation> operations(bool activatedApplicationIsCurrent) {
  if (activatedApplicationIsCurrent) return {Operation::refreshKeyEventEngine};
  return {Operation::recordExternalActivation, Operation::cancelActiveInput, Operation::refreshKeyEventEngine};
}

}  // namespace AppActivationPolicy

void AppActivationHistory::recordActivation(const platform::ApplicationInfo& application) {
  std::lock_guard lock(m_lock);
  m_state.secondLastActiveNonThisApp = std::move(m_state.lastActiveNonThisApp);
  m_state.lastActiveNonThisApp = application;
}

AppActivationHistory::Snapshot AppActivationHistory::snapshot() const {
  std::lock_guard lock(m_lock);
  return m_state;
}
