#pragma once
// The app's own keys wait while a lock key is held on a keyboard.
//
// While Caps Lock or Shift Lock is down (for the moment a person taps it),
// the server adds its modifier to every key posted, whatever lock the posts
// set, so the app's own keys wait for its release. At most `bound`: a key
// held down for good (a stuck key, a tool that never lets go) must not stop a
// text; after it the keys go on as before.
//
// Bookkeeping only: the tap asks the server whether a lock key is down and
// passes the answer and the time in; its reader wakes at `wakeAt` and goes on
// with the app's keys when `ranOut` says so.
#include <chrono>
#include <optional>

namespace platform::linux_x11 {

class LockKeyWait {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit LockKeyWait(std::chrono::milliseconds bound) : m_bound(bound) {}

  // Whether the app's keys wait at `now`, a lock key being held there or not.
  // `began`: this is the first time the hold is seen (the reader must keep
  // its time from now on).
  bool waits(bool lockKeyHeld, TimePoint now, bool* began = nullptr) {
    if (began) *began = false;
    if (!lockKeyHeld) {
      m_heldSince.reset();
      return false;
    }
    if (!m_heldSince) {
      m_heldSince = now;
      m_told = false;
      if (began) *began = true;
    }
    return now - *m_heldSince < m_bound;
  }

  // When the wait under way runs out; none when none runs or its end was told.
  std::optional<TimePoint> wakeAt() const {
    if (!m_heldSince || m_told) return std::nullopt;
    return *m_heldSince + m_bound;
  }
  // Whether the wait ran out by `now`: told once, so that the app's keys go
  // on even if no key event comes.
  bool ranOut(TimePoint now) {
    const auto at = wakeAt();
    if (!at || now < *at) return false;
    m_told = true;
    return true;
  }

 private:
  std::chrono::milliseconds m_bound;
  std::optional<TimePoint> m_heldSince;
  bool m_told = false;
};

}  // namespace platform::linux_x11
