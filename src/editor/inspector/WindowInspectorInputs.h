#pragma once
// The window inspector's inputs taken from the key-bindings window's state:
// the binding or outline node for details, the selection, the conflict maps
// of the derivations, and callbacks into the window's editing road.
#include <optional>

#include "editor/inspector/KeyBindingInspectorModel.h"
#include "editor/window/KeyBindingsContentState.h"

namespace editor {

// `reservedTriggerKeyCode` is the global Search Trigger key (none while off).
KeyBindingInspectorInputs windowInspectorInputs(KeyBindingsContentState& state,
                                                std::optional<int> reservedTriggerKeyCode);

}  // namespace editor
