#pragma once
// Qt key events as the configuration stores keys: macOS virtual key codes
// (through the physical-key table the X11 tap uses) and event flags or Carbon
// masks. Inside app windows Ctrl is Command, Super is Control, Alt is Option.
#include <QKeyEvent>
#include <QtGlobal>
#include <cstdint>
#include <optional>

namespace ui {

// The mac key code of the physical key, or nothing for a key outside the table
// (or an event without a native key code).
std::optional<int> macKeyCode(const QKeyEvent& event);
// The event-flag bits (Command, Shift, Option, Control) of Qt modifiers.
std::uint64_t eventFlags(Qt::KeyboardModifiers modifiers);
// The Carbon mask of Qt modifiers.
quint32 carbonModifiers(Qt::KeyboardModifiers modifiers);
// The Qt modifier a modifier key sets (Ctrl, Shift, Alt, Meta), or none.
Qt::KeyboardModifiers modifierOfKey(int qtKey);

}  // namespace ui
