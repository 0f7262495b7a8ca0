#pragma once
#include "platform/MenuAccessibility.h"

namespace platform::linux_x11 {

// Applications' menus through AT-SPI2 (libatspi) on the accessibility bus.
// Every call into another process is bounded by the time-out given here, so
// an application that hangs or exposes nothing fails instead of blocking.
// This process itself has no element here: the calls are synchronous and it
// would answer them on the thread that waits. Main thread only.
class AtspiMenuAccessibility final : public MenuAccessibility {
 public:
  explicit AtspiMenuAccessibility(int timeoutMs = 1000);
  std::shared_ptr<AccessibleElement> applicationElement(qint64 processId) override;

 private:
  bool m_ready = false;
};

}  // namespace platform::linux_x11
