#pragma once
// The repeats of a held key that the event tap makes itself.
//
// The X server repeats the last key pressed on a keyboard. When a repeat of a
// key held while the tap's keyboard grab is on comes to the grab and the
// engine passes it on, the tap posts it, and that post is a press of its own
// on the XTest device: the server starts the key's repeats afresh from the
// delay. So from then on the tap repeats the key itself, at the interval,
// until the user lets go of it or presses another key (also once the grab is
// over, for the server would wait out the delay again after the last post).
//
// Bookkeeping only: the tap reads the time and passes it in, posts the repeat
// this says is due, and ends the repeats when it stops passing keys on.
#include <chrono>
#include <optional>

namespace platform::linux_x11 {

class KeyRepeatDriver {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // The engine passed on a repeat of `xKeycode` at `at`: the key repeats
  // every `interval` from then on. A key repeating already gives way to it.
  // An interval that is not positive starts nothing (false).
  bool start(int xKeycode, TimePoint at, std::chrono::milliseconds interval);
  // A key event of the user's: a press of any key, or the release of the key
  // repeating, ends the repeats.
  void userKey(int xKeycode, bool press);
  void stop() { m_repeating.reset(); }

  // When the next repeat is due; none while no key repeats.
  std::optional<TimePoint> nextAt() const;
  // Whether a repeat is due at `now`. One that is counts as made, and the
  // next is due an interval after it: a caller late by several intervals
  // catches up one repeat at each call.
  bool due(TimePoint now);

 private:
  struct Repeating {
    int xKeycode;
    TimePoint next;
    std::chrono::milliseconds interval;
  };
  std::optional<Repeating> m_repeating;
};

}  // namespace platform::linux_x11
