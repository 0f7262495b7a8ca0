#pragma once
// Xlib's default error handler ends the process on any protocol error, and a
// window that closes between two requests causes one (BadWindow). Errors on a
// watched display are counted instead, so the request fails and the caller
// goes on: requests with a reply return their failure status; for requests
// without one, compare count() before and after an XSync. Errors on other
// displays still reach the handler that was installed before.
#include <cstdint>

typedef struct _XDisplay Display;

namespace platform::linux_x11::x11errors {

// Starts counting the errors of a display (installs the handler on first use).
void watch(Display* display);
// Stops it; call before XCloseDisplay.
void unwatch(Display* display);
// Errors on a watched display so far.
std::uint64_t count(Display* display);
// Installs the handler (once) so that errors of displays nobody watches are
// ignored too instead of ending the process.
void ignoreUnwatchedErrors();

}  // namespace platform::linux_x11::x11errors
