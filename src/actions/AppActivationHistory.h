#pragma once
// The last and the second-last application other than this app that came to
// the front. The shell records each activation of another application; the
// Open App action reads it to switch back.
#include <mutex>
#include <optional>

#include "platform/Workspace.h"

class AppActivationHistory {
 public:
  // The last one moves to second-last.
  void recordExternalActivation(const platform::ApplicationInfo& application);
  std::optional<platform::ApplicationInfo> lastActiveNonThisApp() const;
  std::optional<platform::ApplicationInfo> secondLastActiveNonThisApp() const;

 private:
  mutable std::mutex m_lock;
  std::optional<platform::ApplicationInfo> m_last;
  std::optional<platform::ApplicationInfo> m_secondLast;
};
