#pragma once
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/ClipboardRequests.h"
#include "platform/linux/OwnKeyPoster.h"

namespace platform::linux_x11 {

class X11ClientPing;

// Watches the selection requests that Qt's clipboard answers for this app:
// a request for the CLIPBOARD's (or the PRIMARY selection's) data (a target other than TARGETS, TIMESTAMP,
// MULTIPLE or SAVE_TARGETS) is another client fetching what it pastes.
//
// Only the requests of the client that got the paste keys (the client of the
// window with the focus when the wait starts) count: other readers, such as a
// clipboard manager that fetches every new clipboard at once, are served and
// ignored. Its bound counts from when that client has read the paste keys (it
// answered a ping sent behind them, once the app's own keys are posted), so a
// busy target is not given up on before it has seen them.
//
// A fetch counts as done when it asked for a text format the clipboard's text
// is served in. Toolkits ask for several formats in turn (GTK asks for
// "text/plain;charset=utf-8", which Qt does not serve, and then for
// UTF8_STRING): after a request for any other format the wait goes on until
// the requests have gone quiet for kQuietAfterRequest. Needs the xcb
// platform; elsewhere every wait runs out its bound. Main thread only.
class X11ClipboardRequests final : public ClipboardRequests, private QAbstractNativeEventFilter {
 public:
  X11ClipboardRequests(X11ClientPing& ping, OwnKeyPoster& keys);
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
  void startBound(const std::shared_ptr<Waiter>& waiter, std::chrono::milliseconds bound);
  void finish(const std::shared_ptr<Waiter>& waiter, bool fetched);

  X11ClientPing& m_ping;
  OwnKeyPoster& m_keys;
  std::vector<std::shared_ptr<Waiter>> m_waiters;
  std::uint32_t m_clipboard = 0;
  std::uint32_t m_primary = 0;
  std::vector<std::uint32_t> m_metaTargets;
  std::vector<std::uint32_t> m_textTargets;
  QObject m_context;  // ends pending timers with this object
};

}  // namespace platform::linux_x11
