#pragma once
// The Xlib connection the X11 services share for their queries, opened on first
// use. Xlib calls from several threads are serialised by the mutex: hold it
// for as long as the display is used.
#include <mutex>

typedef struct _XDisplay Display;

namespace platform::linux_x11 {

class X11Connection {
 public:
  static X11Connection& shared();

  std::mutex mutex;
  // The display, or null without an X session. Call with the mutex held.
  Display* get();

 private:
  Display* m_display = nullptr;
  bool m_tried = false;
};

}  // namespace platform::linux_x11
