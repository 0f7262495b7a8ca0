#include "ui/KeyPressHistory.h"

#include <algorithm>

namespace ui {

namespace {
// Far more than a reader holds back at once.
constexpr std::size_t kRememberedPresses = 256;
}  // namespace

KeyPressHistory& KeyPressHistory::instance() {
  static KeyPressHistory history;
  return history;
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

void KeyPressHistory::keysReadAgain(const std::bitset<256>& held) {
  for (auto& [keycode, key] : m_keys) {
    if (keycode < held.size() && !held.test(keycode)) key.down = false;
  }
}

std::optional<bool> KeyPressHistory::beganPress(quint32 keycode, quint32 time) const {
  const auto found = std::find_if(m_presses.rbegin(), m_presses.rend(),
                                  [&](const Press& press) { return press.keycode == keycode && press.time == time; });
  if (found == m_presses.rend()) return std::nullopt;
  return found->began;
}

}  // namespace ui
