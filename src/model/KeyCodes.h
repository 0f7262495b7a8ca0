#pragma once
// Key codes (macOS virtual key codes, kept so configuration files stay
// portable) and the names shown for them. The name table follows the keyboard
// layout that is current when it is first used and stays fixed for the run;
// the fixed names and the modifier words come from common/KeyNames.h.
#include <QMap>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class KeyboardLayout;
}

// The keys the code names, in the stored key-code space. A key code is written
// as a number nowhere else.
namespace KeyCodes {
inline constexpr int a = 0, s = 1, d = 2, h = 4, g = 5, x = 7, c = 8, v = 9, w = 13, l = 37, j = 38, k = 40, n = 45;
inline constexpr int digit1 = 18;
inline constexpr int slash = 44;
// The ISO key beside the left Shift.
inline constexpr int iso = 10;
inline constexpr int returnKey = 36, tab = 48, space = 49, deleteKey = 51, escape = 53, keypadEnter = 76,
                     forwardDelete = 117;
inline constexpr int shift = 56, capsLock = 57, function = 63;
inline constexpr int leftArrow = 123, rightArrow = 124, downArrow = 125, upArrow = 126;
}  // namespace KeyCodes

// The reference order of the keys that can be trigger keys (100 codes).
std::vector<int> availableMainKeyCodesForStandardLayout();
// The first 47 of them: letters, digits and punctuation, named by the layout.
std::vector<int> layoutDependentKeyCodes();
// The fixed fallback names (101 entries).
QMap<int, QString> stringsInDefaultLayoutByKeyCode();
// The fallback names with the layout-dependent keys named by the current layout
// (a key that types nothing visible there keeps its fallback name).
QMap<int, QString> stringsByKeyCode();
// Keys the hint search uses itself: Delete and the arrows.
QSet<int> hintSearchTriggerReservedKeyCodes();
// The trigger keys: those named by letters first (alphabetically), then the rest
// in reference order.
std::vector<int> availableMainKeyCodes();
// availableMainKeyCodes() without the reserved codes.
std::vector<int> availableHintSearchTriggerKeyCodes();

// The name of a key: its table entry, else the name of a key that is no
// trigger key ("Space", "Ctrl", "Caps Lock"...), else "Unknow(<code>)" (a code
// no PC keyboard sends).
QString displayString(int keyCode);
// The name shown for a key in key caps and key paths: as displayString, but
// "Unknown" for a code without a name.
QString keyNameOrUnknown(int keyCode);
// The table entry of a key, or nothing (also for Space).
std::optional<QString> keyCodeString(int keyCode);
// The modifiers of a Carbon mask as the desktop writes them, "Ctrl+Alt+Shift+Super";
// empty for none.
QString modifiersDisplayString(quint32 modifiersCode);
// A combination: "Ctrl+Alt+K"; the key name alone without modifiers.
QString comboDisplayString(quint32 modifiersCode, int keyCode);

// Carbon modifier masks (Command is shown as Ctrl, Option as Alt, Control as Super).
inline constexpr quint32 kCarbonCommandMask = 0x100;
inline constexpr quint32 kCarbonShiftMask = 0x200;
inline constexpr quint32 kCarbonOptionMask = 0x800;
inline constexpr quint32 kCarbonControlMask = 0x1000;

// Key names are a process-wide table: they follow the layout the application
// installs here at start-up (tests install a simulated one). Without a layout
// the default names apply. Setting a layout forgets the computed tables.
void setKeyNameLayout(std::shared_ptr<platform::KeyboardLayout> layout);

// Tests only: forget the computed tables so the next use reads the layout again.
void resetKeyNameTablesForTesting();
