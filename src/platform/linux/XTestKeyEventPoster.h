#pragma once
// Posts key events as the app's own, through the app's one posting path
// (OwnKeyPoster, the X11 event tap): they are marked as the app's own and
// never reach a binding. A modifier goes out on a key that sets it in the
// keymap in use (under Caps as Ctrl, Ctrl is the Caps key), never on the key
// at that modifier's usual place.
#include <functional>
#include <memory>
#include <vector>

#include "platform/KeyEventPoster.h"
#include "platform/linux/KeyboardSnapshot.h"
#include "platform/linux/OwnKeyPoster.h"

namespace platform::linux_x11 {

class XTestKeyEventPoster final : public KeyEventPoster {
 public:
  // The keyboard in use when a key is posted; none while it is unknown, and
  // then keys go by their positions.
  using Keyboard = std::function<std::shared_ptr<const KeyboardSnapshot>()>;
  explicit XTestKeyEventPoster(OwnKeyPoster& keys, Keyboard keyboard = {})
      : m_keys(keys), m_keyboard(std::move(keyboard)) {}

  // A modifier's press waits for the next key event and goes out with it, in
  // one run: the tap posts a key with the modifiers its own run holds.
  bool postKeyEvent(int macKeyCode, bool keyDown, std::uint64_t flags) override;

 private:
  OwnKeyPoster& m_keys;
  Keyboard m_keyboard;
  std::vector<OwnKeyPoster::OwnKey> m_modifiersDown;
};

}  // namespace platform::linux_x11
