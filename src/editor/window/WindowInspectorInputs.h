#pragma once
// The window inspector's inputs taken from the key-bindings window's state:
// the binding or outline node for details, the selection, the conflict maps
// of the derivations, and callbacks into the window's editing road.
#include <optional>

#include "editor/inspector/KeyBindingInspectorModel.h"
#include "editor/inspector/NewKeyBindingPanelModel.h"
#include "editor/window/KeyBindingsContentState.h"

namespace editor {

// `reservedTriggerKeyCode` is the global Search Trigger key (none while off).
KeyBindingInspectorInputs windowInspectorInputs(KeyBindingsContentState& state,
                                                std::optional<int> reservedTriggerKeyCode);

// The new-binding panel's host on the window's state: the window's draft,
// its save, discard (asking when changed) and dismissal, showing a binding
// and the shortcut editor's activity. Make a new panel for every draft id.
NewKeyBindingPanelModel::Host newKeyBindingPanelHost(KeyBindingsContentState& state);
// The panel's values from the window: the configuration's bindings and the
// hint flags.
NewKeyBindingPanelModel::Environment newKeyBindingPanelEnvironment(const KeyBindingsContentState& state,
                                                                   std::optional<int> reservedTriggerKeyCode);

}  // namespace editor
