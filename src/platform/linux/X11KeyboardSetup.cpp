/*
 * Copies the core keyboard's repeat settings out of a temporary XKB description, which is freed
 * before returning. Without a display, or when the server does not answer, the controls keep their
 * default values.
 */
#include "platform/linux/X11KeyboardSetup.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace platform::linux_x11 {

KeyRepeatModel::Controls readKeyRepeatControls(Display* display) {
  KeyRepeatModel::Controls controls;
  if (!display) return controls;
  XkbDescPtr xkb = XkbAllocKeyboard();
  if (!xkb) return controls;
  xkb->device_spec = XkbUseCoreKbd;
  if (XkbGetControls(display, XkbRepeatKeysMask | XkbPerKeyRepeatMask | XkbControlsEnabledMask, xkb) == Success &&
      xkb->ctrls) {
    const XkbControlsRec& ctrls = *xkb->ctrls;
    controls.on = (ctrls.enabled_ctrls & XkbRepeatKeysMask) != 0;
    controls.delayMs = ctrls.repeat_delay;
    controls.intervalMs = ctrls.repeat_interval;
    for (size_t code = 0; code < controls.perKey.size(); ++code) {
      // One bit per key code, eight to a byte: code 38 is bit 6 of byte 4.
      if (ctrls.per_key_repeat[code / 8] & (1u << (code % 8))) controls.perKey.set(code);
    }
  }
  XkbFreeKeyboard(xkb, 0, True);
  return controls;
}

}  // namespace platform::linux_x11
