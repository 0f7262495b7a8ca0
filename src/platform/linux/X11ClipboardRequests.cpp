#include "platform/linux/X11ClipboardRequests.h"
#include "platform/linux/XcbAtom.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "platform/linux/X11ClientPing.h"

#include <xcb/xcb.h>

namespace platform::linux_x11 {

struct X11ClipboardRequests::Waiter {
  std::function<void(bool)> done;
  bool finished = false;
  bool requested = false;  // a request for data came
  std::uint32_t target = 0;  // a window of the client that pastes; 0: unknown, any client counts
  QElapsedTimer since;
  std::unique_ptr<QTimer> quiet;
};

X11ClipboardRequests::X11ClipboardRequests(X11ClientPing& ping, OwnKeyPoster& keys) : m_ping(ping), m_keys(keys) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* connection = x11->connection();
  m_clipboard = internAtom(connection, "CLIPBOARD");
  m_primary = internAtom(connection, "PRIMARY");
  for (const char* name : {"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS"}) {
    m_metaTargets.push_back(internAtom(connection, name));
  }
  // The formats Qt serves a plain text in.
  for (const char* name : {"UTF8_STRING", "STRING", "TEXT", "text/plain"}) {
    m_textTargets.push_back(internAtom(connection, name));
  }
  app->installNativeEventFilter(this);
}

X11ClipboardRequests::~X11ClipboardRequests() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11ClipboardRequests::whenFetched(std::chrono::milliseconds bound, std::function<void(bool)> done) {
  auto waiter = std::make_shared<Waiter>();
  waiter->done = std::move(done);
  waiter->since.start();
  waiter->quiet = std::make_unique<QTimer>();
  waiter->quiet->setSingleShot(true);
  waiter->quiet->setInterval(kQuietAfterRequest);
  QObject::connect(waiter->quiet.get(), &QTimer::timeout, &m_context, [this, waiter] { finish(waiter, false); });
  m_waiters.push_back(waiter);
  // The paste keys went to the focused window (0 and 1 stand for none and
  // the window under the pointer).
  const std::uint32_t focus = m_ping.focus().value_or(0);
  if (focus > 1) waiter->target = focus;
  const auto pingWindow = waiter->target ? m_ping.pingWindow(waiter->target) : std::nullopt;
  if (!pingWindow) return startBound(waiter, bound);
  // The bound from when the target has read the paste keys; never more than
  // the longest run of requests in all.
  QTimer::singleShot(kLongestRequests, &m_context, [this, waiter] {
    if (!waiter->requested) finish(waiter, false);
  });
  QPointer<QObject> alive(&m_context);
  m_keys.whenOwnKeysPosted([this, alive, waiter, window = *pingWindow, bound] {
    if (!alive) return;
    QMetaObject::invokeMethod(alive.data(), [this, alive, waiter, window, bound] {
      m_ping.ask(window, [this, alive, waiter, bound](X11ClientPing::Answer answer) {
        if (!alive) return;
        if (answer == X11ClientPing::Answer::gone) return finish(waiter, false);
        startBound(waiter, bound);
      });
    }, Qt::QueuedConnection);
  });
}

void X11ClipboardRequests::startBound(const std::shared_ptr<Waiter>& waiter, std::chrono::milliseconds bound) {
  // Once a request came, the requests' own pace ends the wait.
  QTimer::singleShot(bound, &m_context, [this, waiter] {
    if (!waiter->requested) finish(waiter, false);
  });
}

void X11ClipboardRequests::finish(const std::shared_ptr<Waiter>& waiter, bool fetched) {
  if (waiter->finished) return;
  waiter->finished = true;
  // Its connection holds the waiter: deleted later, as it may be the timer firing now.
  waiter->quiet->stop();
  waiter->quiet.release()->deleteLater();
  m_waiters.erase(std::remove(m_waiters.begin(), m_waiters.end(), waiter), m_waiters.end());
  waiter->done(fetched);
}

bool X11ClipboardRequests::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (m_waiters.empty() || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) return false;
  const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
  // The PRIMARY selection only while the app holds it for a paste (terminals that paste it).
  if ((request->selection != m_clipboard && request->selection != m_primary) ||
      std::find(m_metaTargets.begin(), m_metaTargets.end(), request->target) != m_metaTargets.end()) {
    return false;
  }
  // A text format the clipboard holds text for is served: the paste has its text.
  const QMimeData* held = QGuiApplication::clipboard()->mimeData(
      request->selection == m_primary ? QClipboard::Selection : QClipboard::Clipboard);
  const bool servedText = held && held->hasText() && !held->text().isEmpty() &&
                          std::find(m_textTargets.begin(), m_textTargets.end(), request->target) != m_textTargets.end();
  for (const auto& waiter : m_waiters) {
    // Another reader (a clipboard manager): served, and no sign of the paste.
    if (waiter->target && !m_ping.sameClient(request->requestor, waiter->target)) continue;
    waiter->requested = true;
    if (servedText || waiter->since.elapsed() >= kLongestRequests.count()) {
      // Qt answers the request right after this filter; the waiter runs after that.
      QTimer::singleShot(0, &m_context, [this, waiter] { finish(waiter, true); });
    } else {
      // Another format, perhaps one not served: the client may ask for text next.
      waiter->quiet->start();
    }
  }
  return false;
}

}  // namespace platform::linux_x11
