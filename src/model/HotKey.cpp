/*
 * Converts hot keys and lone modifiers to and from JSON, and gives hot keys an identity text and a
 * hash. keyCodeText(), toJSON() and qHash() branch on comboInfo(): the variant holds one of two
 * kinds, so a null result there means singleModifierInfo() is set. A modifier's position in the
 * enumeration indexes both the name list and the key code table.
 */
#include "model/HotKey.h"

#include <QHashFunctions>

#include "common/ConfigurationRules.h"
#include "model/ModelCoding.h"

namespace {

// Must stay in the order of the SingleTapModifier cases: rawValue() indexes it by enum value and
// decoding casts the index back, so "option" at index 2 becomes SingleTapModifier::option.
const QStringList kModifierNames = common::configurationRules::names(common::configurationRules::kSingleTapModifiers);

}  // namespace

template <>
const std::vector<SingleTapModifier>& allCases<SingleTapModifier>() {
  static const std::vector<SingleTapModifier> cases = {SingleTapModifier::command, SingleTapModifier::shift,
                                                       SingleTapModifier::option, SingleTapModifier::control};
  return cases;
}

QString rawValue(SingleTapModifier modifier) { return kModifierNames.at(static_cast<int>(modifier)); }

quint32 keyCode(SingleTapModifier modifier) {
  // Same order as the enumeration, so control, value 3, gives 59.
  static constexpr quint32 codes[] = {55, 56, 58, 59};
  return codes[static_cast<int>(modifier)];
}

QJsonObject singleTapModifierToJSON(SingleTapModifier modifier) {
  return QJsonObject{{rawValue(modifier), QJsonObject{}}};
}

SingleTapModifier singleTapModifierFromJSON(const common::JSONDecoder& decoder) {
  const QString name = modelcoding::singleCaseMember(decoder, kModifierNames);
  // The case's value is an empty object; read it so a wrong type is reported.
  decoder.member(name).requireObject();
  return static_cast<SingleTapModifier>(kModifierNames.indexOf(name));
}

QString HotKey::keyCodeText() const {
  if (const auto* combo = comboInfo()) {
    return QStringLiteral("%1(%2)").arg(combo->keyCode).arg(combo->modifiersCode);
  }
  return QStringLiteral("(%1)").arg(keyCode(singleModifierInfo()->singleTapModifier));
}

QJsonObject HotKey::toJSON() const {
  if (const auto* combo = comboInfo()) {
    // QJsonValue has no constructor for unsigned numbers; qint64 holds each quint32 exactly, where
    // int would turn values above 2147483647 negative.
    const QJsonObject info{{QStringLiteral("keyCode"), static_cast<qint64>(combo->keyCode)},
                           {QStringLiteral("modifiersCode"), static_cast<qint64>(combo->modifiersCode)}};
    return QJsonObject{{QStringLiteral("combo"), QJsonObject{{QStringLiteral("info"), info}}}};
  }
  const QJsonObject info{
      {QStringLiteral("singleTapModifier"), singleTapModifierToJSON(singleModifierInfo()->singleTapModifier)}};
  return QJsonObject{{QStringLiteral("singleModifier"), QJsonObject{{QStringLiteral("info"), info}}}};
}

HotKey HotKey::fromJSON(const common::JSONDecoder& decoder) {
  const QString name =
      modelcoding::singleCaseMember(decoder, {QStringLiteral("combo"), QStringLiteral("singleModifier")});
  // Both kinds nest their fields under "info", so {"combo": {"info": {"keyCode": 49,
  // "modifiersCode": 256}}} gives combo(49, 256).
  const common::JSONDecoder info = decoder.member(name).member(QStringLiteral("info"));
  if (name == QLatin1String("combo")) {
    const quint32 code = modelcoding::decodeUInt32(info.member(QStringLiteral("keyCode")));
    const quint32 modifiers = modelcoding::decodeUInt32(info.member(QStringLiteral("modifiersCode")));
    return HotKey::combo(code, modifiers);
  }
  return HotKey::singleModifier(singleTapModifierFromJSON(info.member(QStringLiteral("singleTapModifier"))));
}

// The leading 0 or 1 mixes the kind into the hash along with the fields.
size_t qHash(const HotKey& hotKey, size_t seed) {
  if (const auto* combo = hotKey.comboInfo()) return qHashMulti(seed, 0, combo->keyCode, combo->modifiersCode);
  return qHashMulti(seed, 1, static_cast<int>(hotKey.singleModifierInfo()->singleTapModifier));
}
