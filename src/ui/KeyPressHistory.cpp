#include "ui/KeyPressHistory.h"

#include <QCoreApplication>
#include <algorithm>
#include <xcb/xproto.h>

namespace ui {

namespace {
// Far more than a reader holds back at once.
constexpr std::size_t kRememberedPresses = 256;
}  // namespace

KeyPressHistory& KeyPressHistory::instance() {
  static KeyPressHistory* history = [] {
    auto* made = new KeyPressHistory;
    QCoreApplication::instance()->installNativeEventFilter(made);
    return made;
  }();
  return *history;
}

void KeyPressHistory::pressed(quint32 keycode, quint32 time) {
  Key& key = m_keys[keycode];
  // The X server repeats a held key as a release and a press at one time;
  // keys posted under a grab repeat as presses alone.
  const bool began = !key.down && key.releasedAt != time;
  key.down = true;
  m_presses.push_back({keycode, time, began});
  if (m_presses.size() > kRememberedPresses) m_presses.pop_front();
}

void KeyPressHistory::released(quint32 keycode, quint32 time) {
  Key& key = m_keys[keycode];
  key.down = false;
  key.releasedAt = time;
}

void KeyPressHistory::forgetHeldKeys() {
  for (auto& [keycode, key] : m_keys) key.down = false;
}

std::optional<bool> KeyPressHistory::beganPress(quint32 keycode, quint32 time) const {
  const auto found = std::find_if(m_presses.rbegin(), m_presses.rend(),
                                  [&](const Press& press) { return press.keycode == keycode && press.time == time; });
  if (found == m_presses.rend()) return std::nullopt;
  return found->began;
}

bool KeyPressHistory::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  switch (event->response_type & ~0x80) {
    case XCB_KEY_PRESS: {
      const auto* key = static_cast<const xcb_key_press_event_t*>(message);
      pressed(key->detail, key->time);
      break;
    }
    case XCB_KEY_RELEASE: {
      const auto* key = static_cast<const xcb_key_release_event_t*>(message);
      released(key->detail, key->time);
      break;
    }
    case XCB_FOCUS_OUT: {
      // Keys let go elsewhere are never heard of: a key that comes down in
      // the next window begins a press. (A grab taken over the keyboard
      // moves the focus too, and keys still repeat under it.)
      if (static_cast<const xcb_focus_out_event_t*>(message)->mode == XCB_NOTIFY_MODE_NORMAL) forgetHeldKeys();
      break;
    }
    default: break;
  }
  return false;
}

}  // namespace ui
