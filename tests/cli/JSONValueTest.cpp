// The untyped value's equality and number rules, and the small vocabularies.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "cli/JSONValue.h"

using namespace cli;

namespace {

// Pins how JSON values compare, parse and print, which short option texts are accepted, and which
// raw text counts as JSON. Values travel from parseJSON to encodeJSON or compactJSONString, and
// encodeJSON's bytes are the reference for the parallel encoder. The text check works on a bare
// byte range with a nesting limit and is held against Qt's own reader. Each test builds its own
// input, so the order in which they run does not matter.
TEST(JSONValueTest, EqualityFollowsCaseAndValue) {
  const QString composed = QString::fromUtf8("caf\u00e9");
  const QString decomposed = QString::fromUtf8("cafe\u0301");
  EXPECT_EQ(JSONValue(composed), JSONValue(decomposed));
  EXPECT_NE(JSONValue("1"), JSONValue(1));
  EXPECT_NE(JSONValue(1), JSONValue(true));
  EXPECT_EQ(JSONValue(1), JSONValue(1.0));
  EXPECT_EQ(JSONValue(QJsonObject{{"a", 1}, {"b", QJsonArray{1, "x"}}}),
            JSONValue(QJsonObject{{"b", QJsonArray{1.0, "x"}}, {"a", 1.0}}));
  EXPECT_NE(JSONValue(QJsonArray{1, 2}), JSONValue(QJsonArray{2, 1}));
  EXPECT_NE(JSONValue(QJsonObject{{"a", 1}}), JSONValue(QJsonObject{{"a", 1}, {"b", 2}}));
  EXPECT_EQ(JSONValue(QJsonValue::Null), JSONValue());
}

TEST(JSONValueTest, NumbersAreWrittenAsWholeNumbersWhenTheyAreWhole) {
  auto value = parseJSON("{\"a\": 2.0, \"b\": 2.5, \"c\": 9007199254740993, \"d\": [1, 2.5, null]}");
  ASSERT_TRUE(value);
  const QByteArray text = encodeJSON(*value);
  // The comma is part of the searched text, so "2.0," would not match: a whole double must lose
  // its fraction.
  EXPECT_TRUE(text.contains("\"a\": 2,")) << text.constData();
  EXPECT_TRUE(text.contains("\"b\": 2.5,"));
  // 9007199254740993 is 2^53 + 1, which a double cannot hold. It rounds to the even neighbour
  // 2^53, so the text ends in 992; large whole numbers are not carried as 64-bit integers.
  EXPECT_TRUE(text.contains("\"c\": 9007199254740992,"));
  EXPECT_EQ(compactJSONString(value->toObject().value("d")), "[1,2.5,null]");
  // Cut-off and empty texts give no value, while a lone string with spaces around it is a whole
  // document.
  EXPECT_FALSE(parseJSON("{\"a\": "));
  EXPECT_FALSE(parseJSON(""));
  EXPECT_EQ(parseJSON("  \"x\" ")->toString(), "x");
}

TEST(JSONValueTest, ParallelEncodingGivesTheWritersBytes) {
  QJsonArray big;
  for (int i = 0; i < 3000; ++i) {
    // Every third element, 1000 of the 3000, is an object with escapes and empty containers; the
    // others are short non-ASCII strings.
    big.append(i % 3 == 0 ? QJsonValue(QJsonObject{{"n", i}, {"text", "a\nb \"q\" /"}, {"nested", QJsonArray{QJsonObject{}, QJsonArray{}, 1.5}}})
                          : QJsonValue(QString::fromUtf8("\u00e9%1").arg(i)));
  }
  const QJsonObject document{{"big", big},
                             {"alsoBig", QJsonArray::fromStringList(QStringList(600, "x"))},
                             {"empty", QJsonArray{}},
                             {"small", QJsonArray{1, 2}},
                             {"object", QJsonObject{{"k", QJsonArray{QJsonObject{{"deep", true}}}}}},
                             {"\u00fcnicode key", QJsonValue()}};
  // Comparing whole byte strings also catches a misplaced comma, indentation or member order where
  // pieces are joined.
  EXPECT_EQ(encodeJSONObjectInParallel(document), encodeJSON(document));
  EXPECT_EQ(encodeJSONObjectInParallel(QJsonObject{}), "{}");
}

TEST(JSONValueTest, HoldContinuationAndIfExistsTexts) {
  using K = HoldContinuationOption::Kind;
  EXPECT_EQ(HoldContinuationOption::parse("root")->kind, K::root);
  EXPECT_EQ(HoldContinuationOption::parse("stay")->kind, K::stay);
  EXPECT_EQ(HoldContinuationOption::parse("parent")->kind, K::parent);
  EXPECT_EQ(HoldContinuationOption::parse("level:0")->level, 0);
  // Leading zeros are allowed and the digits are read as decimal. Signs, spaces, capitals and
  // missing digits are refused below, and so is a number too large for 64 bits, which must not
  // wrap round to a valid level.
  EXPECT_EQ(HoldContinuationOption::parse("level:007")->level, 7);
  for (const char* bad : {"level:", "level:-1", "level: 2", "Level:1", "level:+1", " stay", "Root",
                          "level:99999999999999999999"}) {
    EXPECT_FALSE(HoldContinuationOption::parse(QString::fromUtf8(bad))) << bad;
  }
  EXPECT_EQ(ifExistsPolicy("replace"), IfExistsPolicy::replace);
  EXPECT_FALSE(ifExistsPolicy("Replace"));
}

}  // namespace

