#pragma once
// The X server's key presses and releases as they come in (the app feeds
// them from the X connection, before the toolkit turns them into key events
// and before an accessibility bridge holds those back to hand them in again
// later): for each press, whether it
// began a press of its key or repeated a key held down. The toolkit's repeat
// flag misses repeats that come without a release between them (keys posted
// while a grab holds the keyboard), and a release handed in late says
// nothing about the presses before it. Main thread.
#include <QtGlobal>
#include <bitset>
#include <deque>
#include <map>
#include <optional>

namespace ui {

class KeyPressHistory {
 public:
  // The process-wide history: what the app's key feed has told it.
  static KeyPressHistory& instance();

  // The X server's events (its key code, its time in milliseconds).
  void pressed(quint32 keycode, quint32 time);
  void released(quint32 keycode, quint32 time);
  // The focus left for another client: the keys held go up there.
  void forgetHeldKeys();
  // The keys the X server has down now, read again when the focus came back
  // (after a grab, a release went to its owner): a key held here that is up
  // there was let go unheard. Keys only the server has down stay as they are:
  // their press may still be on its way.
  void keysReadAgain(const std::bitset<256>& held);
  // For the press of `keycode` made at `time`: true when it began a press,
  // false when it repeated a key held down; none for a press not seen.
  std::optional<bool> beganPress(quint32 keycode, quint32 time) const;

 private:
  struct Key {
    bool down = false;
    std::optional<quint32> releasedAt;
  };
  struct Press {
    quint32 keycode;
    quint32 time;
    bool began;
  };
  std::map<quint32, Key> m_keys;
  // The latest presses: those whose key events may still be on their way.
  std::deque<Press> m_presses;
};

}  // namespace ui
