#pragma once
// Where the tap grabs the keyboard: on a window of its own inside the window
// that has the keyboard focus.
//
// An active keyboard grab moves the keyboard to the grab window and back, and
// the X server tells the focused window so (FocusOut and FocusIn, grab mode).
// Toolkits and input methods take that for a focus change: GTK drops what an
// input method composes, an XIM client hands its keys over again in another
// order. The server sends nothing but "inferior" details when the grab window
// lies inside the focus window, which toolkits ignore: the focus stays where
// it is as far as the application can tell. Grabbing the focus window itself
// would not do: the server still reports the move, from the window to itself.
//
// The child is an input-only window of one pixel outside its parent's area:
// nothing shows, and no pointer ever enters it. It goes with its parent.
#include <cstddef>
#include <deque>

typedef struct _XDisplay Display;
typedef unsigned long Window;

namespace platform::linux_x11 {

// The window that has the keyboard focus, when it is an application's: none
// (0) when the focus is on no window (None), follows the pointer's root
// (PointerRoot) or is on a root window.
Window focusedApplicationWindow(Display* display);

class X11FocusGrabWindow {
 public:
  // The window to grab on now: the child in the focus window, made there
  // when the focus moved; none (0) when the focus is on no window of an
  // application (none, the pointer's root, a root window) or it cannot be
  // made. Call with the server grabbed, so that the focus stays put.
  Window current(Display* display);
  // Destroys the child (before the connection closes).
  void close(Display* display);
  // Whether `window` is a child made here, now or before: key events a grab
  // on it took may still be on their way after it is gone.
  // The last kMadeKept of them are known: events are long read by the time
  // that many focus changes have passed.
  bool made(Window window) const;
  static constexpr std::size_t kMadeKept = 256;

 private:
  Window m_focus = 0;
  Window m_child = 0;
  std::deque<Window> m_madeBefore;  // the newest last
};

}  // namespace platform::linux_x11
