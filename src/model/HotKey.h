#pragma once
// A hot key: a key pressed with Carbon modifiers, or one modifier tapped alone.
#include <QJsonObject>
#include <QString>
#include <QtGlobal>
#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "common/JSONDecoder.h"
#include "model/EnumCases.h"

enum class SingleTapModifier { command, shift, option, control };

template <>
const std::vector<SingleTapModifier>& allCases<SingleTapModifier>();
// The JSON member name: "command", "shift", "option", "control".
QString rawValue(SingleTapModifier modifier);
// Key code of the modifier's left-hand key: 55, 56, 58, 59.
quint32 keyCode(SingleTapModifier modifier);
// {"command": {}} etc.
QJsonObject singleTapModifierToJSON(SingleTapModifier modifier);
SingleTapModifier singleTapModifierFromJSON(const common::JSONDecoder& decoder);

struct HotKey {
  enum class Kind { combo, singleModifier };

  struct ComboInfo {
    quint32 keyCode = 0;
    quint32 modifiersCode = 0;  // Carbon mask
    bool operator==(const ComboInfo&) const = default;
    // Orders by modifier mask first, then key code.
    std::strong_ordering operator<=>(const ComboInfo& other) const {
      if (auto c = modifiersCode <=> other.modifiersCode; c != 0) return c;
      return keyCode <=> other.keyCode;
    }
  };

  struct SingleModifierInfo {
    using SingleTapModifier = ::SingleTapModifier;
    SingleTapModifier singleTapModifier = SingleTapModifier::command;
    bool operator==(const SingleModifierInfo&) const = default;
    std::strong_ordering operator<=>(const SingleModifierInfo&) const = default;
  };

  // Combos sort before single modifiers (variant ordering by index first).
  std::variant<ComboInfo, SingleModifierInfo> value;

  HotKey() : value(ComboInfo{0, 0}) {}
  HotKey(ComboInfo info) : value(info) {}
  HotKey(SingleModifierInfo info) : value(info) {}
  static HotKey combo(quint32 keyCode, quint32 modifiersCode) { return HotKey(ComboInfo{keyCode, modifiersCode}); }
  static HotKey singleModifier(SingleTapModifier modifier) { return HotKey(SingleModifierInfo{modifier}); }

  Kind kind() const { return value.index() == 0 ? Kind::combo : Kind::singleModifier; }
  bool isCombo() const { return value.index() == 0; }
  const ComboInfo* comboInfo() const { return std::get_if<ComboInfo>(&value); }
  const SingleModifierInfo* singleModifierInfo() const { return std::get_if<SingleModifierInfo>(&value); }

  // Identity text: "49(256)" for a combo, "(55)" for a single modifier.
  QString keyCodeText() const;

  // {"combo": {"info": {...}}} or {"singleModifier": {"info": {...}}}.
  QJsonObject toJSON() const;
  static HotKey fromJSON(const common::JSONDecoder& decoder);

  bool operator==(const HotKey&) const = default;
  std::strong_ordering operator<=>(const HotKey&) const = default;
};

size_t qHash(const HotKey& hotKey, size_t seed = 0);

template <>
struct std::hash<HotKey> {
  size_t operator()(const HotKey& hotKey) const { return qHash(hotKey); }
};
