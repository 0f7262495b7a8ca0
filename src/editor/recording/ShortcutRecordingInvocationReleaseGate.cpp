/*
 * Tracks one invoking key and the held modifiers from event data alone: each handler stores what
 * its event reports, then asks isReleased whether both are clear.
 */
#include "editor/recording/ShortcutRecordingInvocationReleaseGate.h"

#include "platform/KeyEventPoster.h"

namespace editor {

ShortcutRecordingState::Modifiers ShortcutRecordingInvocationReleaseGate::modifiers(std::uint64_t eventFlags) {
  using Modifier = ShortcutRecordingState::Modifier;
  ShortcutRecordingState::Modifiers result;
  if (eventFlags & platform::kEventFlagCommand) result.insert(Modifier::command);
  if (eventFlags & platform::kEventFlagShift) result.insert(Modifier::shift);
  if (eventFlags & platform::kEventFlagOption) result.insert(Modifier::option);
  if (eventFlags & platform::kEventFlagControl) result.insert(Modifier::control);
  return result;
}

bool ShortcutRecordingInvocationReleaseGate::handleKeyUp(int keyCode, std::uint64_t eventFlags) {
  // The set is replaced, not merged, so modifiers let go since the last event drop out.
  pressedModifiers = modifiers(eventFlags);
  // A key-up of another key leaves this flag alone and only refreshes the modifiers.
  if (keyCode == invocationKeyCode) invocationKeyIsDown = false;
  return isReleased();
}

bool ShortcutRecordingInvocationReleaseGate::handleFlagsChanged(std::uint64_t eventFlags) {
  pressedModifiers = modifiers(eventFlags);
  return isReleased();
}

}  // namespace editor
