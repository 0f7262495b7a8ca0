#pragma once
// Posts key events as the app's own, through the X11 event tap's one posting
// path (X11EventTap::postOwnKeys): while the tap is installed they are marked
// as the app's own and never reach a binding. A modifier goes out on a key
// that sets it in the keymap in use (under Caps as Ctrl, Ctrl is the Caps
// key), never on the key at that modifier's usual place.
#include <functional>
#include <memory>
#include <vector>

#include "platform/KeyEventPoster.h"
#include "platform/linux/KeyboardSnapshot.h"
#include "platform/linux/X11EventTap.h"

namespace platform::linux_x11 {

class XTestKeyEventPoster final : public KeyEventPoster {
 public:
  // The keyboard in use when a key is posted; none while it is unknown, and
  // then keys go by their positions.
  using Keyboard = std::function<std::shared_ptr<const KeyboardSnapshot>()>;
  explicit XTestKeyEventPoster(Keyboard keyboard = {}) : m_keyboard(std::move(keyboard)) {}

  // A modifier's press waits for the next key event and goes out with it, in
  // one run: the tap posts a key with the modifiers its own run holds.
  bool postKeyEvent(int macKeyCode, bool keyDown, std::uint64_t flags) override;

 private:
  Keyboard m_keyboard;
  std::vector<X11EventTap::OwnKey> m_modifiersDown;
};

}  // namespace platform::linux_x11
