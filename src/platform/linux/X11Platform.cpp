#include "platform/linux/X11Platform.h"

#include "platform/Services.h"
#include "platform/linux/DesktopOpener.h"
#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/QtAlerts.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11KeyboardLayout.h"
#include "platform/linux/X11WindowList.h"
#include "platform/linux/X11Workspace.h"

// X11 headers last: they define macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace platform::linux_x11 {

// --- Posting key events ------------------------------------------------------

struct XTestKeyEventPoster::Impl {};

XTestKeyEventPoster::XTestKeyEventPoster() : d(std::make_unique<Impl>()) {}
XTestKeyEventPoster::~XTestKeyEventPoster() = default;

bool XTestKeyEventPoster::postKeyEvent(int macKeyCode, bool keyDown, std::uint64_t) {
  // Modifier state travels as separate modifier key events; the flags are not needed here.
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display) return false;
  const auto keycode = xKeycodeForMacKeyCode(macKeyCode);
  if (!keycode) return false;
  if (!XTestFakeKeyEvent(display, static_cast<unsigned>(*keycode), keyDown ? True : False, CurrentTime)) return false;
  // A round trip: the event is processed before we return, so later posts and
  // queries from other connections see it.
  XSync(display, False);
  return true;
}

void installX11Platform() {
  installService<KeyboardLayout>(std::make_shared<X11KeyboardLayout>());
  installService<KeyEventPoster>(std::make_shared<XTestKeyEventPoster>());
  installService<Workspace>(std::make_shared<X11Workspace>());
  installService<WindowList>(std::make_shared<X11WindowList>());
  installService<Pasteboard>(std::make_shared<QtPasteboard>());
  installService<Alerts>(std::make_shared<QtAlerts>());
  installService<Opener>(std::make_shared<DesktopOpener>());
}

}  // namespace platform::linux_x11
