#include "platform/linux/X11KeyPressFeed.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QObject>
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
      default: break;
    }
    return false;
  }

 private:
  KeyPressFeed m_feed;
};

}  // namespace

void installKeyPressFeed(KeyPressFeed feed) {
  QCoreApplication* application = QCoreApplication::instance();
  application->installNativeEventFilter(new KeyPressFilter(std::move(feed), application));
}

}  // namespace platform::linux_x11
