#pragma once
// Which application comes to the front, as it happens: the source of the
// shell's activation history.
#include <functional>

#include "platform/Workspace.h"

namespace platform {

class ActivationMonitor {
 public:
  using Listener = std::function<void(const ApplicationInfo& application)>;
  virtual ~ActivationMonitor() = default;
  // `listener` runs on the main thread each time another application becomes
  // the frontmost one, in the order it happened. A new listener replaces the
  // old one; an empty one stops the monitoring. Main thread.
  virtual void setListener(Listener listener) = 0;
};

}  // namespace platform
