#pragma once
// Events of the session's event tap as the engine core reads them: the
// core's input events, modifier states and masks, the activity log's event
// kinds, and the event types the engine listens to. Pure functions.
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <optional>

#include "engine/InputActivityRecorder.h"
#include "engine/KeyEventEngineCore.h"
#include "platform/EventTap.h"

// Marks the keyboard events the app posts, and recognises them in the tap.
namespace SelfGeneratedEventMarker {
qint64 processID();
void mark(platform::TapEvent& event);
bool isMarked(const platform::TapEvent& event);
}  // namespace SelfGeneratedEventMarker

struct TapEventTranslation {
  static bool isMouseDown(std::uint32_t type);
  static bool isMouseUp(std::uint32_t type);
  static bool isKeyType(std::uint32_t type);
  // The event types the engine's tap listens to (bit 1 << type).
  static std::uint64_t eventMask();
  // The core's view of one tapped event; none for a type it does not read.
  static std::optional<KeyEventEngineCore::InputEvent> inputEvent(qint64 id, std::uint32_t type,
                                                                  const platform::TapEvent& event);
  static quint32 carbonModifiers(std::uint64_t flags);
  static std::array<bool, 4> pressedModifiers(std::uint64_t flags);
  // The physical modifier keys held (ModifierKeyBit); changedKeyCode names the
  // key of a flags change, for sources that leave out the side bits.
  static quint32 modifierKeys(std::uint64_t flags, int changedKeyCode);
  static std::optional<InputActivityRecorder::EventKind> recorderEventKind(std::uint32_t type);
};
