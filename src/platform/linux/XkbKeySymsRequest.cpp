/*
 * Replaces the keysyms of chosen key codes by reading the records of the whole range from the
 * first to the last, building a new buffer with the chosen ones changed, and sending that back as
 * one request. The server stays grabbed from the read to the write, so no other client can alter
 * the map in between. A separate lookup finds the key type index that callers put into the new
 * records.
 */
#include "platform/linux/XkbKeySymsRequest.h"

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>
// xcb/xkb.h names a member `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace platform::linux_x11 {

namespace {

// One key's record on the wire: four key type indexes, the group count, the
// width (levels per group), the keysym count, then the keysyms.
constexpr std::size_t kHeader = 8;

// Appends one record. Two keysyms take 8 + 4 * 2 = 16 bytes; memcpy is used because the byte
// buffer promises no alignment for wider integers.
void appendKey(std::vector<std::uint8_t>& out, const std::uint8_t* types, std::uint8_t groupInfo, std::uint8_t width,
               const std::vector<std::uint32_t>& keysyms) {
  const std::size_t at = out.size();
  out.resize(at + kHeader + 4 * keysyms.size());
  std::memcpy(&out[at], types, 4);
  out[at + 4] = groupInfo;
  out[at + 5] = width;
  const auto count = static_cast<std::uint16_t>(keysyms.size());
  std::memcpy(&out[at + 6], &count, 2);
  if (!keysyms.empty()) std::memcpy(&out[at + kHeader], keysyms.data(), 4 * keysyms.size());
}

}  // namespace

bool rewriteKeySyms(xcb_connection_t* connection, std::uint16_t device, const std::map<std::uint32_t, KeyLevels>& keys) {
  if (keys.empty()) return true;
  // The map is sorted by key code, so its two ends give the range.
  const std::uint32_t first = keys.begin()->first, last = keys.rbegin()->first;
  // X key codes run from 8 to 255, so the count is at most 248 and fits in a byte.
  if (first < 8 || last > 255) return false;
  const auto count = static_cast<std::uint8_t>(last - first + 1);
  xcb_grab_server(connection);
  bool done = false;
  auto* reply = xcb_xkb_get_map_reply(
      connection,
      xcb_xkb_get_map(connection, device, 0, XCB_XKB_MAP_PART_KEY_SYMS, 0, 0, xcb_keycode_t(first), count, 0, 0, 0, 0,
                      0, 0, 0, 0, 0, 0, 0),
      nullptr);
  // The reply must cover exactly the range asked for, since the loop below counts key codes from
  // its first record.
  if (reply && reply->nKeySyms == count && reply->firstKeySym == first) {
    // The keys as they are, each one rewritten or sent back as read.
    const auto* read = static_cast<const std::uint8_t*>(xcb_xkb_get_map_map(reply));
    // An X reply is 32 bytes plus its length field counted in 4-byte units.
    const auto* end = reinterpret_cast<const std::uint8_t*>(reply) + 32 + 4 * std::size_t(reply->length);
    std::vector<std::uint8_t> out;
    std::size_t totalSyms = 0;
    bool whole = true;
    for (std::uint32_t keycode = first; keycode <= last && whole; ++keycode) {
      // The header is checked before its keysym count is read, and the full record before it is
      // copied. A record running past the end stops the loop, and nothing is sent.
      if (read + kHeader > end) {
        whole = false;
        break;
      }
      std::uint16_t symCount = 0;
      std::memcpy(&symCount, read + 6, 2);
      const std::size_t size = kHeader + 4 * std::size_t(symCount);
      if (read + size > end) {
        whole = false;
        break;
      }
      const auto change = keys.find(keycode);
      if (change == keys.end()) {
        out.insert(out.end(), read, read + size);
        totalSyms += symCount;
      } else {
        const KeyLevels& levels = change->second;
        const std::uint8_t types[4] = {levels.keyType, levels.keyType, levels.keyType, levels.keyType};
        const bool none = levels.keysyms.empty();
        // A key without keysyms gets zero groups and zero width but keeps the types it had; any
        // other gets one group, as wide as its number of keysyms.
        appendKey(out, none ? read : types, none ? 0 : 1, std::uint8_t(none ? 0 : levels.keysyms.size()),
                  levels.keysyms);
        totalSyms += levels.keysyms.size();
      }
      read += size;
    }
    if (whole) {
      const auto cookie = xcb_xkb_set_map_checked(
          connection, device, XCB_XKB_MAP_PART_KEY_SYMS, 0, reply->minKeyCode, reply->maxKeyCode, 0, 0,
          xcb_keycode_t(first), count, std::uint16_t(totalSyms), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          out.data());
      // Blocks until the server has accepted or refused the request; null means accepted.
      xcb_generic_error_t* error = xcb_request_check(connection, cookie);
      done = !error;
      free(error);
    }
  }
  free(reply);
  xcb_ungrab_server(connection);
  // Sends the ungrab now; left in the buffer, it would keep other clients waiting.
  xcb_flush(connection);
  return done;
}

// Asks for the type names one at a time and stops at the first match, so the index is the position
// in the server's own list. Nothing when no name matches.
std::optional<std::uint8_t> keyTypeIndex(xcb_connection_t* connection, std::uint16_t device, const char* name) {
  auto* reply = xcb_xkb_get_names_reply(
      connection, xcb_xkb_get_names(connection, device, XCB_XKB_NAME_DETAIL_KEY_TYPE_NAMES), nullptr);
  if (!reply) return std::nullopt;
  xcb_xkb_get_names_value_list_t list{};
  xcb_xkb_get_names_value_list_unpack(xcb_xkb_get_names_value_list(reply), reply->nTypes, reply->indicators,
                                      reply->virtualMods, reply->groupNames, reply->nKeys, reply->nKeyAliases,
                                      reply->nRadioGroups, reply->which, &list);
  std::optional<std::uint8_t> index;
  for (std::uint8_t i = 0; i < reply->nTypes && !index; ++i) {
    auto* atom = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, list.typeNames[i]), nullptr);
    if (!atom) continue;
    const int length = xcb_get_atom_name_name_length(atom);
    // The name in the reply has no terminating NUL, so the lengths are compared before the bytes.
    if (length == int(std::strlen(name)) && std::memcmp(xcb_get_atom_name_name(atom), name, std::size_t(length)) == 0) {
      index = i;
    }
    free(atom);
  }
  free(reply);
  return index;
}

}  // namespace platform::linux_x11
