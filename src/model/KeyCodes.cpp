#include "model/KeyCodes.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <memory>
#include <mutex>
#include <tuple>

#include "model/Assertion.h"
#include "platform/KeyboardLayout.h"

namespace {

const std::vector<int> kStandardLayoutOrder = {
    // A to Z in the default names
    0, 11, 8, 2, 14, 3, 5, 4, 34, 38, 40, 37, 46, 45, 31, 35, 12, 15, 1, 17, 32, 9, 13, 7, 16, 6,
    // digits 0 to 9
    29, 18, 19, 20, 21, 23, 22, 26, 28, 25,
    // punctuation
    50, 24, 27, 30, 33, 39, 41, 42, 43, 44, 47,
    // keypad
    65, 69, 71, 75, 76, 78, 81, 82, 83, 84, 85, 86, 87, 88, 89, 91, 92,
    // Return, Tab, Delete
    36, 48, 51,
    // F1 to F20
    122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90,
    // volume up, volume down, mute
    72, 73, 74,
    // Help, Home, Page Up, Page Down, Forward Delete, End
    114, 115, 116, 121, 117, 119,
    // arrows: left, right, down, up
    123, 124, 125, 126};

constexpr int kLayoutDependentCount = 47;

QMap<int, QString> makeDefaultNames() {
  static const std::pair<int, const char*> entries[] = {
      {0, "A"}, {1, "S"}, {2, "D"}, {3, "F"}, {4, "H"}, {5, "G"}, {6, "Z"}, {7, "X"}, {8, "C"},
      {9, "V"}, {11, "B"}, {12, "Q"}, {13, "W"}, {14, "E"}, {15, "R"}, {16, "Y"}, {17, "T"},
      {31, "O"}, {32, "U"}, {34, "I"}, {35, "P"}, {37, "L"}, {38, "J"}, {40, "K"}, {45, "N"},
      {46, "M"},
      {18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {22, "6"}, {23, "5"}, {25, "9"}, {26, "7"},
      {28, "8"}, {29, "0"},
      {24, "="}, {27, "-"}, {30, "]"}, {33, "["}, {39, "'"}, {41, ";"}, {42, "\\"}, {43, ","},
      {44, "/"}, {47, "."}, {50, "`"},
      {36, "Return (Enter)"}, {48, "Tab"}, {51, "Delete"}, {53, "Escape"},
      {65, "Keypad ."}, {69, "Keypad +"}, {71, "Keypad Clear"}, {75, "Keypad /"},
      {76, "Keypad Enter"}, {78, "Keypad -"}, {81, "Keypad ="}, {82, "Keypad 0"},
      {83, "Keypad 1"}, {84, "Keypad 2"}, {85, "Keypad 3"}, {86, "Keypad 4"}, {87, "Keypad 5"},
      {88, "Keypad 6"}, {89, "Keypad 7"}, {91, "Keypad 8"}, {92, "Keypad 9"},
      {122, "F1"}, {120, "F2"}, {99, "F3"}, {118, "F4"}, {96, "F5"}, {97, "F6"}, {98, "F7"},
      {100, "F8"}, {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"}, {105, "F13"},
      {107, "F14"}, {113, "F15"}, {106, "F16"}, {64, "F17"}, {79, "F18"}, {80, "F19"}, {90, "F20"},
      {72, "Volume Up"}, {73, "Volume Down"}, {74, "Mute"}, {114, "Help"}, {115, "Home"},
      {116, "Page Up"}, {121, "Page Down"}, {117, "Forward Delete"}, {119, "End"},
      {123, "Left Arrow"}, {124, "Right Arrow"}, {125, "Down Arrow"}, {126, "Up Arrow"},
  };
  QMap<int, QString> names;
  for (const auto& [code, name] : entries) names.insert(code, QString::fromUtf8(name));
  return names;
}

// Exactly one user-perceived character whose first scalar is a letter (letters
// and marks, as the platform's letter set counts them).
bool isSingleLetter(const QString& text) {
  if (text.isEmpty()) return false;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  if (finder.toNextBoundary() != text.size()) return false;
  const auto scalars = text.toUcs4();
  if (scalars.isEmpty()) return false;
  switch (QChar::category(scalars.first())) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
      return true;
    default:
      return false;
  }
}

struct Tables {
  QMap<int, QString> stringsByKeyCode;
  std::vector<int> availableMainKeyCodes;
  std::vector<int> availableHintSearchTriggerKeyCodes;
};

struct Failure {
  QString message;
  int line;
};

std::mutex& layoutMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<platform::KeyboardLayout>& layoutSlot() {
  static std::shared_ptr<platform::KeyboardLayout> slot;
  return slot;
}

std::shared_ptr<platform::KeyboardLayout> keyNameLayout() {
  std::lock_guard lock(layoutMutex());
  return layoutSlot();
}

std::shared_ptr<const Tables> buildTables(std::vector<Failure>& failures) {
  auto tables = std::make_shared<Tables>();
  QMap<int, QString> names = makeDefaultNames();

  // Without a layout or layout data the default names apply.
  const auto layout = keyNameLayout();
  if (layout && layout->hasLayoutData()) {
    for (int i = 0; i < kLayoutDependentCount; ++i) {
      const int code = kStandardLayoutOrder[static_cast<size_t>(i)];
      const platform::KeyTranslation translation = layout->translate(code);
      if (translation.status != 0) {
        failures.push_back({QStringLiteral("failed to get the name of %1, osStatus: %2")
                                .arg(code)
                                .arg(translation.status),
                            __LINE__});
        continue;
      }
      QString name = translation.text;
      if (isSingleLetter(name)) name = name.toUpper();
      names.insert(code, name);
    }
  }
  tables->stringsByKeyCode = names;

  // Keys named by a letter first, alphabetically; the others in reference
  // order. Every code of the reference list has a name, so the sort key is
  // total; ties keep the reference order.
  std::vector<std::tuple<int, QString, size_t, int>> keyed;
  keyed.reserve(kStandardLayoutOrder.size());
  for (size_t i = 0; i < kStandardLayoutOrder.size(); ++i) {
    const int code = kStandardLayoutOrder[i];
    const QString name = names.value(code);
    const bool letter = isSingleLetter(name);
    keyed.emplace_back(letter ? 0 : 1, letter ? name : QString(), i, code);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
    if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
    return std::get<2>(a) < std::get<2>(b);
  });
  const QSet<int> reserved = hintSearchTriggerReservedKeyCodes();
  for (const auto& entry : keyed) {
    const int code = std::get<3>(entry);
    tables->availableMainKeyCodes.push_back(code);
    if (!reserved.contains(code)) tables->availableHintSearchTriggerKeyCodes.push_back(code);
  }
  return tables;
}

std::mutex& tablesMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<const Tables>& tablesSlot() {
  static std::shared_ptr<const Tables> slot;
  return slot;
}

std::shared_ptr<const Tables> tables() {
  std::vector<Failure> failures;
  std::shared_ptr<const Tables> result;
  {
    std::lock_guard lock(tablesMutex());
    if (!tablesSlot()) tablesSlot() = buildTables(failures);
    result = tablesSlot();
  }
  // Reported outside the lock: a reporter may itself ask for key names.
  for (const auto& failure : failures) reportSoftAssertion(failure.message, QStringLiteral("KeyCodes"), failure.line);
  return result;
}

}  // namespace

