#pragma once
// Which application comes to the front, as it happens: the source of the
// shell's activation history.
#include <functional>
#include <optional>

#include "platform/Workspace.h"

namespace platform {

class ActivationMonitor {
 public:
  // `changedAt`: when the change happened, in seconds on the clock of the key
  // events (the X server's time); none when the source has no time for it.
  using Listener = std::function<void(const ApplicationInfo& application, std::optional<double> changedAt)>;
  virtual ~ActivationMonitor() = default;
  // `listener` runs on the main thread each time another application becomes
  // the frontmost one, in the order it happened; it can run a while after the
  // change, so keys typed since may already have been handled. A new listener
  // replaces the old one; an empty one stops the monitoring. Main thread.
  virtual void setListener(Listener listener) = 0;
};

}  // namespace platform
