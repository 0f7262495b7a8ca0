#include "platform/linux/X11ClientPing.h"
#include "platform/linux/XcbAtom.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <xcb/xcb.h>

namespace platform::linux_x11 {

struct X11ClientPing::Impl {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  std::uint32_t clientMask = 0;  // the bits of a resource id that name its client
  xcb_atom_t wmProtocols = 0, netWmPing = 0;
  std::unique_ptr<QSocketNotifier> readable;
  QTimer poll;  // events xcb read while it waited for a reply
  QObject owner;

  struct Ping {
    xcb_window_t window;
    std::function<void(Answer)> done;
  };
  std::map<std::uint32_t, Ping> pings;  // by serial
  std::uint32_t serial = 0;
  std::optional<std::pair<xcb_window_t, std::optional<xcb_window_t>>> lastFocus;

  Impl() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      return;
    }
    connection = c;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    root = xcb_setup_roots_iterator(setup).data->root;
    clientMask = ~setup->resource_id_mask;
    wmProtocols = atom("WM_PROTOCOLS");
    netWmPing = atom("_NET_WM_PING");
    readable = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(readable.get(), &QSocketNotifier::activated, &owner, [this] { drain(); });
    poll.setInterval(std::chrono::milliseconds(20));
    QObject::connect(&poll, &QTimer::timeout, &owner, [this] { drain(); });
  }

  ~Impl() {
    readable.reset();
    if (connection) xcb_disconnect(connection);
  }

  xcb_atom_t atom(const char* name) { return internAtom(connection, name); }

  bool takesPings(xcb_window_t window) {
    auto* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, wmProtocols, XCB_ATOM_ATOM, 0, 64), nullptr);
    if (!property) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(property));
    const int count = xcb_get_property_value_length(property) / int(sizeof(xcb_atom_t));
    const bool pings = std::find(atoms, atoms + count, netWmPing) != atoms + count;
    free(property);
    return pings;
  }

  std::optional<xcb_window_t> pingWindow(xcb_window_t window) {
    for (int depth = 0; window > 1 && window != root && depth < 32; ++depth) {
      if (takesPings(window)) return window;
      auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
      if (!tree) return std::nullopt;
      window = tree->parent;
      free(tree);
    }
    return std::nullopt;
  }

  void watchRoot(bool on) {
    // Toolkits answer with either mask (Qt's is StructureNotify).
    const std::uint32_t events =
        on ? XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &events);
  }

  void drain() {
    if (!connection) return;
    std::vector<std::pair<std::function<void(Answer)>, Answer>> finished;
    // Its pings end: it is gone.
    const auto windowGone = [&](xcb_window_t window) {
      for (auto it = pings.begin(); it != pings.end();) {
        if (it->second.window == window) {
          finished.emplace_back(std::move(it->second.done), Answer::gone);
          it = pings.erase(it);
        } else {
          ++it;
        }
      }
    };
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      const std::uint8_t type = event->response_type & 0x7f;
      if (type == XCB_CLIENT_MESSAGE) {
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (message->type == wmProtocols && message->data.data32[0] == netWmPing) {
          const auto it = pings.find(message->data.data32[1]);
          if (it != pings.end() && it->second.window == message->data.data32[2]) {
            finished.emplace_back(std::move(it->second.done), Answer::answered);
            pings.erase(it);
          }
        }
      } else if (type == XCB_DESTROY_NOTIFY) {
        const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        windowGone(destroyed->window);
        if (lastFocus && (lastFocus->first == destroyed->window || lastFocus->second == destroyed->window)) {
          lastFocus.reset();
        }
      } else if (type == 0) {
        // An error: a window gone before we could watch it.
        const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
        if (error->error_code == XCB_WINDOW) windowGone(error->resource_id);
      }
      free(event);
    }
    if (pings.empty() && poll.isActive()) {
      poll.stop();
      watchRoot(false);
      xcb_flush(connection);
    }
    for (auto& [done, answer] : finished) done(answer);
  }
};

X11ClientPing::X11ClientPing() : d(std::make_unique<Impl>()) {}
X11ClientPing::~X11ClientPing() = default;

bool X11ClientPing::connected() const { return d->connection && !xcb_connection_has_error(d->connection); }

std::optional<std::uint32_t> X11ClientPing::focus() {
  if (!connected()) return std::nullopt;
  auto* reply = xcb_get_input_focus_reply(d->connection, xcb_get_input_focus(d->connection), nullptr);
  if (!reply) return std::nullopt;
  const xcb_window_t window = reply->focus;
  free(reply);
  if (!d->pings.empty()) QTimer::singleShot(0, &d->owner, [this] { d->drain(); });
  return window;
}

std::optional<std::uint32_t> X11ClientPing::pingWindow(std::uint32_t window) {
  if (!connected()) return std::nullopt;
  return d->pingWindow(window);
}

std::optional<std::uint32_t> X11ClientPing::focusPingWindow() {
  const auto now = focus();
  if (!now) return std::nullopt;
  if (!d->lastFocus || d->lastFocus->first != *now) d->lastFocus.emplace(*now, d->pingWindow(*now));
  return d->lastFocus->second;
}

bool X11ClientPing::sameClient(std::uint32_t a, std::uint32_t b) const {
  return a != 0 && b != 0 && (a & d->clientMask) == (b & d->clientMask);
}

void X11ClientPing::ask(std::uint32_t window, std::function<void(Answer)> done) {
  if (!connected()) {
    QTimer::singleShot(0, &d->owner, [done = std::move(done)] { done(Answer::gone); });
    return;
  }
  // Its destruction ends the wait; a window gone already answers with an error.
  const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(d->connection, window, XCB_CW_EVENT_MASK, &structure);
  if (d->pings.empty()) d->watchRoot(true);
  const std::uint32_t serial = ++d->serial;  // echoed: tells this ping's answer apart
  d->pings.emplace(serial, Impl::Ping{window, std::move(done)});
  xcb_client_message_event_t ping{};
  ping.response_type = XCB_CLIENT_MESSAGE;
  ping.format = 32;
  ping.window = window;
  ping.type = d->wmProtocols;
  ping.data.data32[0] = d->netWmPing;
  ping.data.data32[1] = serial;
  ping.data.data32[2] = window;
  xcb_send_event(d->connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
  xcb_flush(d->connection);
  d->poll.start();
}

}  // namespace platform::linux_x11
