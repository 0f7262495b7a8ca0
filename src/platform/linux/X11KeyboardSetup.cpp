#include "platform/linux/X11KeyboardSetup.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace platform::linux_x11 {

KeymapModifierKeys readKeymapModifierKeys(Display* display) {
  KeymapModifierKeys keys;
  if (!display) return keys;
  if (XModifierKeymap* map = XGetModifierMapping(display)) {
    for (int modifier = 0; modifier < 8; ++modifier) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        const KeyCode code = map->modifiermap[modifier * map->max_keypermod + k];
        if (!code) continue;
        keys.all.insert(code);
        if (modifier == LockMapIndex) keys.locking.insert(code);
      }
    }
    XFreeModifiermap(map);
  }
  XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask, XkbUseCoreKbd);
  if (!xkb) return keys;
  if (xkb->map && xkb->server) {
    for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
      if (!XkbKeyHasActions(xkb, code)) continue;
      // The action of the key pressed alone, in each group: a key that is a
      // modifier only at a higher level types when pressed on its own.
      const XkbAction* actions = XkbKeyActionsPtr(xkb, code);
      const int width = XkbKeyGroupsWidth(xkb, code);
      for (int group = 0; group < XkbKeyNumGroups(xkb, code); ++group) {
        switch (actions[group * width].type) {
          case XkbSA_SetMods:
          case XkbSA_LatchMods: keys.all.insert(code); break;
          case XkbSA_LockMods:
            keys.all.insert(code);
            keys.locking.insert(code);
            break;
          default: break;
        }
      }
    }
  }
  XkbFreeKeyboard(xkb, 0, True);
  return keys;
}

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
      if (ctrls.per_key_repeat[code / 8] & (1u << (code % 8))) controls.perKey.set(code);
    }
  }
  XkbFreeKeyboard(xkb, 0, True);
  return controls;
}

}  // namespace platform::linux_x11
