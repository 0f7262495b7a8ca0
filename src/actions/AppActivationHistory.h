#pragma once
// The last and the second-last application other than this app that came to
// the front. The shell records each activation of another application; the
// Open App action reads it to switch back or hide.
#include <mutex>
#include <optional>

#include "platform/Workspace.h"

namespace actions {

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

}  // namespace actions
