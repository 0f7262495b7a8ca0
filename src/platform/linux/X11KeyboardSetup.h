#pragma once
// How held keys repeat, as the user set it up, read from the X server. What
// the keys are is the keyboard model's (X11KeyboardModel).
#include "platform/linux/KeyRepeatModel.h"

struct _XDisplay;

namespace platform::linux_x11 {

// The repeat delay, interval and the keys that repeat, of the core keyboard
// (the server applies them to every keyboard attached to it).
KeyRepeatModel::Controls readKeyRepeatControls(_XDisplay* display);

}  // namespace platform::linux_x11
