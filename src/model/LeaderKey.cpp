/*
 * Gives a leader key its identity text, its display name, its JSON form and its hash. Nearly every
 * function first asks holdInfo() and treats a null result as a tap leader, relying on the variant
 * having just these two alternatives. A third kind would need a branch in each of them. Reading
 * JSON also accepts older member names, while writing uses the current ones.
 */
#include "model/LeaderKey.h"

#include <QCoreApplication>
#include <QHashFunctions>

#include "common/KeyNames.h"
#include "model/KeyCodes.h"
#include "model/ModelTranslation.h"

template <>
const std::vector<LeaderKey::Kind>& allCases<LeaderKey::Kind>() {
  // Hold comes first, the same order in which leader keys sort.
  static const std::vector<LeaderKey::Kind> cases = {LeaderKey::Kind::hold, LeaderKey::Kind::tap};
  return cases;
}

namespace {

quint32 modifierFlag(SingleTapModifier modifier) {
  switch (modifier) {
    case SingleTapModifier::command: return kCarbonCommandMask;
    case SingleTapModifier::shift: return kCarbonShiftMask;
    case SingleTapModifier::option: return kCarbonOptionMask;
    case SingleTapModifier::control: return kCarbonControlMask;
  }
  // Reached only by a value outside the four enumerators; 0 means no modifier.
  return 0;
}

}  // namespace

QString LeaderKey::outlineSectionToken() const {
  if (const auto* hold = holdInfo()) {
    // The tap flag is part of this token, so hold leaders on key 49 give "hold:49:1" or
    // "hold:49:0" and stay distinct. Key group identities leave the flag out.
    return QStringLiteral("hold:%1:%2").arg(hold->keyCode).arg(hold->keepsTapFunction ? 1 : 0);
  }
  return QStringLiteral("tap:") + tapInfo()->hotKey.keyCodeText();
}

QString LeaderKey::keyDisplayName() const {
  if (const auto* hold = holdInfo()) return displayString(hold->keyCode);
  const HotKey& hotKey = tapInfo()->hotKey;
  if (const auto* combo = hotKey.comboInfo()) {
    // Key codes beyond int range have no name; they fall back to "Unknow(...)".
    const int code = combo->keyCode > static_cast<quint32>(INT32_MAX) ? -1 : static_cast<int>(combo->keyCode);
    // The message prints the original unsigned code, not the -1 used as a marker: 3000000000 gives
    // "Unknow(3000000000)".
    const QString keyName =
        code < 0 ? QStringLiteral("Unknow(%1)").arg(combo->keyCode) : displayString(code);
    return common::shortcutText(combo->modifiersCode, keyName);
  }
  // The pointer is used unchecked, so this relies on a hot key without combo info holding a single
  // modifier.
  return common::modifierName(modifierFlag(hotKey.singleModifierInfo()->singleTapModifier));
}

QString LeaderKey::keyShortName() const { return keyDisplayName(); }

QString LeaderKey::title(Kind kind) {
  return kind == Kind::hold ? ModelTranslation::tr("Hold as a leader key")
                            : ModelTranslation::tr("Tap as a leader key");
}

QJsonObject LeaderKey::holdInfoToJSON(const HoldInfo& info) {
  return QJsonObject{{QStringLiteral("keepsTapFunction"), info.keepsTapFunction},
                     {QStringLiteral("keyCode"), info.keyCode}};
}

LeaderKey::HoldInfo LeaderKey::holdInfoFromJSON(const common::JSONDecoder& decoder) {
  HoldInfo info;
  // The current spelling wins; the older one is read only when this member is absent.
  if (auto keeps = decoder.optionalMember(QStringLiteral("keepsTapFunction"))) {
    info.keepsTapFunction = keeps->decodeBool();
  } else {
    // Older files spelled the flag "keepPressFunction"; it is then required.
    info.keepsTapFunction = decoder.member(QStringLiteral("keepPressFunction")).decodeBool();
  }
  info.keyCode = decoder.member(QStringLiteral("keyCode")).decodeInt();
  return info;
}

QJsonObject LeaderKey::toJSON() const {
  if (const auto* hold = holdInfo()) {
    return QJsonObject{{QStringLiteral("hold"), QJsonObject{{QStringLiteral("info"), holdInfoToJSON(*hold)}}}};
  }
  // The hot key sits in an object of its own under "info", one level deeper than the fields of a
  // hold leader. fromJSON() walks the same levels.
  const QJsonObject info{{QStringLiteral("hotKey"), tapInfo()->hotKey.toJSON()}};
  return QJsonObject{{QStringLiteral("tap"), QJsonObject{{QStringLiteral("info"), info}}}};
}

LeaderKey LeaderKey::fromJSON(const common::JSONDecoder& decoder) {
  decoder.requireObject();  // a leader key must be an object
  // Tested first, so an object holding both "hold" and "tap" is read as a hold leader. Likewise
  // "tap" is tried before "press".
  if (decoder.contains(QStringLiteral("hold"))) {
    return LeaderKey(holdInfoFromJSON(decoder.member(QStringLiteral("hold")).member(QStringLiteral("info"))));
  }
  // "press" is the older name of "tap".
  for (const QString& name : {QStringLiteral("tap"), QStringLiteral("press")}) {
    if (decoder.contains(name)) {
      const common::JSONDecoder info = decoder.member(name).member(QStringLiteral("info"));
      return LeaderKey::tap(HotKey::fromJSON(info.member(QStringLiteral("hotKey"))));
    }
  }
  // No return follows, so fail() must not come back to this function.
  decoder.fail(QStringLiteral("Expected hold, tap, or legacy press leader key."));
}

size_t qHash(const LeaderKey& leaderKey, size_t seed) {
  // The leading 0 or 1 separates the two kinds. The tap flag is hashed because operator== compares
  // it too.
  if (const auto* hold = leaderKey.holdInfo()) return qHashMulti(seed, 0, hold->keepsTapFunction, hold->keyCode);
  return qHashMulti(seed, 1, qHash(leaderKey.tapInfo()->hotKey));
}
