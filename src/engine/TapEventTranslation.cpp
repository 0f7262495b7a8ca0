/*
 * Turns raw tap events into the values that the engine core and the activity recorder work with.
 * inputEvent sorts an event by type, gives up on a type it does not know, then fills the remaining
 * fields from the event's flags, key code and marker. Apart from the process ID, which is cached
 * on first use and shared by mark and isMarked, results depend only on the arguments. A new event
 * type has to be added to eventMask as well as to the chains in inputEvent and recorderEventKind.
 */
#include "engine/TapEventTranslation.h"

#include <unistd.h>

#include "model/LeaderKey.h"

using Core = KeyEventEngineCore;
using platform::TapEvent;

namespace SelfGeneratedEventMarker {

// The local static is set on the first call, so getpid runs once and later calls reuse its result.
// C++ makes that first initialisation thread-safe.
qint64 processID() {
  static const qint64 pid = ::getpid();
  return pid;
}

void mark(TapEvent& event) {
  event.userData = platform::kSelfGeneratedEventMarker;
  event.sourceProcessID = processID();
}

// Both fields must match. An event that carries the marker but comes from another process, such as
// a second running instance, does not count as this process's own.
bool isMarked(const TapEvent& event) {
  return event.userData == platform::kSelfGeneratedEventMarker && event.sourceProcessID == processID();
}

}  // namespace SelfGeneratedEventMarker

bool TapEventTranslation::isMouseDown(std::uint32_t type) {
  return type == platform::kTapLeftMouseDown || type == platform::kTapRightMouseDown ||
         type == platform::kTapOtherMouseDown;
}

bool TapEventTranslation::isMouseUp(std::uint32_t type) {
  return type == platform::kTapLeftMouseUp || type == platform::kTapRightMouseUp ||
         type == platform::kTapOtherMouseUp;
}

bool TapEventTranslation::isKeyType(std::uint32_t type) {
  return type == platform::kTapKeyDown || type == platform::kTapKeyUp || type == platform::kTapFlagsChanged;
}

std::uint64_t TapEventTranslation::eventMask() {
  const std::uint32_t types[] = {platform::kTapKeyDown,        platform::kTapKeyUp,         platform::kTapFlagsChanged,
                                 platform::kTapLeftMouseDown,  platform::kTapLeftMouseUp,   platform::kTapRightMouseDown,
                                 platform::kTapRightMouseUp,   platform::kTapOtherMouseDown, platform::kTapOtherMouseUp,
                                 platform::kTapDisabledByTimeout, platform::kTapDisabledByUserInput};
  std::uint64_t mask = 0;
  for (std::uint32_t type : types) {
    // Shifting a 64-bit value by 64 or more is undefined in C++, so larger type numbers are left
    // out of the mask. A type of 3 adds 8.
    if (type < 64) mask |= (1ull << type);  // the system sends tap-disabled notices unasked
  }
  return mask;
}

std::optional<Core::InputEvent> TapEventTranslation::inputEvent(qint64 id, std::uint32_t type, const TapEvent& event) {
  Core::InputEvent input;
  if (isMouseDown(type)) {
    // Presses and releases share one kind; only cancelsLeader tells the core which of them
    // happened.
    input.kind = Core::InputEvent::Kind::nonKeyboardInput;
    input.cancelsLeader = true;
  } else if (isMouseUp(type)) {
    input.kind = Core::InputEvent::Kind::nonKeyboardInput;
    input.cancelsLeader = false;
  } else if (type == platform::kTapKeyDown) {
    input.kind = Core::InputEvent::Kind::keyDown;
  } else if (type == platform::kTapKeyUp) {
    input.kind = Core::InputEvent::Kind::keyUp;
  } else if (type == platform::kTapFlagsChanged) {
    input.kind = Core::InputEvent::Kind::flagsChanged;
  } else if (type == platform::kTapDisabledByTimeout || type == platform::kTapDisabledByUserInput) {
    input.kind = Core::InputEvent::Kind::tapDisabled;
  } else {
    return std::nullopt;
  }
  input.id = id;
  input.keyCode = event.keyCode;
  // Nanoseconds become seconds: 1500000000 gives 1.5. The cast comes before the division so that
  // the fraction is kept.
  input.timestamp = static_cast<double>(event.timestampNs) / 1e9;
  input.pressedModifiers = pressedModifiers(event.flags);
  input.carbonModifiersCode = carbonModifiers(event.flags);
  // Only in a flags change does the key code name a modifier key. For other types -1 is passed,
  // which matches no key code in the table.
  input.modifierKeys = modifierKeys(event.flags, type == platform::kTapFlagsChanged ? event.keyCode : -1);
  input.isSelfGenerated = SelfGeneratedEventMarker::isMarked(event);
  input.isAutoRepeat = event.isAutoRepeat;
  // An event that the tap did not hold has already reached the application, so the core must not
  // treat it as still waiting.
  input.wasDelivered = !event.isHeld;
  return input;
}

