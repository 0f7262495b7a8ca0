#include "platform/linux/KeyRepeatModel.h"

namespace platform::linux_x11 {

namespace {

// The first repeat at or after `time` of a key repeating from `firstAt` on.
unsigned long nextRepeatFrom(unsigned long firstAt, unsigned long intervalMs, unsigned long time) {
  if (time <= firstAt || intervalMs == 0) return firstAt;
  return firstAt + (time - firstAt + intervalMs - 1) / intervalMs * intervalMs;
}

}  // namespace

void KeyRepeatModel::setControls(const Controls& controls, unsigned long at) {
  // The server's timer of a repeating key fires when it was set to, and is
  // set again with the interval in force then.
  for (auto& [device, key] : m_repeating) {
    key.firstAt = nextRepeatFrom(key.firstAt, key.intervalMs, at);
    key.intervalMs = controls.intervalMs;
  }
  m_controls = controls;
}

std::optional<KeyRepeatModel::Repeat> KeyRepeatModel::lastRepeatBefore(unsigned long time) {
  std::optional<Repeat> last;
  for (const auto& [device, key] : m_repeating) {
    if (!key.user || key.intervalMs == 0 || time <= key.firstAt) continue;
    // Strictly before `time`: a repeat at the very moment of the event is not known to come first.
    const unsigned long repeats = (time - 1 - key.firstAt) / key.intervalMs;
    const unsigned long at = key.firstAt + repeats * key.intervalMs;
    if (m_toldUpTo && at <= *m_toldUpTo) continue;
    if (!last || at > last->time) last = Repeat{key.xKeycode, at};
  }
  if (last) m_toldUpTo = last->time;
  return last;
}

void KeyRepeatModel::press(int device, int xKeycode, unsigned long time, bool user) {
  // A key that does not repeat leaves the one repeating on this keyboard be.
  if (!m_controls.on || xKeycode < 0 || xKeycode >= 256 || !m_controls.perKey.test(static_cast<size_t>(xKeycode)))
    return;
  m_repeating[device] = Repeating{xKeycode, time + m_controls.delayMs, m_controls.intervalMs, user};
}

void KeyRepeatModel::release(int device, int xKeycode) {
  const auto it = m_repeating.find(device);
  if (it != m_repeating.end() && it->second.xKeycode == xKeycode) m_repeating.erase(it);
}

void KeyRepeatModel::told(unsigned long time) {
  if (!m_toldUpTo || time > *m_toldUpTo) m_toldUpTo = time;
}

}  // namespace platform::linux_x11
