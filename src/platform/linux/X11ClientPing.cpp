#include "platform/linux/X11ClientPing.h"
#include "platform/linux/XcbAtom.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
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
  std::vector<std::pair<std::function<void(Answer)>, Answer>> finished;  // pings ended, their `done` not yet run
  // The windows watched (their destruction noticed), each with its life.
  std::map<xcb_window_t, std::uint64_t> lives;
  std::uint64_t lastLife = 0;
  struct Focus {
    WindowLife window;
    std::optional<WindowLife> pingWindow;
  };
  std::optional<Focus> lastFocus;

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

  // The window as it lives now, watched from now on. A window destroyed
  // already (its id free) ends its life with the error of the watch.
  WindowLife watch(xcb_window_t window) {
    const auto [it, added] = lives.try_emplace(window, 0);
    if (added) {
      it->second = ++lastLife;
      const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &structure);
    }
    return {window, it->second};
  }

  bool living(WindowLife window) const {
    const auto it = lives.find(window.window);
    return it != lives.end() && it->second == window.life;
  }

  void watchRoot(bool on) {
    // Toolkits answer with either mask (Qt's is StructureNotify).
    const std::uint32_t events =
        on ? XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &events);
  }

  // Reads the events, from the socket or only those xcb has read already
  // (while it waited for a reply): those sent before a reply are read before
  // the reply is used, so a window destroyed before a lookup ends its life
  // before the lookup names the window that has its id since.
  void read(bool fromSocket) {
    while (xcb_generic_event_t* event =
               fromSocket ? xcb_poll_for_event(connection) : xcb_poll_for_queued_event(connection)) {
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
        windowGone(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
      } else if (type == 0) {
        // An error: a window gone before we could watch it.
        const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
        if (error->error_code == XCB_WINDOW) windowGone(error->resource_id);
      }
      free(event);
    }
  }

  // Its life ends, and its pings with it: they were sent to that life, or to
  // a window that got its id since and owes them no answer.
  void windowGone(xcb_window_t window) {
    lives.erase(window);
    for (auto it = pings.begin(); it != pings.end();) {
      if (it->second.window == window) {
        finished.emplace_back(std::move(it->second.done), Answer::gone);
        it = pings.erase(it);
      } else {
        ++it;
      }
    }
    if (lastFocus && (lastFocus->window.window == window ||
                      (lastFocus->pingWindow && lastFocus->pingWindow->window == window))) {
      lastFocus.reset();
    }
  }

  void drain() {
    if (!connection) return;
    read(true);
    if (pings.empty() && poll.isActive()) {
      poll.stop();
      watchRoot(false);
      xcb_flush(connection);
    }
    runFinished();
  }

  void runFinished() {
    for (auto& [done, answer] : std::exchange(finished, {})) done(answer);
  }

  // After a round trip: the events read meanwhile, at once; the callbacks of
  // the pings they end, from the event loop.
  void caughtUp() {
    read(false);
    if (!finished.empty()) QTimer::singleShot(0, &owner, [this] { runFinished(); });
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
  d->caughtUp();
  return window;
}

std::optional<std::uint32_t> X11ClientPing::pingWindow(std::uint32_t window) {
  if (!connected()) return std::nullopt;
  const auto found = d->pingWindow(window);
  d->caughtUp();
  return found;
}

std::optional<X11ClientPing::WindowLife> X11ClientPing::focusPingWindow() {
  // A window destroyed while it was looked up: the focus has moved on.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto now = focus();
    if (!now || *now <= 1 || *now == d->root) return std::nullopt;  // none, or the pointer's
    if (d->lastFocus && d->lastFocus->window.window == *now) return d->lastFocus->pingWindow;
    // Watched before the lookup: a window given its id later is told apart.
    const WindowLife focused = d->watch(*now);
    const auto found = d->pingWindow(*now);
    d->lastFocus = Impl::Focus{focused, found ? std::optional(d->watch(*found)) : std::nullopt};
    d->caughtUp();
    if (d->lastFocus) return d->lastFocus->pingWindow;
  }
  return std::nullopt;
}

bool X11ClientPing::sameClient(std::uint32_t a, std::uint32_t b) const {
  return a != 0 && b != 0 && (a & d->clientMask) == (b & d->clientMask);
}

void X11ClientPing::ask(std::uint32_t window, std::function<void(Answer)> done) {
  if (!connected()) return ask(WindowLife{}, std::move(done));
  ask(d->watch(window), std::move(done));
}

void X11ClientPing::ask(WindowLife window, std::function<void(Answer)> done) {
  if (!connected() || !d->living(window)) {
    QTimer::singleShot(0, &d->owner, [done = std::move(done)] { done(Answer::gone); });
    return;
  }
  if (d->pings.empty()) d->watchRoot(true);
  const std::uint32_t serial = ++d->serial;  // echoed: tells this ping's answer apart
  d->pings.emplace(serial, Impl::Ping{window.window, std::move(done)});
  xcb_client_message_event_t ping{};
  ping.response_type = XCB_CLIENT_MESSAGE;
  ping.format = 32;
  ping.window = window.window;
  ping.type = d->wmProtocols;
  ping.data.data32[0] = d->netWmPing;
  ping.data.data32[1] = serial;
  ping.data.data32[2] = window.window;
  xcb_send_event(d->connection, 0, window.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
  xcb_flush(d->connection);
  d->poll.start();
}

}  // namespace platform::linux_x11
