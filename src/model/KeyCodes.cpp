#include "model/KeyCodes.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <memory>
#include <mutex>
#include <tuple>

#include "common/KeyNames.h"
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
constexpr int kIsoKeyCode = KeyCodes::iso;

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

// Whether the text shows something on a key cap: not only spaces, control
// or format characters.
bool hasVisibleCharacter(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) {
    return !c.isSpace() && c.category() != QChar::Other_Control && c.category() != QChar::Other_Format;
  });
}

struct Tables {
  QMap<int, QString> stringsByKeyCode;
  // Keys that are no trigger keys but still have a name (modifiers, Caps Lock...).
  QMap<int, QString> otherNames;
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
  QMap<int, QString> names = common::defaultTriggerKeyNames();
  QMap<int, QString> otherNames = common::otherKeyNames();

  // Without a layout or layout data the default names apply.
  const auto layout = keyNameLayout();
  if (layout && layout->hasLayoutData()) {
    // All names from one reading of the layout, the ISO key's last.
    std::vector<int> codes(kStandardLayoutOrder.begin(), kStandardLayoutOrder.begin() + kLayoutDependentCount);
    codes.push_back(kIsoKeyCode);
    const std::vector<platform::KeyTranslation> translations = layout->translateAll(codes);
    for (int i = 0; i < kLayoutDependentCount && static_cast<size_t>(i) < translations.size(); ++i) {
      const int code = codes[static_cast<size_t>(i)];
      const platform::KeyTranslation& translation = translations[static_cast<size_t>(i)];
      if (translation.status != 0) {
        failures.push_back({QStringLiteral("failed to get the name of %1, osStatus: %2")
                                .arg(code)
                                .arg(translation.status),
                            __LINE__});
        continue;
      }
      // A key that types nothing visible in this layout keeps its default
      // name: a key cap is never blank.
      if (!hasVisibleCharacter(translation.text)) continue;
      QString name = translation.text;
      if (isSingleLetter(name)) name = name.toUpper();
      names.insert(code, name);
    }
    // The ISO key beside the left Shift types what the layout puts there.
    if (translations.size() == codes.size()) {
      const platform::KeyTranslation& iso = translations.back();
      if (iso.status == 0 && hasVisibleCharacter(iso.text) && !iso.text.at(0).isSpace()) {
        otherNames.insert(kIsoKeyCode, isSingleLetter(iso.text) ? iso.text.toUpper() : iso.text);
      }
    }
  }
  tables->stringsByKeyCode = names;
  tables->otherNames = otherNames;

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

QMap<int, QString> stringsInDefaultLayoutByKeyCode() { return common::defaultTriggerKeyNames(); }

QMap<int, QString> stringsByKeyCode() { return tables()->stringsByKeyCode; }

QSet<int> hintSearchTriggerReservedKeyCodes() { return QSet<int>{KeyCodes::deleteKey, KeyCodes::leftArrow, KeyCodes::rightArrow, KeyCodes::downArrow, KeyCodes::upArrow}; }

std::vector<int> availableMainKeyCodes() { return tables()->availableMainKeyCodes; }

std::vector<int> availableHintSearchTriggerKeyCodes() { return tables()->availableHintSearchTriggerKeyCodes; }

namespace {

std::optional<QString> anyKeyName(int keyCode) {
  const auto t = tables();
  if (auto it = t->stringsByKeyCode.constFind(keyCode); it != t->stringsByKeyCode.constEnd()) return it.value();
  if (auto it = t->otherNames.constFind(keyCode); it != t->otherNames.constEnd()) return it.value();
  return std::nullopt;
}

}  // namespace

QString displayString(int keyCode) {
  if (auto name = anyKeyName(keyCode)) return *name;
  return QStringLiteral("Unknow(%1)").arg(keyCode);
}

QString keyNameOrUnknown(int keyCode) {
  if (auto name = anyKeyName(keyCode)) return *name;
  return QStringLiteral("Unknown");
}

std::optional<QString> keyCodeString(int keyCode) {
  const auto t = tables();
  auto it = t->stringsByKeyCode.constFind(keyCode);
  if (it == t->stringsByKeyCode.constEnd()) return std::nullopt;
  return it.value();
}

QString modifiersDisplayString(quint32 modifiersCode) { return common::modifiersText(modifiersCode); }

QString comboDisplayString(quint32 modifiersCode, int keyCode) {
  return common::shortcutText(modifiersCode, displayString(keyCode));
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
