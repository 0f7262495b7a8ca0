#include "platform/linux/X11KeyboardState.h"

#include "platform/NativeKeyCodes.h"
#include "platform/linux/X11Connection.h"

// Last: Xlib defines macros (None, Bool) that clash with Qt names.
#include <X11/Xlib.h>

namespace platform::linux_x11 {

bool X11KeyboardState::isKeyDown(int keyCode) const {
  const auto xKeycode = nativeKeyCodeForKeyCode(keyCode);
  if (!xKeycode || *xKeycode < 0 || *xKeycode > 255) return false;
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display) return false;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  return (keys[*xKeycode / 8] >> (*xKeycode % 8)) & 1;
}

}  // namespace platform::linux_x11
