/*
 * Turns an atom name into its number with one blocking round trip to the X server.
 */
#include "platform/linux/XcbAtom.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform::linux_x11 {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name, bool onlyIfExists) {
  auto* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, onlyIfExists ? 1 : 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  // libxcb hands over the reply as malloc'ed memory, so the atom is copied out first.
  std::free(reply);
  return atom;
}

}  // namespace platform::linux_x11
