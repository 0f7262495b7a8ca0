#pragma once
// Posting keyboard events into the session as if typed. Every posted event is
// marked as the app's own so that the event tap lets it pass (on X11 the mark
// is the dedicated posting device).
#include <cstdint>

namespace platform {

// Event flag bits (the values stored by the configuration's keystrokes).
// The first group is side-independent; the second says which physical key
// of a pair is down, so a release of one side while the other is held can be
// told from a press. Tap events carry both groups.
enum EventFlag : std::uint64_t {
  kEventFlagShift = 0x20000,
  kEventFlagControl = 0x40000,
  kEventFlagOption = 0x80000,
  kEventFlagCommand = 0x100000,
  kEventFlagFunction = 0x800000,

  kEventFlagLeftControl = 0x1,
  kEventFlagLeftShift = 0x2,
  kEventFlagRightShift = 0x4,
  kEventFlagLeftCommand = 0x8,
  kEventFlagRightCommand = 0x10,
  kEventFlagLeftOption = 0x20,
  kEventFlagRightOption = 0x40,
  kEventFlagRightControl = 0x2000,
};
inline constexpr std::uint64_t kEventFlagSideIndependentMask =
    kEventFlagShift | kEventFlagControl | kEventFlagOption | kEventFlagCommand | kEventFlagFunction;

// Carbon modifier masks, as configurations store them.
enum CarbonModifier : std::uint32_t {
  kCarbonCommand = 0x100,
  kCarbonShift = 0x200,
  kCarbonOption = 0x800,
  kCarbonControl = 0x1000,
};

// The Carbon mask of the modifiers held according to event flags (lock and
// function keys give nothing).
constexpr std::uint32_t carbonModifiers(std::uint64_t flags) {
  std::uint32_t mask = 0;
  if (flags & kEventFlagCommand) mask |= kCarbonCommand;
  if (flags & kEventFlagShift) mask |= kCarbonShift;
  if (flags & kEventFlagOption) mask |= kCarbonOption;
  if (flags & kEventFlagControl) mask |= kCarbonControl;
  return mask;
}

class KeyEventPoster {
 public:
  virtual ~KeyEventPoster() = default;
  // Posts one marked key event for a macOS virtual key code with the given
  // event flags. False when the event could not be created or posted.
  virtual bool postKeyEvent(int macKeyCode, bool keyDown, std::uint64_t flags) = 0;
};

}  // namespace platform
