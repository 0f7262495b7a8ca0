#pragma once
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/ClipboardRequests.h"

namespace platform::linux_x11 {

// Watches the selection requests that Qt's clipboard answers for this app:
// a request for the CLIPBOARD's data (a target other than TARGETS, TIMESTAMP,
// MULTIPLE or SAVE_TARGETS) is another client fetching what it pastes.
//
// A fetch counts as done when it asked for a text format the clipboard's text
// is served in. Toolkits ask for several formats in turn (GTK asks for
// "text/plain;charset=utf-8", which Qt does not serve, and then for
// UTF8_STRING): after a request for any other format the wait goes on until
// the requests have gone quiet for kQuietAfterRequest. Needs the xcb
// platform; elsewhere every wait runs out its bound. Main thread only.
class X11ClipboardRequests final : public ClipboardRequests, private QAbstractNativeEventFilter {
 public:
  X11ClipboardRequests();
  ~X11ClipboardRequests() override;
  void whenFetched(std::chrono::milliseconds bound, std::function<void(bool fetched)> done) override;

  // How long after a request for a format other than text the fetch counts
  // as over, when no other request came meanwhile.
  static constexpr std::chrono::milliseconds kQuietAfterRequest{1000};
  // The longest a run of requests keeps the wait going.
  static constexpr std::chrono::milliseconds kLongestRequests{10000};

 private:
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
  struct Waiter;
  void finish(const std::shared_ptr<Waiter>& waiter, bool fetched);

  std::vector<std::shared_ptr<Waiter>> m_waiters;
  std::uint32_t m_clipboard = 0;
  std::vector<std::uint32_t> m_metaTargets;
  std::vector<std::uint32_t> m_textTargets;
  QObject m_context;  // ends pending timers with this object
};

}  // namespace platform::linux_x11
