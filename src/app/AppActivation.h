#pragma once
// Reactions to another application coming to the front: which operations run
// (record it, cancel a sequence in progress, refresh the engine), and the last
// two other applications that were active, which the open-app action uses to
// switch back or hide.
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Workspace.h"

namespace AppActivationPolicy {

enum class Operation { recordExternalActivation, cancelActiveInput, refreshKeyEventEngine };

std::vector<Operation> operations(bool activatedApplicationIsCurrent);

}  // namespace AppActivationPolicy

class AppActivationHistory {
 public:
  struct Snapshot {
    std::optional<platform::ApplicationInfo> secondLastActiveNonThisApp;
    std::optional<platform::ApplicationInfo> lastActiveNonThisApp;
  };

  // The last becomes the second last; `application` becomes the last.
  void recordActivation(const platform::ApplicationInfo& application);
  Snapshot snapshot() const;

 private:
  mutable std::mutex m_lock;
  Snapshot m_state;
};
