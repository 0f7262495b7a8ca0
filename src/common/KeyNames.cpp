/*
 * Looks up display names for modifier masks and key codes in fixed tables. One array of flag and
 * name pairs serves both modifierName and modifiersText, so its order decides how combinations
 * read. Key names live in two maps, each built on first use and then kept; fixedKeyName searches
 * one after the other. shortcutText joins the modifier text to a key name that the caller
 * supplies.
 */
#include "common/KeyNames.h"

#include <QStringList>
#include <utility>

namespace common {

namespace {

// The desktop's order of modifiers.
constexpr std::pair<quint32, const char*> kModifierNames[] = {
    {kCtrlModifierFlag, "Ctrl"}, {kAltModifierFlag, "Alt"}, {kShiftModifierFlag, "Shift"}, {kSuperModifierFlag, "Super"}};

// Inserting replaces, so a code listed twice would silently keep the later name.
QMap<int, QString> makeTable(std::initializer_list<std::pair<int, const char*>> entries) {
  QMap<int, QString> names;
  for (const auto& [code, name] : entries) names.insert(code, QString::fromUtf8(name));
  return names;
}

}  // namespace

QString modifierName(quint32 modifierFlag) {
  for (const auto& [flag, name] : kModifierNames) {
    // Compares the whole value, not single bits: 0x300 holds two flags and gives an empty string.
    if (flag == modifierFlag) return QString::fromLatin1(name);
  }
  return {};
}

QString modifiersText(quint32 modifierFlags) {
  QStringList names;
  for (const auto& [flag, name] : kModifierNames) {
    // The table sets the order, not the bits: 0xA00 gives "Alt+Shift", though Shift has the lower
    // bit.
    if (modifierFlags & flag) names << QString::fromLatin1(name);
  }
  return names.join(QLatin1Char('+'));
}

QString shortcutText(quint32 modifierFlags, const QString& keyName) {
  const QString modifiers = modifiersText(modifierFlags);
  // Without modifiers the plus sign is left out too: 0 with "K" gives "K", and 0x300 gives
  // "Ctrl+Shift+K".
  return modifiers.isEmpty() ? keyName : modifiers + QLatin1Char('+') + keyName;
}

const QMap<int, QString>& defaultTriggerKeyNames() {
  // Codes do not follow the order of the characters (22 is "6", 23 is "5"), so each needs its own
  // entry.
  static const QMap<int, QString> names = makeTable({
      {0, "A"}, {1, "S"}, {2, "D"}, {3, "F"}, {4, "H"}, {5, "G"}, {6, "Z"}, {7, "X"}, {8, "C"},
      {9, "V"}, {11, "B"}, {12, "Q"}, {13, "W"}, {14, "E"}, {15, "R"}, {16, "Y"}, {17, "T"},
      {31, "O"}, {32, "U"}, {34, "I"}, {35, "P"}, {37, "L"}, {38, "J"}, {40, "K"}, {45, "N"},
      {46, "M"},
      {18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {22, "6"}, {23, "5"}, {25, "9"}, {26, "7"},
      {28, "8"}, {29, "0"},
      {24, "="}, {27, "-"}, {30, "]"}, {33, "["}, {39, "'"}, {41, ";"}, {42, "\\"}, {43, ","},
      {44, "/"}, {47, "."}, {50, "`"},
      {36, "Enter"}, {48, "Tab"}, {51, "Backspace"}, {53, "Escape"},
      {65, "Keypad ."}, {69, "Keypad +"}, {71, "Num Lock"}, {75, "Keypad /"},
      {76, "Keypad Enter"}, {78, "Keypad -"}, {81, "Keypad ="}, {82, "Keypad 0"},
      {83, "Keypad 1"}, {84, "Keypad 2"}, {85, "Keypad 3"}, {86, "Keypad 4"}, {87, "Keypad 5"},
      {88, "Keypad 6"}, {89, "Keypad 7"}, {91, "Keypad 8"}, {92, "Keypad 9"},
      {122, "F1"}, {120, "F2"}, {99, "F3"}, {118, "F4"}, {96, "F5"}, {97, "F6"}, {98, "F7"},
      {100, "F8"}, {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"}, {105, "F13"},
      {107, "F14"}, {113, "F15"}, {106, "F16"}, {64, "F17"}, {79, "F18"}, {80, "F19"}, {90, "F20"},
      {72, "Volume Up"}, {73, "Volume Down"}, {74, "Mute"}, {114, "Insert"}, {115, "Home"},
      {116, "Page Up"}, {121, "Page Down"}, {117, "Delete"}, {119, "End"},
      {123, "Left"}, {124, "Right"}, {125, "Down"}, {126, "Up"},
  });
  return names;
}

const QMap<int, QString>& otherKeyNames() {
  static const QMap<int, QString> names = makeTable({
      {49, "Space"},
      {10, "<"},  // the ISO key beside the left Shift, as a US layout types it
      {55, "Ctrl"}, {54, "Right Ctrl"}, {58, "Alt"}, {61, "Right Alt"}, {56, "Shift"},
      {60, "Right Shift"}, {59, "Super"}, {62, "Right Super"}, {57, "Caps Lock"},
      {67, "Keypad *"}, {110, "Menu"},
  });
  return names;
}

// Space, code 49, is absent from the first table and found in the second; code 63 is in neither
// and gives nullopt. No code stands in both tables, so the search order does not change a result.
std::optional<QString> fixedKeyName(int keyCode) {
  const auto& trigger = defaultTriggerKeyNames();
  if (auto it = trigger.constFind(keyCode); it != trigger.constEnd()) return it.value();
  const auto& other = otherKeyNames();
  if (auto it = other.constFind(keyCode); it != other.constEnd()) return it.value();
  return std::nullopt;
}

}  // namespace common
