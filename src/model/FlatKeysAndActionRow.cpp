/*
 * Reads and writes key binding rows as JSON and builds their text form, equality and hash on that
 * same JSON. toJSON() feeds rawValue(), which operator== compares and qHash() hashes, so a member
 * added to toJSON() takes part in both at once. fromJSON() also accepts an older leader field and
 * turns it into a leader key. Sorting takes another path: operator< uses key names, which follow
 * the current keyboard layout, so the order can change with the layout.
 */
#include "model/FlatKeysAndActionRow.h"

#include <QJsonArray>

#include "common/ConfigurationRules.h"
#include "model/KeyCodes.h"

namespace {

// Reading and writing share these names, so renaming one leaves already stored rows with a member
// that is no longer found.
const QString kId = QStringLiteral("id");
const QString kEnabled = QStringLiteral("enabled");
const QString kApplicationScope = QStringLiteral("applicationScope");
const QString kKeys = QStringLiteral("keys");
const QString kAction = QStringLiteral("action");
const QString kHoldContinuation = QStringLiteral("holdContinuationIndexAfterAction");
const QString kLeaderKey = QStringLiteral("leaderKey");
const QString kSpaceOrCommand = QStringLiteral("spaceOrCommand");
const QString kSpace = QStringLiteral("space");
const QString kCommand = QStringLiteral("command");

[[noreturn]] void failOneKeyExpected(const common::JSONDecoder& decoder) {
  throw common::DecodingError(common::DecodingError::Kind::TypeMismatch, decoder.codingPath(),
                              QStringLiteral("Invalid number of keys found, expected one."));
}

}  // namespace

QString uuidText(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

QUuid decodeUuid(const common::JSONDecoder& decoder) {
  // Groups of 8, 4, 4, 4 and 12 hexadecimal digits joined by hyphens.
  const QString text = decoder.decodeString();
  // Checked first because QUuid::fromString() reports malformed text only by returning a null
  // UUID, which would pass for a real id here.
  const bool valid = common::configurationRules::isUuidText(text);
  if (!valid) {
    decoder.fail(QStringLiteral("Attempted to decode UUID from invalid UUID string."));
  }
  return QUuid::fromString(text);
}

QJsonObject spaceOrCommandToJSON(SpaceOrCommand value) {
  return QJsonObject{{value == SpaceOrCommand::space ? kSpace : kCommand, QJsonObject{}}};
}

SpaceOrCommand spaceOrCommandFromJSON(const common::JSONDecoder& decoder) {
  decoder.requireObject();
  const bool hasSpace = decoder.contains(kSpace);
  const bool hasCommand = decoder.contains(kCommand);
  // Equal flags mean both members or neither, so {} and {"space": {}, "command": {}} are both
  // refused.
  if (hasSpace == hasCommand) failOneKeyExpected(decoder);
  const QString member = hasSpace ? kSpace : kCommand;
  decoder.member(member).requireObject();  // the payload is an empty object
  return hasSpace ? SpaceOrCommand::space : SpaceOrCommand::command;
}

LeaderKey leaderKeyFor(SpaceOrCommand value) {
  if (value == SpaceOrCommand::command) return LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command));
  return LeaderKey::hold(KeyCodes::space, true);
}

QJsonObject FlatKeysAndActionRow::toJSON() const {
  QJsonArray keyArray;
  for (int key : keys) keyArray.append(key);
  QJsonObject object{
      {kId, uuidText(id)},
      {kEnabled, enabled},
      {kApplicationScope, applicationScope.toJSON()},
      {kKeys, keyArray},
      {kAction, action.toJSON()},
      {kLeaderKey, leaderKey.toJSON()},
  };
  // Tests for presence, not for the number, so an index of 0 is written too.
  if (holdContinuationIndexAfterAction) object.insert(kHoldContinuation, *holdContinuationIndexAfterAction);
  return object;
}

FlatKeysAndActionRow FlatKeysAndActionRow::fromJSON(const common::JSONDecoder& decoder) {
  decoder.requireObject();
  FlatKeysAndActionRow row;
  // Without an "id" the row keeps the random one from its initializer, so decoding the same text
  // twice gives two unequal rows.
  if (auto member = decoder.optionalMember(kId)) row.id = decodeUuid(*member);
  if (auto member = decoder.optionalMember(kEnabled)) row.enabled = member->decodeBool();
  if (auto member = decoder.optionalMember(kApplicationScope)) row.applicationScope = ApplicationScope::fromJSON(*member);
  const common::JSONDecoder keys = decoder.member(kKeys);
  const int count = keys.count();
  // Longer sequences are refused before anything walks them.
  if (count > common::configurationRules::kMaxSequenceLength) keys.fail(common::configurationRules::kSequenceTooLong);
  row.keys.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) row.keys.push_back(keys.element(i).decodeInt());
  row.action = Action::fromJSON(decoder.member(kAction));
  if (auto member = decoder.optionalMember(kHoldContinuation)) row.holdContinuationIndexAfterAction = member->decodeInt();
  // A present "leaderKey" wins and the older field is then not read at all. With only
  // {"spaceOrCommand": {"command": {}}} the row gets a tap on Command; with neither it gets hold
  // Space.
  if (auto member = decoder.optionalMember(kLeaderKey)) {
    row.leaderKey = LeaderKey::fromJSON(*member);
  } else if (auto legacy = decoder.optionalMember(kSpaceOrCommand)) {
    row.leaderKey = leaderKeyFor(spaceOrCommandFromJSON(*legacy));
  } else {
    row.leaderKey = leaderKeyFor(SpaceOrCommand::space);
  }
  return row;
}

QString FlatKeysAndActionRow::rawValue() const {
  try {
    return QString::fromUtf8(common::writeCompactJSON(toJSON()));
  } catch (const EncodingError&) {
    return QStringLiteral("{}");
  }
}

std::optional<FlatKeysAndActionRow> FlatKeysAndActionRow::fromRawValue(const QString& rawValue) {
  try {
    return fromJSON(common::parseJSON(rawValue.toUtf8()));
  } catch (const common::DecodingError&) {
    return std::nullopt;
  }
}

bool FlatKeysAndActionRow::operator==(const FlatKeysAndActionRow& other) const {
  return rawValue() == other.rawValue();
}

// QString's own order goes by UTF-16 units, where U+1F600 starts with 0xD83D and would sort before
// U+F8FF; by code point it comes after. Canonically equal spellings, such as U+00E9 and U+0065
// U+0301, tie although a == b is false.
bool keyNameLess(const QString& a, const QString& b) {
  if (a == b) return false;
  const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
  const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
  return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

// Names decide, not codes: with the default names key 11 is B and key 8 is C, so 11 sorts first.
// Rows that differ only in id tie here yet are unequal under ==, so a tie must not be taken for
// equality.
bool FlatKeysAndActionRow::operator<(const FlatKeysAndActionRow& other) const {
  if (!(applicationScope == other.applicationScope)) return applicationScope < other.applicationScope;
  if (leaderKey != other.leaderKey) return leaderKey < other.leaderKey;
  std::vector<QString> mine;
  std::vector<QString> theirs;
  mine.reserve(keys.size());
  theirs.reserve(other.keys.size());
  for (int key : keys) mine.push_back(displayString(key));
  for (int key : other.keys) theirs.push_back(displayString(key));
  return lexicographicallyLess(mine, theirs, keyNameLess);
}

size_t qHash(const FlatKeysAndActionRow& row, size_t seed) { return qHash(row.rawValue(), seed); }
