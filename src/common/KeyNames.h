#pragma once
// The names a person reads for keys and modifiers, in one place: the app's
// views, the command-line tool and the MCP server all ask here.
//
// Configuration files keep the stored form: key codes are macOS virtual key
// codes and modifiers Carbon masks. What is shown uses the Linux desktop's
// words: the stored Command flag is Ctrl, Option is Alt, Control is Super, and
// a combination reads in the desktop's order, "Ctrl+Alt+Shift+Super+K".
// Keys that type a character are named by the keyboard layout (the model does
// that); the names here are the fixed ones, with a US layout as the fallback.
#include <QMap>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace common {

// Stored modifier flags (Carbon masks).
inline constexpr quint32 kCtrlModifierFlag = 0x100;    // stored as Command
inline constexpr quint32 kShiftModifierFlag = 0x200;   // stored as Shift
inline constexpr quint32 kAltModifierFlag = 0x800;     // stored as Option
inline constexpr quint32 kSuperModifierFlag = 0x1000;  // stored as Control

// "Ctrl", "Alt", "Shift" or "Super" for one stored flag; empty for anything else.
QString modifierName(quint32 modifierFlag);
// The modifiers of a stored mask in the desktop's order, joined with "+"
// ("Ctrl+Alt+Shift+Super"); other bits are ignored; empty for none.
QString modifiersText(quint32 modifierFlags);
// A combination as a person writes it: "Ctrl+Alt+Space"; the key name alone
// for a mask without modifiers.
QString shortcutText(quint32 modifierFlags, const QString& keyName);

// The fixed names of the keys that can be trigger keys, plus Escape (101
// entries): letters, digits and punctuation as a US layout types them, then
// "Enter", "Tab", "Backspace", "Delete", "Insert", "Page Up", "Left"...
const QMap<int, QString>& defaultTriggerKeyNames();
// The names of the other keys of a PC keyboard: Space, the modifier keys,
// Caps Lock, the ISO key beside the left Shift, Keypad *, Menu.
const QMap<int, QString>& otherKeyNames();
// A key's fixed name: from either table above, or nothing.
std::optional<QString> fixedKeyName(int keyCode);

}  // namespace common