// The check that stands for reading a written file again: what a JSON reader
// accepts, within a nesting depth.
TEST(JSONValueTest, JSONTextCheckAcceptsWhatReadersAccept) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"{}", true},
      {" [1, -0.5e+3, \"a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\", true, false, null, {\"k\": []}]\n", true},
      {"\"caf\xc3\xa9\"", true},
      {"0", true},
      {"", false},
      {"[1,]", false},
      {"{\"a\" 1}", false},
      {"{\"a\": 1,}", false},
      {"{1: 2}", false},
      {"[01]", false},
      {"[1e]", false},
      {"[tru]", false},
      {"[nul]", false},
      {"\"\\x\"", false},
      {"\"\\u12g4\"", false},
      {"\"a\nb\"", false},
      {"[1] [2]", false},
      {"[1}", false},
      {"{\"a\": 1]", false},
      {"[[1]", false},
      {"\"open", false},
      // Long enough for the checks that take many bytes at a time.
      {"[\"abcdefghijklmnopqrstuvwxyz \xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80 \\\" \\u00e9 0123456789abcdef\"]", true},
      {"\"abcdefghijklmnopqrstuvwxyz\x1f" "0123456789\"", false},
      {"[\"abcdefghijklmnopqrstuvwxyz0123456789\x7f\"]", true},
      {"\"abcdefghijklmnopqrstuvwxyz\\q0123456789\"", false},
      {"{\n                    \"a\":\r\n\t                    [1,\n                         2]\n}", true},
      {"{\n                    \"a\": 1\n                    \x0b}", false},
      {"[\"abcdefghijklmnopqrstuvwxyz0123456789", false},
  };
  for (const Case& c : cases) {
    const QByteArray text(c.text);
    // No case nests deeper than three containers, so with a limit of 8 a refusal comes from the
    // syntax and not from the depth.
    EXPECT_EQ(isJSONText(text.constData(), text.constData() + text.size(), 8), c.valid) << c.text;
    // Qt's reader agrees on the containers (it also takes "1." and ".5", which JSON does not).
    if (text.trimmed().startsWith('{') || text.trimmed().startsWith('[')) {
      QJsonParseError error;
      QJsonDocument::fromJson(text, &error);
      EXPECT_EQ(error.error == QJsonParseError::NoError, c.valid) << c.text;
    }
  }
  // The text is "[[[[]]]]", four arrays deep. The limit is inclusive: 4 accepts it and 3 does not.
  const QByteArray deep = QByteArray(4, '[') + QByteArray(4, ']');
  EXPECT_TRUE(isJSONText(deep.constData(), deep.constData() + deep.size(), 4));
  EXPECT_FALSE(isJSONText(deep.constData(), deep.constData() + deep.size(), 3));
}
