#include "ui/KeyboardState.h"

#include <QGuiApplication>

#include "platform/linux/MacKeyCodes.h"
#include "ui/QtKeyTranslation.h"

// Last: Xlib defines macros (None, Bool) that clash with Qt names.
#include <X11/Xlib.h>

namespace ui {

std::uint64_t currentModifierEventFlags() { return eventFlags(QGuiApplication::queryKeyboardModifiers()); }

bool isMacKeyDown(int macKeyCode) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->display()) return false;
  const auto xKeycode = platform::linux_x11::xKeycodeForMacKeyCode(macKeyCode);
  if (!xKeycode || *xKeycode < 0 || *xKeycode > 255) return false;
  char keys[32] = {};
  XQueryKeymap(x11->display(), keys);
  return (keys[*xKeycode / 8] >> (*xKeycode % 8)) & 1;
}

}  // namespace ui
