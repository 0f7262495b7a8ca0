#pragma once
// Installing the X11 session's services.

namespace platform::linux_x11 {

// Installs the services of the X11 session in the service slots, which no code
// reads any more (see platform/Services.h); the app makes its services itself.
void installX11Platform();

}  // namespace platform::linux_x11
