#pragma once
// Process-wide Xlib error handling for the app's own X connections.

namespace platform::linux_x11 {

// Installs, once, handlers under which a failed request is only noted (Xlib's
// default ends the process) and a lost server ends the app with a message on
// standard error instead of a crash.
void installX11ErrorHandlers();

}  // namespace platform::linux_x11
