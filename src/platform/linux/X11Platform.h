#pragma once
// Installing the X11 session's services.

namespace platform::linux_x11 {

// Installs the services of the X11 session in the service slots.
void installX11Platform();

}  // namespace platform::linux_x11
