#pragma once
#include <cstdint>

#include "platform/KeyboardLayout.h"

struct xkb_keymap;

namespace platform::linux_x11 {

// Key names of the current XKB layout and group, through xkbcommon. Without an
// X display it has no layout data (the default names apply).
class X11KeyboardLayout final : public KeyboardLayout {
 public:
  bool hasLayoutData() const override;
  KeyTranslation translate(int macKeyCode) const override;
  // Reads the keyboard's keymap and group from the X server once for all keys.
  std::vector<KeyTranslation> translateAll(const std::vector<int>& macKeyCodes) const override;

  // What each key types in `keymap` with `group` active and no modifier held.
  // The group is taken as the X server reports it and brought into range as
  // XKB does, for the keymap and then for each key (a key with fewer groups
  // than the keymap wraps, clamps or redirects by its own rule). A dead key is
  // named by its accent; a key that types nothing gets an empty text.
  static std::vector<KeyTranslation> translate(xkb_keymap* keymap, std::uint32_t group,
                                               const std::vector<int>& macKeyCodes);
};

}  // namespace platform::linux_x11
