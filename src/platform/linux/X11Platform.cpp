/*
 * Fills the service slots for an X11 session. Each call builds one implementation and hands it
 * over as a shared pointer, with the interface named as the template argument.
 */
#include "platform/linux/X11Platform.h"

#include "platform/Services.h"
#include "platform/linux/DesktopApplicationControl.h"
#include "platform/linux/DesktopOpener.h"
#include "platform/linux/LogindSystemPower.h"
#include "platform/linux/QtAlerts.h"
#include "platform/linux/X11ActivationMonitor.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11KeyboardLayout.h"
#include "platform/linux/X11WindowList.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/X11EventTap.h"
#include "platform/linux/XTestKeyEventPoster.h"
#include "platform/linux/XkbInputSources.h"

namespace platform::linux_x11 {

// The interface has to be spelled out at each call: make_shared yields a pointer to the concrete
// class, and the template argument is what ties that object to its interface. The objects are
// built here, one after another in the order listed, so each constructor runs during this call and
// not at first use.
void installX11Platform() {
  installService<KeyboardLayout>(std::make_shared<X11KeyboardLayout>());
  installService<KeyEventPoster>(std::make_shared<XTestKeyEventPoster>());
  installService<EventTap>(std::make_shared<X11EventTap>());
  installService<Workspace>(std::make_shared<X11Workspace>());
  installService<WindowList>(std::make_shared<X11WindowList>());
  installService<Pasteboard>(std::make_shared<QtPasteboard>());
  installService<Alerts>(std::make_shared<QtAlerts>());
  installService<Opener>(std::make_shared<DesktopOpener>());
  installService<ApplicationControl>(std::make_shared<DesktopApplicationControl>());
  installService<InputSources>(std::make_shared<XkbInputSources>());
  installService<SystemPower>(std::make_shared<LogindSystemPower>());
  installService<ActivationMonitor>(std::make_shared<X11ActivationMonitor>());
}

}  // namespace platform::linux_x11
