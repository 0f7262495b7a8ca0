/*
 * Checks one binding row in its stored forms and in its sorting. JSON goes in through fromJSON,
 * which fills in defaults and reads an older leader field, and comes out of toJSON in the current
 * form. The text forms build on that, and equality and hashing follow the stored text, so scope
 * paths have to be written in a fixed order. The remaining tests cover the order of scopes and
 * rows and the strict format of ids.
 */
#include "model/FlatKeysAndActionRow.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace {

using common::DecodingError;

QJsonObject parseObject(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

FlatKeysAndActionRow decodeRow(const char* json) {
  return FlatKeysAndActionRow::fromJSON(common::JSONDecoder(parseObject(json)));
}

// Returns the error text, or a marker that equals no error text, so that an unexpected success
// fails the comparison instead of passing unnoticed.
QString decodeError(const char* json) {
  try {
    decodeRow(json);
  } catch (const DecodingError& e) {
    return e.debugDescription();
  }
  return QStringLiteral("<decoded>");
}

FlatKeysAndActionRow makeRow(std::vector<int> keys, ApplicationScope scope = {}, LeaderKey leader = {}) {
  FlatKeysAndActionRow row;
  row.keys = std::move(keys);
  row.applicationScope = std::move(scope);
  row.leaderKey = leader;
  row.action = Action(Action::Kind::RunShellCommand{QStringLiteral("echo")});
  return row;
}

TEST(FlatKeysAndActionRow, DecodesMissingMembersWithDefaults) {
  const auto a = decodeRow(R"({"keys": [], "action": {"openFinder": {}}})");
  const auto b = decodeRow(R"({"keys": [], "action": {"openFinder": {}}, "enabled": null, "leaderKey": null})");
  // A missing member and a null one are treated alike: row a leaves out enabled and leaderKey, row
  // b sets them to null, and both get the same defaults.
  for (const auto& row : {a, b}) {
    EXPECT_TRUE(row.enabled);
    EXPECT_FALSE(row.id.isNull());
    EXPECT_EQ(row.applicationScope, ApplicationScope::allBut());
    EXPECT_TRUE(row.keys.empty());
    EXPECT_FALSE(row.holdContinuationIndexAfterAction.has_value());
    EXPECT_EQ(row.leaderKey, LeaderKey::hold(49, true));
  }
  // A row stored without an id gets a new one at each decoding, so two loads of the same text do
  // not give the same row.
  EXPECT_NE(a.id, b.id);
  EXPECT_FALSE(decodeRow(R"({"keys": [1], "action": {"sleep": {}}, "enabled": false})").enabled);
}

TEST(FlatKeysAndActionRow, ReadsTheOlderLeaderField) {
  // The old value command becomes a tap on the command modifier, and space becomes holding key 49
  // with its tap function kept, which is also the default leader.
  EXPECT_EQ(decodeRow(R"({"keys": [], "action": {"sleep": {}}, "spaceOrCommand": {"command": {}}})").leaderKey,
            LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command)));
  EXPECT_EQ(decodeRow(R"({"keys": [], "action": {"sleep": {}}, "spaceOrCommand": {"space": {}}})").leaderKey,
            LeaderKey::hold(49, true));
  // A present leaderKey wins, even over a malformed older field.
  EXPECT_EQ(decodeRow(R"({"keys": [], "action": {"sleep": {}}, "spaceOrCommand": {"space": {}, "command": {}},
                         "leaderKey": {"hold": {"info": {"keepsTapFunction": false, "keyCode": 50}}}})")
                .leaderKey,
            LeaderKey::hold(50, false));
  // Without a leaderKey the old field is really read, and it must hold exactly one member: two are
  // refused here and none below.
  EXPECT_EQ(decodeError(R"({"keys": [], "action": {"sleep": {}}, "spaceOrCommand": {"space": {}, "command": {}}})"),
            "Invalid number of keys found, expected one.");
  EXPECT_EQ(decodeError(R"({"keys": [], "action": {"sleep": {}}, "spaceOrCommand": {}})"),
            "Invalid number of keys found, expected one.");
}

