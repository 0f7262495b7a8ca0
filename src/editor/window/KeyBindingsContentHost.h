#pragma once
// What the key-bindings window's state asks of the widgets that show it. The
// window implements it; tests record the calls.
#include <functional>

namespace editor {

class KeyBindingsContentHost {
 public:
  virtual ~KeyBindingsContentHost() = default;
  // Points the Edit menu's Delete item at the editor while its window is the
  // active one: enabled while `canDelete` holds, running `onDelete` when
  // chosen. Replaces the earlier route; nothing when the window is not found.
  virtual void installDeleteMenuRoute(bool canDelete, std::function<void()> onDelete) = 0;
  // Moves keyboard focus into the list (or outline), type-to-select off.
  virtual void focusKeyBindingsList() = 0;
  // Turns the list table's type-to-select off after it was rebuilt.
  virtual void disableUnderlyingTableTypeSelect() = 0;
  // Something the window shows changed; redraw from the state.
  virtual void stateDidChange() = 0;
};

}  // namespace editor
