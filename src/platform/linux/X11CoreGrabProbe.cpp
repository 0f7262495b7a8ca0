#include "platform/linux/X11CoreGrabProbe.h"

#include "platform/linux/X11Errors.h"

#include <X11/Xlib.h>

namespace platform::linux_x11 {

bool coreGrabHeldElsewhere(Display* display, const std::vector<unsigned long>& roots, int xKeycode,
                           const std::vector<unsigned>& modifierVariants) {
  if (!display || roots.empty() || modifierVariants.empty()) return false;
  x11errors::watch(display);
  // Errors of requests made before are not the probe's.
  XSync(display, False);
  const auto before = x11errors::count(display);
  for (const unsigned long root : roots) {
    for (const unsigned modifiers : modifierVariants) {
      XGrabKey(display, xKeycode, modifiers, root, False, GrabModeAsync, GrabModeAsync);
    }
  }
  XSync(display, False);
  const bool refused = x11errors::count(display) != before;
  // Letting go of a combination another client holds leaves its grab alone.
  for (const unsigned long root : roots) {
    for (const unsigned modifiers : modifierVariants) XUngrabKey(display, xKeycode, modifiers, root);
  }
  x11errors::unwatch(display);
  return refused;
}

}  // namespace platform::linux_x11
