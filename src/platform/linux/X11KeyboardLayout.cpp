#include "platform/linux/X11KeyboardLayout.h"

#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/X11Connection.h"

// X11 headers last: they define macros (None, Bool, Status) that clash with other headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <xkbcommon/xkbcommon.h>

namespace platform::linux_x11 {

bool X11KeyboardLayout::hasLayoutData() const {
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  return x.get() != nullptr;
}

KeyTranslation X11KeyboardLayout::translate(int macKeyCode) const {
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display) return {-50, {}};
  const auto keycode = xKeycodeForMacKeyCode(macKeyCode);
  if (!keycode) return {-50, {}};
  XkbStateRec state{};
  XkbGetState(display, XkbUseCoreKbd, &state);
  const KeySym sym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(*keycode), state.group, 0);
  if (sym == NoSymbol) return {0, {}};
  char buffer[16] = {};
  const int n = xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(sym), buffer, sizeof buffer);
  if (n <= 0) return {0, {}};
  return {0, QString::fromUtf8(buffer)};
}

}  // namespace platform::linux_x11
