#pragma once
// An atom by its name, over an XCB connection.
#include <xcb/xcb.h>

namespace platform::linux_x11 {

// XCB_ATOM_NONE when the server does not answer, or, with `onlyIfExists`,
// when no client has made the atom yet (then no window can carry it).
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name, bool onlyIfExists = false);

}  // namespace platform::linux_x11
