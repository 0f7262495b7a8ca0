/*
 * Checks JSON writing and decoding in the common library. The writer tests compare exact bytes,
 * because the output has to be the same for equal values. The decoder tests build a root
 * JsonDecoder, step down through member() and elements(), and check the kind and coding path of
 * the DecodingError thrown on the way. The last test goes through decodeJson(), which hands back
 * the failure in its result instead of throwing it.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <random>

#include "common/JsonDecoder.h"
#include "common/JsonWriter.h"

using common::DecodingError;
using common::JsonDecoder;

namespace {

// The brackets let a bare scalar be parsed too, since QJsonDocument takes only an array or an
// object at the top level. Malformed text gives an empty array, so at(0) then returns an undefined
// value.
QJsonValue parse(const char* text) {
  return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

}  // namespace

TEST(JsonWriter, PrettyOutputSortsKeysAndIndentsByTwo) {
  // The default QJsonValue is null, and the empty object tests that no line break is put between
  // its braces.
  const QJsonObject value{{"zeta", 1}, {"alpha", QJsonArray{true, QJsonValue()}}, {"mid", QJsonObject{}}};
  EXPECT_EQ(common::writeJson(value),
            "{\n  \"alpha\": [\n    true,\n    null\n  ],\n  \"mid\": {},\n  \"zeta\": 1\n}");
  // With both options false the line breaks and spaces go, but the keys stay sorted.
  EXPECT_EQ(common::writeJson(value, {false, false}), "{\"alpha\":[true,null],\"mid\":{},\"zeta\":1}");
}

TEST(JsonWriter, SameValueGivesSameBytes) {
  // Insertion order must not matter.
  QJsonObject a;
  a["b"] = 2;
  a["a"] = 1;
  QJsonObject b;
  b["a"] = 1;
  b["b"] = 2;
  EXPECT_EQ(common::writeJson(a), common::writeJson(b));
}

// Whole numbers are written without a fraction or exponent up to 1e15 at least, and negative zero
// loses its sign. 9007199254740993 is 2^53 + 1, which a double cannot hold: the literal itself
// rounds to 9007199254740992, and that is what gets written.
TEST(JsonWriter, NumberForms) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {3.0, "3"},         {-0.0, "0"},        {0.25, "0.25"}, {2.0, "2"},          {0.1, "0.1"},
      {1e15, "1000000000000000"}, {-42, "-42"}, {1e300, "1e+300"}, {1.5e-7, "1.5e-07"},
      {9007199254740993.0, "9007199254740992"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::formatJsonNumber(c.value), QByteArray(c.text)) << c.text;
  }
  // JSON has no form for NaN, so null takes its place.
  EXPECT_EQ(common::formatJsonNumber(std::numeric_limits<double>::quiet_NaN()), "null");
}

TEST(JsonWriter, EscapesControlCharactersQuotesAndOptionallySlashes) {
  // The space after \x01 ends the hex escape, which would otherwise take in following hex digits.
  const QJsonValue text(QString::fromUtf8("a/b\"c\\d\n\t\x01 é"));
  EXPECT_EQ(common::writeJson(text), QByteArray("\"a/b\\\"c\\\\d\\n\\t\\u0001 \xc3\xa9\""));
  // The compact form differs here only in writing the slash as \/.
  EXPECT_EQ(common::writeCompactJson(text), QByteArray("\"a\\/b\\\"c\\\\d\\n\\t\\u0001 \xc3\xa9\""));
}

TEST(JsonWriter, WritesEveryUnicodeRangeAsUtf8) {
  // The emoji is a surrogate pair in the QString and must come out as one four-byte sequence. The
  // lone surrogate has no UTF-8 form and becomes U+FFFD, the bytes ef bf bd.
  const QString text = QString::fromUtf8("é 漢 😀") + QChar(0xD800);  // a lone surrogate at the end
  EXPECT_EQ(common::writeJson(QJsonValue(text)), QByteArray("\"\xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\x98\x80\xef\xbf\xbd\""));
}

TEST(JsonWriter, OutputParsesBackToTheSameValue) {
  const QJsonValue value = parse(R"({"k":[1,2.5,"x/y",{"n":null,"e":[]}],"t":false})");
  const QByteArray written = common::writeJson(value);
  EXPECT_EQ(QJsonDocument::fromJson(written).object(), value.toObject());
  // The escaped slash in "x/y" must read back as a plain one.
  EXPECT_EQ(QJsonDocument::fromJson(common::writeCompactJson(value)).object(), value.toObject());
}

TEST(JsonDecoder, TracksTheCodingPathIntoFailures) {
  const JsonDecoder root(parse(R"({"rows":[{"id":"a"},{"id":5}]})"));
  try {
    // Row 0 decodes and row 1 throws on the number 5, so the path below holds the zero-based
    // "Index 1".
    for (const auto& row : root.member("rows").elements()) row.member("id").decodeString();
    FAIL() << "expected a type mismatch";
  } catch (const DecodingError& e) {
    EXPECT_EQ(e.kind(), DecodingError::Kind::TypeMismatch);
    EXPECT_EQ(e.codingPath(), (QStringList{"rows", "Index 1", "id"}));
    EXPECT_EQ(e.debugDescription(), "Expected to decode String but found number instead.");
  }
}

TEST(JsonDecoder, ErrorKinds) {
  const JsonDecoder root(parse(R"({"n":null,"x":1.5,"big":1e30,"s":"t"})"));
  // Runs f and returns the kind of the error it throws. If nothing is thrown, the value returned
  // only satisfies the return type: ADD_FAILURE has already failed the test, even where
  // DataCorrupted is expected.
  auto kindOf = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const DecodingError& e) {
      return e.kind();
    }
    ADD_FAILURE() << "no error";
    return DecodingError::Kind::DataCorrupted;
  };
  EXPECT_EQ(kindOf([&] { root.member("missing"); }), DecodingError::Kind::KeyNotFound);
  // A key that is present but null is told apart from a missing key and from a wrong type.
  EXPECT_EQ(kindOf([&] { root.member("n").decodeBool(); }), DecodingError::Kind::ValueNotFound);
  // 1.5 and 1e30 are numbers, so the type matches. The value is what does not fit: one has a
  // fraction, the other exceeds the 64-bit range of about 9.2e18.
  EXPECT_EQ(kindOf([&] { root.member("x").decodeInt(); }), DecodingError::Kind::DataCorrupted);
  EXPECT_EQ(kindOf([&] { root.member("big").decodeInt64(); }), DecodingError::Kind::DataCorrupted);
  EXPECT_EQ(kindOf([&] { root.member("s").object(); }), DecodingError::Kind::TypeMismatch);
  EXPECT_EQ(kindOf([&] { root.member("s").fail("Custom."); }), DecodingError::Kind::DataCorrupted);
  // A null member and a missing one both count as absent here.
  EXPECT_FALSE(root.optionalMember("n").has_value());
  EXPECT_FALSE(root.optionalMember("missing").has_value());
  EXPECT_EQ(root.optionalMember("s")->decodeString(), "t");
}

TEST(JsonDecoder, CustomFailureOnAMemberNamesIt) {
  const JsonDecoder root(parse(R"({"leaderKey":{}})"));
  try {
    root.failMember("leaderKey", "Expected a leader.");
  } catch (const DecodingError& e) {
    EXPECT_EQ(e.codingPath(), QStringList{"leaderKey"});
    EXPECT_EQ(e.debugDescription(), "Expected a leader.");
    EXPECT_STREQ(e.what(), "leaderKey: Expected a leader.");
  }
}

TEST(JsonDecoder, InvalidAndHostileInputGivesAnErrorValue) {
  auto decodeAnything = [](const QByteArray& bytes) {
    return common::decodeJson<int>(bytes, [](const JsonDecoder& d) { return d.member("a").decodeInt(); });
  };
  EXPECT_EQ(decodeAnything("{\"a\": 7}").value, 7);
  // Covers broken syntax, nesting 5000 levels deep, and valid JSON of the wrong shape: an array
  // where an object is needed, and the string "7", which is not converted to a number.
  const QByteArray inputs[] = {"", "{", "not json", "{\"a\": }", QByteArray(5000, '['), "[1,2]", "{\"a\":\"7\"}"};
  for (const QByteArray& bytes : inputs) {
    const auto result = decodeAnything(bytes);
    EXPECT_FALSE(result.value.has_value()) << bytes.left(20).constData();
    EXPECT_TRUE(result.error.has_value());
  }
  EXPECT_EQ(decodeAnything("{").error->debugDescription(), "The given data was not valid JSON.");
  // The fixed seed gives the same byte strings on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    QByteArray bytes(static_cast<int>(rng() % 64), '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    const auto result = decodeAnything(bytes);
    // Exactly one of value and error must be set, whatever the bytes are.
    EXPECT_NE(result.value.has_value(), result.error.has_value());
  }
}