TEST(FlatKeysAndActionRow, RejectsBadRows) {
  struct Case {
    const char* json;
    DecodingError::Kind kind;
  };
  // The kind of error tells the cases apart. A scope with no case or with two is a TypeMismatch,
  // while a scope whose single case lacks its paths is a KeyNotFound.
  const std::vector<Case> cases = {
      {R"({"action": {"sleep": {}}})", DecodingError::Kind::KeyNotFound},
      {R"({"keys": []})", DecodingError::Kind::KeyNotFound},
      {R"({"keys": ["a"], "action": {"sleep": {}}})", DecodingError::Kind::TypeMismatch},
      {R"({"id": "not-a-uuid", "keys": [], "action": {"sleep": {}}})", DecodingError::Kind::DataCorrupted},
      {R"({"keys": [], "action": {"sleep": {}}, "applicationScope": {"allBut": {"paths": []}, "only": {"paths": []}}})",
       DecodingError::Kind::TypeMismatch},
      {R"({"keys": [], "action": {"sleep": {}}, "applicationScope": {}})", DecodingError::Kind::TypeMismatch},
      {R"({"keys": [], "action": {"sleep": {}}, "applicationScope": {"only": {}}})", DecodingError::Kind::KeyNotFound},
  };
  for (const auto& c : cases) {
    try {
      decodeRow(c.json);
      // Reached only if the row decoded. ADD_FAILURE notes it and lets the loop go on to the other
      // cases.
      ADD_FAILURE() << "decoded: " << c.json;
    } catch (const DecodingError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.json;
    }
  }
  EXPECT_EQ(decodeError(R"({"keys": [], "action": {"sleep": {}}, "applicationScope": {}})"),
            "Invalid number of keys found, expected one.");
}

TEST(FlatKeysAndActionRow, EncodesTheCurrentForm) {
  // The input departs from the written form on purpose: a lower-case id, the older leader field,
  // and paths that are unsorted and hold a duplicate.
  const auto row = decodeRow(R"({"id": "0a1b2c3d-0000-4000-8000-00000000abcd", "keys": [1, 2],
      "action": {"sleep": {}, "actionDescription": "Nap"}, "spaceOrCommand": {"command": {}},
      "applicationScope": {"only": {"paths": ["/b", "/a", "/b"]}}})");
  const QJsonObject json = row.toJSON();
  // The keys come back sorted. The older spaceOrCommand has given way to leaderKey, and the
  // continuation index is left out because it has no value.
  EXPECT_EQ(json.keys(), (QStringList{"action", "applicationScope", "enabled", "id", "keys", "leaderKey"}));
  EXPECT_EQ(json["id"].toString(), "0A1B2C3D-0000-4000-8000-00000000ABCD");
  // The three paths are kept as a set and written sorted, so /b, /a, /b comes out as /a, /b.
  EXPECT_EQ(json["applicationScope"].toObject()["only"].toObject()["paths"].toArray(), (QJsonArray{"/a", "/b"}));
  EXPECT_EQ(json["action"].toObject()["actionDescription"].toString(), "Nap");
  EXPECT_EQ(json["leaderKey"].toObject(), LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command)).toJSON());

  auto withIndex = row;
  withIndex.holdContinuationIndexAfterAction = -1;
  EXPECT_EQ(withIndex.toJSON()["holdContinuationIndexAfterAction"].toInt(), -1);
  // Decoding what was written gives an equal row.
  EXPECT_EQ(FlatKeysAndActionRow::fromJSON(common::JSONDecoder(withIndex.toJSON())), withIndex);
}

