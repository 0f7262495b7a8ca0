#include "platform/linux/XTestKeyEventPoster.h"

#include <QtGlobal>
#include <mutex>

#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/X11ErrorHandling.h"
#include "platform/linux/X11EventTap.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace platform::linux_x11 {

struct XTestKeyEventPoster::Impl {
  std::mutex mutex;
  Display* display = nullptr;
  bool tried = false;

  Display* connection() {
    if (!tried) {
      tried = true;
      installX11ErrorHandlers();
      if (qEnvironmentVariableIsSet("DISPLAY")) display = XOpenDisplay(nullptr);
    }
    return display;
  }
};

XTestKeyEventPoster::XTestKeyEventPoster() : d(std::make_unique<Impl>()) {}

XTestKeyEventPoster::~XTestKeyEventPoster() {
  if (d->display) XCloseDisplay(d->display);
}

bool XTestKeyEventPoster::postKeyEvent(int macKeyCode, bool keyDown, std::uint64_t) {
  // Modifier state travels as separate modifier key events; the flags are not needed here.
  const auto keycode = xKeycodeForMacKeyCode(macKeyCode);
  if (!keycode) return false;
  if (X11EventTap::postThroughInstalledTap(macKeyCode, keyDown)) return true;
  std::lock_guard lock(d->mutex);
  Display* display = d->connection();
  if (!display) return false;
  if (!XTestFakeKeyEvent(display, static_cast<unsigned>(*keycode), keyDown ? True : False, CurrentTime)) return false;
  // A round trip: the event is processed before we return, so later posts and
  // queries from other connections see it.
  XSync(display, False);
  return true;
}

}  // namespace platform::linux_x11
