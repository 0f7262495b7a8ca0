#include "platform/linux/X11ClipboardRequests.h"

#include <QGuiApplication>
#include <QTimer>
#include <algorithm>

#include <xcb/xcb.h>

namespace platform::linux_x11 {

namespace {
std::uint32_t internAtom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(strlen(name)), name), nullptr);
  if (!reply) return 0;
  const std::uint32_t atom = reply->atom;
  free(reply);
  return atom;
}
}  // namespace

struct X11ClipboardRequests::Waiter {
  std::function<void(bool)> done;
  bool finished = false;
};

X11ClipboardRequests::X11ClipboardRequests() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* connection = x11->connection();
  m_clipboard = internAtom(connection, "CLIPBOARD");
  for (const char* name : {"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS"}) {
    m_metaTargets.push_back(internAtom(connection, name));
  }
  app->installNativeEventFilter(this);
}

X11ClipboardRequests::~X11ClipboardRequests() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11ClipboardRequests::whenFetched(std::chrono::milliseconds bound, std::function<void(bool)> done) {
  auto waiter = std::make_shared<Waiter>();
  waiter->done = std::move(done);
  m_waiters.push_back(waiter);
  QTimer::singleShot(bound, &m_context, [this, waiter] { finish(waiter, false); });
}

void X11ClipboardRequests::finish(const std::shared_ptr<Waiter>& waiter, bool fetched) {
  if (waiter->finished) return;
  waiter->finished = true;
  m_waiters.erase(std::remove(m_waiters.begin(), m_waiters.end(), waiter), m_waiters.end());
  waiter->done(fetched);
}

bool X11ClipboardRequests::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (m_waiters.empty() || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) return false;
  const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
  if (request->selection != m_clipboard ||
      std::find(m_metaTargets.begin(), m_metaTargets.end(), request->target) != m_metaTargets.end()) {
    return false;
  }
  // Qt answers the request right after this filter; the waiters run after that.
  for (const auto& waiter : m_waiters) {
    QTimer::singleShot(0, &m_context, [this, waiter] { finish(waiter, true); });
  }
  return false;
}

}  // namespace platform::linux_x11
