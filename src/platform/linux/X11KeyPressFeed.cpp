#include "platform/linux/X11KeyPressFeed.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QObject>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

namespace platform::linux_x11 {

namespace {

// A child of the application: it goes with it.
class KeyPressFilter final : public QObject, public QAbstractNativeEventFilter {
 public:
  KeyPressFilter(KeyPressFeed feed, QObject* parent) : QObject(parent), m_feed(std::move(feed)) {}

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & ~0x80) {
      case XCB_KEY_PRESS: {
        const auto* key = static_cast<const xcb_key_press_event_t*>(message);
        if (m_feed.pressed) m_feed.pressed(key->detail, key->time);
        break;
      }
      case XCB_KEY_RELEASE: {
        const auto* key = static_cast<const xcb_key_release_event_t*>(message);
        if (m_feed.released) m_feed.released(key->detail, key->time);
        break;
      }
      case XCB_FOCUS_OUT: {
        // Keys let go elsewhere are never heard of. (A grab taken over the
        // keyboard moves the focus too, and keys still repeat under it.)
        if (static_cast<const xcb_focus_out_event_t*>(message)->mode == XCB_NOTIFY_MODE_NORMAL && m_feed.focusLeft)
          m_feed.focusLeft();
        break;
      }
      case XCB_FOCUS_IN: {
        // Back from a grab (the event tap's, another program's) or another
        // client: what was let go meanwhile was heard there, so the server
        // is asked what is down now.
        if (m_feed.keysReadAgain) readKeysAgain();
        break;
      }
      case XCB_KEYMAP_NOTIFY: {
        // The keymap the server sends after a focus change: keycodes 8 to 255.
        const auto* keymap = static_cast<const xcb_keymap_notify_event_t*>(message);
        std::bitset<256> held;
        for (int byte = 0; byte < 31; ++byte) {
          for (int bit = 0; bit < 8; ++bit) {
            if (keymap->keys[byte] & (1 << bit)) held.set(std::size_t(8 + byte * 8 + bit));
          }
        }
        if (m_feed.keysReadAgain) m_feed.keysReadAgain(held);
        break;
      }
      default: break;
    }
    return false;
  }

 private:
  void readKeysAgain() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    if (!reply) return;
    std::bitset<256> held;
    for (int byte = 0; byte < 32; ++byte) {
      for (int bit = 0; bit < 8; ++bit) {
        if (reply->keys[byte] & (1 << bit)) held.set(std::size_t(byte * 8 + bit));
      }
    }
    free(reply);
    m_feed.keysReadAgain(held);
  }

  KeyPressFeed m_feed;
};

}  // namespace

void installKeyPressFeed(KeyPressFeed feed) {
  QCoreApplication* application = QCoreApplication::instance();
  application->installNativeEventFilter(new KeyPressFilter(std::move(feed), application));
}

}  // namespace platform::linux_x11