TEST(FlatKeysAndActionRow, EqualityFollowsTheStoredText) {
  const char* withId = R"({"id": "0A1B2C3D-0000-4000-8000-00000000ABCD", "keys": [4], "action": {"sleep": {}}})";
  const char* withoutId = R"({"keys": [4], "action": {"sleep": {}}})";
  const auto a = decodeRow(withId);
  const auto b = decodeRow(withId);
  EXPECT_NE(a.action, b.action);  // fresh action ids
  // Action ids are not part of the stored text, so rows that differ only in them are equal and
  // have equal hashes.
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  // These two differ because each decoding made its own row id, and the row id is stored.
  EXPECT_NE(decodeRow(withoutId), decodeRow(withoutId));
  auto c = a;
  c.id = QUuid::createUuid();
  EXPECT_NE(a, c);
}

TEST(FlatKeysAndActionRow, EqualScopesEncodeEquallyWhateverTheirInsertionOrder) {
  // Sets built in different orders may iterate differently; the written text
  // must not depend on that.
  QSet<QString> forward;
  QSet<QString> backward;
  QStringList paths;
  for (int i = 0; i < 64; ++i) paths << QStringLiteral("/Applications/App%1.app").arg(i);
  for (const auto& p : paths) forward.insert(p);
  for (auto it = paths.crbegin(); it != paths.crend(); ++it) backward.insert(*it);
  // Reserving room changes the number of buckets, which makes it more likely that the two sets
  // iterate in different orders.
  backward.reserve(1024);
  auto a = makeRow({1}, ApplicationScope::only(forward));
  // A copy keeps the row id and the action; two calls to makeRow could differ in more than the
  // scope.
  auto b = a;
  b.applicationScope = ApplicationScope::only(backward);
  EXPECT_EQ(a.rawValue(), b.rawValue());
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
}

TEST(FlatKeysAndActionRow, TextForms) {
  // The text {} is valid JSON but lacks the required members, so it gives no row and no exception.
  EXPECT_FALSE(FlatKeysAndActionRow::fromRawValue(QStringLiteral("{}")).has_value());
  EXPECT_FALSE(FlatKeysAndActionRow::fromRawValue(QStringLiteral("not json")).has_value());
  const auto row = makeRow({4, 5});
  EXPECT_FALSE(row.rawValue().contains(QLatin1Char('\n')));
  EXPECT_EQ(FlatKeysAndActionRow::fromRawValue(row.rawValue()), row);

  EXPECT_EQ(listFromRawValue<FlatKeysAndActionRow>(QStringLiteral("[]")), std::vector<FlatKeysAndActionRow>{});
  // One bad element makes the whole list fail; the others are not returned without it.
  EXPECT_FALSE(listFromRawValue<FlatKeysAndActionRow>(QStringLiteral("[{}]")).has_value());
  const std::vector<FlatKeysAndActionRow> rows{row, makeRow({})};
  EXPECT_EQ(listFromRawValue<FlatKeysAndActionRow>(listRawValue(rows)), rows);

  // A delay that JSON cannot hold makes the text "{}".
  auto broken = row;
  broken.action = Action(Action::Kind::ContinueFromInterruption{std::numeric_limits<double>::infinity()});
  // Infinity has no form in JSON. The text {} is one that fromRawValue refuses, as tested above,
  // so such a row does not come back from its text.
  EXPECT_EQ(broken.rawValue(), "{}");
  // One row that cannot be written turns the text of the whole list into [], and the good row next
  // to it is not in the text either.
  EXPECT_EQ(listRawValue(std::vector<FlatKeysAndActionRow>{row, broken}), "[]");
}

TEST(ApplicationScope, OrdersFromSpecificToGeneral) {
  const auto only1 = ApplicationScope::only({"/a"});
  const auto only2 = ApplicationScope::only({"/a", "/b"});
  const auto allBut2 = ApplicationScope::allBut({"/a", "/b"});
  const auto allBut1 = ApplicationScope::allBut({"/a"});
  const auto all = ApplicationScope::allBut();
  // Scopes made with only() come before those made with allBut(). Among the first a smaller set is
  // more specific; among the second a larger one is, as it leaves out more applications. So
  // allBut() with no paths, which covers all applications, is last.
  const std::vector<ApplicationScope> expected{only1, only2, allBut2, allBut1, all};
  std::vector<ApplicationScope> shuffled{all, allBut1, only2, allBut2, only1};
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, expected);

  // std::sort needs an order in which nothing is less than itself.
  EXPECT_FALSE(only1 < only1);
  EXPECT_TRUE(only1 <= only1);
  // Same size, different sets: exactly one comes first.
  const auto onlyC = ApplicationScope::only({"/c"});
  EXPECT_NE(only1 < onlyC, onlyC < only1);
  const auto allButC = ApplicationScope::allBut({"/c"});
  EXPECT_NE(allBut1 < allButC, allButC < allBut1);
}