quint32 TapEventTranslation::carbonModifiers(std::uint64_t flags) { return platform::carbonModifiers(flags); }

// The values of SingleTapModifier serve as indexes, so they must stay within 0 to 3. The
// conversion to bool turns a nonzero masked value into true, whichever bit it is.
std::array<bool, 4> TapEventTranslation::pressedModifiers(std::uint64_t flags) {
  std::array<bool, 4> pressed{};
  pressed[static_cast<size_t>(SingleTapModifier::command)] = flags & platform::kEventFlagCommand;
  pressed[static_cast<size_t>(SingleTapModifier::shift)] = flags & platform::kEventFlagShift;
  pressed[static_cast<size_t>(SingleTapModifier::option)] = flags & platform::kEventFlagOption;
  pressed[static_cast<size_t>(SingleTapModifier::control)] = flags & platform::kEventFlagControl;
  return pressed;
}

// With the Shift flag and only the right side bit, the result holds the bit for key 60. Without
// side bits, a changedKeyCode of 60 still gives 60, while -1 or another key falls back to 56.
quint32 TapEventTranslation::modifierKeys(std::uint64_t flags, int changedKeyCode) {
  struct Side {
    std::uint64_t modifierFlag, leftFlag, rightFlag;
    int leftKeyCode, rightKeyCode;
  };
  static constexpr Side sides[] = {
      {platform::kEventFlagCommand, platform::kEventFlagLeftCommand, platform::kEventFlagRightCommand, 55, 54},
      {platform::kEventFlagShift, platform::kEventFlagLeftShift, platform::kEventFlagRightShift, 56, 60},
      {platform::kEventFlagOption, platform::kEventFlagLeftOption, platform::kEventFlagRightOption, 58, 61},
      {platform::kEventFlagControl, platform::kEventFlagLeftControl, platform::kEventFlagRightControl, 59, 62},
  };
  quint32 keys = 0;
  for (const Side& side : sides) {
    // Side bits count only while the general flag of the same modifier is set.
    if (!(flags & side.modifierFlag)) continue;
    const bool left = flags & side.leftFlag;
    const bool right = flags & side.rightFlag;
    if (left) keys |= modifierKeyBit(side.leftKeyCode);
    if (right) keys |= modifierKeyBit(side.rightKeyCode);
    // A source without the side bits: the changed key, else the left one.
    if (!left && !right) keys |= modifierKeyBit(changedKeyCode == side.rightKeyCode ? side.rightKeyCode : side.leftKeyCode);
  }
  // The function key has no left and right variants here, so it stays out of the table and has a
  // bit of its own.
  if (flags & platform::kEventFlagFunction) keys |= kFunctionKey;
  return keys;
}

// Accepts the same types as inputEvent, but keeps mouse presses and releases as separate kinds.
std::optional<InputActivityRecorder::EventKind> TapEventTranslation::recorderEventKind(std::uint32_t type) {
  using K = InputActivityRecorder::EventKind;
  if (isMouseDown(type)) return K::mouseDown;
  if (isMouseUp(type)) return K::mouseUp;
  if (type == platform::kTapKeyDown) return K::keyDown;
  if (type == platform::kTapKeyUp) return K::keyUp;
  if (type == platform::kTapFlagsChanged) return K::flagsChanged;
  if (type == platform::kTapDisabledByTimeout || type == platform::kTapDisabledByUserInput) return K::tapDisabled;
  return std::nullopt;
}
