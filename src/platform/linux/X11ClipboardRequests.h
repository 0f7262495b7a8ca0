#pragma once
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <memory>
#include <vector>

#include "platform/ClipboardRequests.h"

namespace platform::linux_x11 {

// Watches the selection requests that Qt's clipboard answers for this app:
// a request for the CLIPBOARD's data (a target other than TARGETS, TIMESTAMP,
// MULTIPLE or SAVE_TARGETS) is another client fetching what it pastes. Needs
// the xcb platform; elsewhere every wait runs out its bound. Main thread only.
class X11ClipboardRequests final : public ClipboardRequests, private QAbstractNativeEventFilter {
 public:
  X11ClipboardRequests();
  ~X11ClipboardRequests() override;
  void whenFetched(std::chrono::milliseconds bound, std::function<void(bool fetched)> done) override;

 private:
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
  struct Waiter;
  void finish(const std::shared_ptr<Waiter>& waiter, bool fetched);

  std::vector<std::shared_ptr<Waiter>> m_waiters;
  std::uint32_t m_clipboard = 0;
  std::vector<std::uint32_t> m_metaTargets;
  QObject m_context;  // ends pending timers with this object
};

}  // namespace platform::linux_x11
