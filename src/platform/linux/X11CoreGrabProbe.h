#pragma once
// Whether another client holds a key combination by a core passive grab (a
// shortcut daemon, the window manager's keys). The server refuses an XInput2
// passive grab only for another XInput2 grab of the same combination, a core
// one only for another core one: for the rest, whichever client asked later
// takes the key from the one that holds it. A core grab of the combination
// is refused while another client holds it, so asking for one, and letting
// it go at once, tells.
#include <vector>

typedef struct _XDisplay Display;

namespace platform::linux_x11 {

// Asks for the key with each of `modifierVariants` (the combination's lock
// variants) on each of `roots`, and lets go of what was granted. True when
// the server refused any of them. Makes two round trips.
bool coreGrabHeldElsewhere(Display* display, const std::vector<unsigned long>& roots, int xKeycode,
                           const std::vector<unsigned>& modifierVariants);

}  // namespace platform::linux_x11