TEST(FlatKeysAndActionRow, DisplayOrder) {
  // Key 0 is named A, 11 is B.
  EXPECT_TRUE(makeRow({0, 11}) < makeRow({11}));
  // A key path that begins another one comes first, as a shorter word does in a dictionary.
  EXPECT_TRUE(makeRow({0}) < makeRow({0, 11}));
  EXPECT_FALSE(makeRow({0, 11}) < makeRow({0, 11}));
  // F10 (109) sorts before F2 (120): names compare as text.
  EXPECT_TRUE(makeRow({109}) < makeRow({120}));
  // The scope decides before the leader, the leader before the keys.
  EXPECT_TRUE(makeRow({11}, ApplicationScope::only({"/x"})) < makeRow({0}));
  // With equal scopes the leader decides: the one without the tap function comes first, although
  // its key B would sort after A.
  EXPECT_TRUE(makeRow({11}, {}, LeaderKey::hold(49, false)) < makeRow({0}, {}, LeaderKey::hold(49, true)));
  EXPECT_TRUE(makeRow({0}) >= makeRow({0}));
  // Names compare by code point. In UTF-16 the emoji starts with the surrogate 0xD83D, which is
  // below 0xFFFD, so comparing code units would give the opposite answer.
  EXPECT_TRUE(keyNameLess(QString::fromUtf8("\uFFFD"), QString::fromUtf8("\U0001F600")));
}

}  // namespace

namespace {

TEST(FlatKeysAndActionRow, IdsMustBeUuidTexts) {
  // The format is stricter than that of QUuid::fromString, which also takes braces: 36 characters,
  // hyphens after 8, 12, 16 and 20 digits, and ASCII hexadecimal digits of either case. The
  // refused ids break one rule each: braces, no hyphens, one digit too few or too many, the letter
  // G, a plus sign in place of a hyphen, and a digit outside ASCII.
  const std::vector<std::pair<QString, bool>> cases = {
      {"0F8E3C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6", true},
      {"0f8e3c2a-1b2c-4d5e-8f90-a1b2c3d4e5f6", true},
      {"{0F8E3C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6}", false},
      {"0F8E3C2A1B2C4D5E8F90A1B2C3D4E5F6", false},
      {"0F8E3C2A-1B2C-4D5E-8F90-A1B2C3D4E5F", false},
      {"0F8E3C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6A", false},
      {"0F8E3C2G-1B2C-4D5E-8F90-A1B2C3D4E5F6", false},
      {"0F8E3C2A-1B2C+4D5E-8F90-A1B2C3D4E5F6", false},
      {QString::fromUtf8("0F8E3C2A-1B2C-4D5E-8F90-A1B2C3D4E5F\xef\xbc\x96"), false},  // a full-width digit
      {"", false},
  };
  for (const auto& [id, valid] : cases) {
    // The id is pasted into the JSON as it stands, which works because none of the cases holds a
    // quote or a backslash.
    const QByteArray json = R"({"keys": [], "action": {"openFinder": {}}, "id": ")" + id.toUtf8() + R"("})";
    if (valid) {
      EXPECT_EQ(decodeRow(json.constData()).id, QUuid::fromString(id)) << id.toStdString();
    } else {
      EXPECT_EQ(decodeError(json.constData()), "Attempted to decode UUID from invalid UUID string.") << id.toStdString();
    }
  }
}

}  // namespace
