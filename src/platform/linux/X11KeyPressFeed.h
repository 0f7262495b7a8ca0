#pragma once
// Hands the X server's key presses and releases, the focus leaving for
// another client and the keys held when it comes back, to whoever keeps count of held keys, as they come in:
// before the toolkit turns them into key events and before an accessibility
// bridge holds those back to hand them in again later. Main thread.
#include <QtGlobal>
#include <bitset>
#include <functional>

namespace platform::linux_x11 {

struct KeyPressFeed {
  // The X server's key code and its time in milliseconds.
  std::function<void(quint32 keycode, quint32 time)> pressed;
  std::function<void(quint32 keycode, quint32 time)> released;
  // The focus left for another client: the keys held go up there.
  std::function<void()> focusLeft;
  // The keys the server has down, read again as the focus comes back (after
  // a grab, or another client's turn): releases made meanwhile went elsewhere.
  std::function<void(const std::bitset<256>& held)> keysReadAgain;
};

// Installs the feed on the application's X connection for the rest of the
// run. Call once the QGuiApplication exists.
void installKeyPressFeed(KeyPressFeed feed);

}  // namespace platform::linux_x11
