#include "platform/linux/KeyRepeatModel.h"

namespace platform::linux_x11 {

std::optional<KeyRepeatModel::Repeat> KeyRepeatModel::lastRepeatBefore(unsigned long time) {
  if (!m_controls.on || m_controls.intervalMs == 0) return std::nullopt;
  std::optional<Repeat> last;
  for (const auto& [device, key] : m_repeating) {
    if (!key.user || time <= key.pressedAt) continue;
    const unsigned long firstAt = key.pressedAt + m_controls.delayMs;
    if (time <= firstAt) continue;
    // Strictly before `time`: a repeat at the very moment of the event is not known to come first.
    const unsigned long repeats = (time - 1 - firstAt) / m_controls.intervalMs;
    const unsigned long at = firstAt + repeats * m_controls.intervalMs;
    if (m_toldUpTo && at <= *m_toldUpTo) continue;
    if (!last || at > last->time) last = Repeat{key.xKeycode, at};
  }
  if (last) m_toldUpTo = last->time;
  return last;
}

void KeyRepeatModel::press(int device, int xKeycode, unsigned long time, bool user) {
  if (xKeycode < 0 || xKeycode >= 256 || !m_controls.perKey.test(static_cast<size_t>(xKeycode))) return;
  m_repeating[device] = Repeating{xKeycode, time, user};
}

void KeyRepeatModel::release(int device, int xKeycode) {
  const auto it = m_repeating.find(device);
  if (it != m_repeating.end() && it->second.xKeycode == xKeycode) m_repeating.erase(it);
}

void KeyRepeatModel::told(unsigned long time) {
  if (!m_toldUpTo || time > *m_toldUpTo) m_toldUpTo = time;
}

}  // namespace platform::linux_x11
