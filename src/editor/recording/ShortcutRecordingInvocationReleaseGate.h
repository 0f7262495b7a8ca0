#pragma once
// Waits until the key that opened a recorder and every modifier have been let
// go, so a recording started from the keyboard begins on a clean keyboard.
// Both releases are needed, in either order: a key-up of the invoking key, and
// a key-up or modifier change that reports no modifier.
#include <cstdint>

#include "editor/recording/ShortcutRecordingState.h"

namespace editor {

struct ShortcutRecordingInvocationReleaseGate {
  int invocationKeyCode = 0;
  bool invocationKeyIsDown = true;
  ShortcutRecordingState::Modifiers pressedModifiers;

  ShortcutRecordingInvocationReleaseGate(int invocationKeyCode, ShortcutRecordingState::Modifiers pressedModifiers)
      : invocationKeyCode(invocationKeyCode), pressedModifiers(std::move(pressedModifiers)) {}

  // Each returns true when the gate has just opened (both released).
  bool handleKeyUp(int keyCode, std::uint64_t eventFlags);
  bool handleFlagsChanged(std::uint64_t eventFlags);
  bool isReleased() const { return !invocationKeyIsDown && pressedModifiers.isEmpty(); }

  // Command, Shift, Option and Control of the platform event flags; Caps Lock,
  // Fn, keypad and side bits are dropped.
  static ShortcutRecordingState::Modifiers modifiers(std::uint64_t eventFlags);
};

}  // namespace editor
