#pragma once
#include "platform/MenuAccessibility.h"

typedef struct _GMainContext GMainContext;

namespace platform::linux_x11 {

// Applications' menus through AT-SPI2 (libatspi) on the accessibility bus.
// Every call into another process is bounded by the time-out given here, so
// an application that hangs or exposes nothing fails instead of blocking.
// This process itself has no element here: the calls are synchronous and it
// would answer them on the thread that waits.
//
// The calls wait for another process, so they need not run on the main thread:
// use this object, and the elements it gives, from one thread only (any one,
// the same every time). The bus connection is served by a main context of that
// thread's own, never by the main thread's event loop, so no two threads ever
// touch the library.
class AtspiMenuAccessibility final : public MenuAccessibility {
 public:
  explicit AtspiMenuAccessibility(int timeoutMs = 1000);
  ~AtspiMenuAccessibility() override;
  std::shared_ptr<AccessibleElement> applicationElement(qint64 processId) override;

 private:
  bool ready();

  int m_timeoutMs;
  bool m_tried = false;
  bool m_ready = false;
  GMainContext* m_context = nullptr;
};

}  // namespace platform::linux_x11
