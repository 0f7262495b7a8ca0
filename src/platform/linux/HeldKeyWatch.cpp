/*
 * Keeps the unanswered keys in a map ordered by their number, from which the deadline and the list
 * to hand on are both read.
 */
#include "platform/linux/HeldKeyWatch.h"

namespace platform::linux_x11 {

std::uint64_t HeldKeyWatch::taken(TimePoint at) {
  const std::uint64_t key = m_next++;
  m_waiting.emplace(key, at);
  return key;
}

void HeldKeyWatch::answered(std::uint64_t key) { m_waiting.erase(key); }

bool HeldKeyWatch::isWaiting(std::uint64_t key) const { return m_waiting.count(key) > 0; }

std::optional<HeldKeyWatch::TimePoint> HeldKeyWatch::letGoAt() const {
  // With a 500 ms bound and keys read at 0 and 300 ms, the deadline is 500, or 800 once the first
  // is answered.
  if (m_waiting.empty()) return std::nullopt;
  // Numbers follow the order read: the first one waiting is the oldest.
  return m_waiting.begin()->second + m_bound;
}

bool HeldKeyWatch::mustLetGo(TimePoint now) const {
  const auto at = letGoAt();
  return at && now >= *at;
}

std::vector<std::uint64_t> HeldKeyWatch::letGo() {
  std::vector<std::uint64_t> keys;
  keys.reserve(m_waiting.size());
  for (const auto& [key, at] : m_waiting) keys.push_back(key);
  m_waiting.clear();
  m_letGo = true;
  return keys;
}

void HeldKeyWatch::reset() {
  // m_next keeps counting, so a number from before the reset cannot match a later key.
  m_waiting.clear();
  m_letGo = false;
}

}  // namespace platform::linux_x11
