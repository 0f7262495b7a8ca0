/*
 * Converts Qt's view of keys and modifiers into the app's key codes and bit masks. eventFlags and
 * carbonModifiers pair the modifiers alike, so a change to one pairing belongs in both.
 */
#include "ui/QtKeyTranslation.h"

#include "model/KeyCodes.h"
#include "platform/KeyEventPoster.h"
#include "platform/NativeKeyCodes.h"

namespace ui {

std::optional<int> macKeyCode(const QKeyEvent& event) {
  const auto xKeycode = static_cast<int>(event.nativeScanCode());
  // An event without a native code reports 0 and ends here too.
  if (xKeycode <= 8) return std::nullopt;
  return platform::keyCodeForNativeKeyCode(xKeycode);
}

std::uint64_t eventFlags(Qt::KeyboardModifiers modifiers) {
  std::uint64_t flags = 0;
  // Ctrl+Shift gives Command | Shift; Qt bits beyond these four, such as the keypad's, are
  // dropped.
  if (modifiers & Qt::ControlModifier) flags |= platform::kEventFlagCommand;
  if (modifiers & Qt::ShiftModifier) flags |= platform::kEventFlagShift;
  if (modifiers & Qt::AltModifier) flags |= platform::kEventFlagOption;
  if (modifiers & Qt::MetaModifier) flags |= platform::kEventFlagControl;
  return flags;
}

quint32 carbonModifiers(Qt::KeyboardModifiers modifiers) {
  quint32 mask = 0;
  if (modifiers & Qt::ControlModifier) mask |= kCarbonCommandMask;
  if (modifiers & Qt::ShiftModifier) mask |= kCarbonShiftMask;
  if (modifiers & Qt::AltModifier) mask |= kCarbonOptionMask;
  if (modifiers & Qt::MetaModifier) mask |= kCarbonControlMask;
  return mask;
}

Qt::KeyboardModifiers modifierOfKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Control: return Qt::ControlModifier;
    case Qt::Key_Shift: return Qt::ShiftModifier;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return Qt::AltModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return Qt::MetaModifier;
    // LocalEventMonitor takes no modifier to mean an ordinary key and reports a key down or up.
    default: return Qt::NoModifier;
  }
}

}  // namespace ui