std::vector<int> availableMainKeyCodesForStandardLayout() { return kStandardLayoutOrder; }

std::vector<int> layoutDependentKeyCodes() {
  return std::vector<int>(kStandardLayoutOrder.begin(), kStandardLayoutOrder.begin() + kLayoutDependentCount);
}

QMap<int, QString> stringsInDefaultLayoutByKeyCode() {
  static const QMap<int, QString> names = makeDefaultNames();
  return names;
}

QMap<int, QString> stringsByKeyCode() { return tables()->stringsByKeyCode; }

QSet<int> hintSearchTriggerReservedKeyCodes() { return QSet<int>{51, 123, 124, 125, 126}; }

std::vector<int> availableMainKeyCodes() { return tables()->availableMainKeyCodes; }

std::vector<int> availableHintSearchTriggerKeyCodes() { return tables()->availableHintSearchTriggerKeyCodes; }

QString displayString(int keyCode) {
  if (auto name = keyCodeString(keyCode)) return *name;
  if (keyCode == 49) return QStringLiteral("Space");
  return QStringLiteral("Unknow(%1)").arg(keyCode);
}

QString keyNameOrUnknown(int keyCode) {
  if (auto name = keyCodeString(keyCode)) return *name;
  if (keyCode == 49) return QStringLiteral("Space");
  return QStringLiteral("Unknown");
}

std::optional<QString> keyCodeString(int keyCode) {
  const auto t = tables();
  auto it = t->stringsByKeyCode.constFind(keyCode);
  if (it == t->stringsByKeyCode.constEnd()) return std::nullopt;
  return it.value();
}

QString displaySymbolsString(quint32 modifiersCode) {
  QString text;
  if (modifiersCode & kCarbonControlMask) text += QChar(0x2303);
  if (modifiersCode & kCarbonOptionMask) text += QChar(0x2325);
  if (modifiersCode & kCarbonShiftMask) text += QChar(0x21E7);
  if (modifiersCode & kCarbonCommandMask) text += QChar(0x2318);
  return text;
}

void setKeyNameLayout(std::shared_ptr<platform::KeyboardLayout> layout) {
  {
    std::lock_guard lock(layoutMutex());
    layoutSlot() = std::move(layout);
  }
  resetKeyNameTablesForTesting();
}

void resetKeyNameTablesForTesting() {
  std::lock_guard lock(tablesMutex());
  tablesSlot().reset();
}
