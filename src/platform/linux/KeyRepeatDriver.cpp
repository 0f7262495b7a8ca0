/*
 * Keeps one repeating key and its next due time in a single optional, which each method here
 * checks or replaces.
 */
#include "platform/linux/KeyRepeatDriver.h"

namespace platform::linux_x11 {

bool KeyRepeatDriver::start(int xKeycode, TimePoint at, std::chrono::milliseconds interval) {
  // A refused start leaves a key already repeating as it was.
  if (interval.count() <= 0) return false;
  m_repeating = Repeating{xKeycode, at + interval, interval};
  return true;
}

void KeyRepeatDriver::userKey(int xKeycode, bool press) {
  if (m_repeating && (press || xKeycode == m_repeating->xKeycode)) m_repeating.reset();
}

std::optional<KeyRepeatDriver::TimePoint> KeyRepeatDriver::nextAt() const {
  if (!m_repeating) return std::nullopt;
  return m_repeating->next;
}

bool KeyRepeatDriver::due(TimePoint now) {
  if (!m_repeating || now < m_repeating->next) return false;
  // Counts from the due time, not from `now`, so lateness never shifts the rhythm: due at 100 with
  // interval 40, a call at 150 leaves 140, due at once.
  m_repeating->next += m_repeating->interval;
  return true;
}

}  // namespace platform::linux_x11
