#pragma once
// The X server repeats a held key without a raw event, so the repeats that go
// straight to a window (no grab of ours takes them) are never read. They are
// worked out from the keyboard's repeat controls instead, as the server makes
// them: on each keyboard the last key pressed that repeats does so from its
// press, after the delay, at the interval, until it is let go or another key
// that repeats goes down on that keyboard. A key already repeating when the
// controls change goes on as the server keeps it: whether it repeats and its
// delay were settled at its press; a new interval counts from its next repeat.
//
// Bookkeeping only: the tap passes in the server times of the raw events, in
// the order read, and reports the repeats found between them.
#include <bitset>
#include <map>
#include <optional>

namespace platform::linux_x11 {

class KeyRepeatModel {
 public:
  struct Controls {
    bool on = false;
    unsigned long delayMs = 660;
    unsigned long intervalMs = 40;
    std::bitset<256> perKey;  // the keys that repeat, by X keycode
  };
  struct Repeat {
    int xKeycode;
    unsigned long time;
  };

  // The controls from server time `at` on (the keys pressed from then on,
  // and the interval of the keys repeating then).
  void setControls(const Controls& controls, unsigned long at = 0);

  // The last repeat of a key of the user's made before `time` and not told
  // before: call it first for every raw key event, with that event's time.
  std::optional<Repeat> lastRepeatBefore(unsigned long time);
  // A raw key event on keyboard `device`. `user`: the user holds the key (a
  // key the app posts for itself repeats too, but that is no typing).
  void press(int device, int xKeycode, unsigned long time, bool user);
  void release(int device, int xKeycode);
  // A repeat read from the connection, told already.
  void told(unsigned long time);
  void reset() { m_repeating.clear(); }
  const Controls& controls() const { return m_controls; }

 private:
  struct Repeating {
    int xKeycode;
    unsigned long firstAt;     // a repeat: the first, or the one the interval counts from
    unsigned long intervalMs;
    bool user;
  };
  Controls m_controls;
  std::map<int, Repeating> m_repeating;  // by device
  std::optional<unsigned long> m_toldUpTo;
};

}  // namespace platform::linux_x11
