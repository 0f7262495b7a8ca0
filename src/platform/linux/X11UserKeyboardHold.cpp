/*
 * Grabs the enabled slave keyboards of one master, then gives them back with the locks their keys
 * changed. hold notes each grabbed device with its locks at that time; letGo compares them with
 * the locks at the end, ungrabs, and applies the differences to the core keyboard. Apart from
 * this, taken gathers the key events the caller reports, and takeKeys hands them over and starts
 * afresh.
 */
#include "platform/linux/X11UserKeyboardHold.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <utility>

namespace platform::linux_x11 {

namespace {

std::optional<KeyboardLocks> locksOf(Display* display, int device) {
  XkbStateRec state{};
  if (XkbGetState(display, static_cast<unsigned>(device), &state) != Success) return std::nullopt;
  return KeyboardLocks{state.locked_mods, static_cast<unsigned>(state.locked_group)};
}

}  // namespace

KeyboardLocksTurned locksTurned(const KeyboardLocks& before, const KeyboardLocks& after) {
  KeyboardLocksTurned turned;
  // From locks 0x02 to 0x10, mods is 0x12 and values 0x10: the second bit is to be cleared, the
  // fifth set. A bit that is the same in both stays out, so applying the change leaves it alone on
  // the core keyboard.
  turned.mods = (before.lockedMods ^ after.lockedMods) & 0xff;
  turned.values = after.lockedMods & turned.mods;
  if (before.lockedGroup != after.lockedGroup) turned.lockedGroup = after.lockedGroup;
  return turned;
}

void X11UserKeyboardHold::hold(Display* display, int masterKeyboard, int xtestKeyboard, Window window) {
  int count = 0;
  XIDeviceInfo* info = XIQueryDevice(display, XIAllDevices, &count);
  if (!info) return;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_KeyPress);
  XISetMask(bits, XI_KeyRelease);
  for (int i = 0; i < count; ++i) {
    const XIDeviceInfo& device = info[i];
    if (device.use != XISlaveKeyboard || device.attachment != masterKeyboard || device.deviceid == xtestKeyboard ||
        !device.enabled) {
      continue;
    }
    // Its state before the grab: what its keys turn from here is theirs.
    const auto locks = locksOf(display, device.deviceid);
    XIEventMask mask{device.deviceid, sizeof bits, bits};
    // Without its starting locks a keyboard has nothing to be compared with, so it is not grabbed.
    // Only a successful grab is noted, so letGo ungrabs just what was taken here.
    if (!locks || XIGrabDevice(display, device.deviceid, window, CurrentTime, None, XIGrabModeAsync, XIGrabModeAsync,
                               False, &mask) != Success) {
      continue;
    }
    m_held.push_back({device.deviceid, *locks});
  }
  XIFreeDeviceInfo(info);
}

void X11UserKeyboardHold::letGo(Display* display) {
  std::vector<KeyboardLocksTurned> turned;
  for (const Held& held : m_held) {
    // Read before the ungrab, while the state is still the device's own. If it cannot be read, no
    // change is passed on, but the device is let go all the same.
    if (const auto now = locksOf(display, held.device)) turned.push_back(locksTurned(held.locks, *now));
    XIUngrabDevice(display, held.device, CurrentTime);
  }
  m_held.clear();
  // Back on the core keyboard, each takes the core keyboard's locks: the
  // ones its keys turned go to the core keyboard, and so to every keyboard
  // on it.
  for (const KeyboardLocksTurned& change : turned) {
    if (change.mods) XkbLockModifiers(display, XkbUseCoreKbd, change.mods, change.values);
    // The test is for a value being there, not for a nonzero one: a return to group 0 is a change
    // too.
    if (change.lockedGroup) XkbLockGroup(display, XkbUseCoreKbd, *change.lockedGroup);
  }
}

void X11UserKeyboardHold::taken(int key, bool press) {
  // The last event of a key decides, and a key is in one set at most: pressed and then released,
  // it ends up only among the released.
  if (press) {
    m_keys.released.erase(key);
    m_keys.pressed.insert(key);
  } else {
    m_keys.pressed.erase(key);
    m_keys.released.insert(key);
  }
}

X11UserKeyboardHold::Keys X11UserKeyboardHold::takeKeys() { return std::exchange(m_keys, {}); }

}  // namespace platform::linux_x11
