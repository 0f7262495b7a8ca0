// The JSON check without a document gives Qt's parser's verdict: the same
// texts pass, the same error at the same offset for those that do not.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <random>
#include <string>

#include "common/JSONCheck.h"

namespace {

// Compares the check with Qt's parser on `text`; a message for a mismatch.
std::string mismatch(const QByteArray& text) {
  QJsonParseError qtError{};
  const QJsonDocument document = QJsonDocument::fromJson(text, &qtError);
  const common::JSONCheck check = common::checkJSONDocument(text.constData(), text.constData() + text.size());
  // Without the nesting limit the verdict is the same below Qt's depth.
  const common::JSONCheck unlimited =
      common::checkJSONDocument(text.constData(), text.constData() + text.size(), common::JSONNesting::unlimited);
  std::string problem;
  if (qtError.error != QJsonParseError::DeepNesting &&
      (unlimited.error != check.error || unlimited.offset != check.offset ||
       unlimited.topLevelCount != check.topLevelCount)) {
    problem = "unlimited nesting judges otherwise";
  } else if (check.error != qtError.error || check.offset != qtError.offset) {
    problem = "Qt: " + std::to_string(qtError.error) + " at " + std::to_string(qtError.offset) +
              ", check: " + std::to_string(check.error) + " at " + std::to_string(check.offset);
  } else if (check.ok() && (check.topLevelIsObject != document.isObject() ||
                            (document.isArray() && check.topLevelCount != document.array().size()))) {
    problem = "top level differs";
  }
  if (!problem.empty()) problem += " for " + text.toPercentEncoding(" []{}:,\"\\-+.eE").toStdString();
  return problem;
}

TEST(JSONCheck, JudgesAsQtsParser) {
  const char* const texts[] = {
      // Structure and white space.
      "", " ", "[]", "{}", " [ ] ", "[1,2]", "[1 2]", "[1,]", "[,1]", "[", "]", "{", "{\"a\"}", "{\"a\":}",
      "{\"a\":1,}", "{\"a\":1 \"b\":2}", "{\"a\" 1}", "{1:2}", "[]x", "[] []", "{\"a\":1}}", "[\v1]", "\f[]",
      "[1]\x0c", "\t\r\n[\t1\r,\n2 ]\n", "[[[[]]]]", "[[]", "{\"a\":[}", "[{]", "[\"a\":1]", "{,}", "[1,,2]",
      "{\"a\":1,,\"b\":2}", "{\"a\":1,\"a\":2}", "\xEF\xBB\xBF[1]", "\xEF\xBB\xBF[]", "\xEF\xBB\xBF[", "[\xEF\xBB\xBF]",
      "1", "\"s\"", "null", "x",
      // Literals, also cut short at the end.
      "[null]", "[nul]", "[nulll]", "[nulx]", "[true]", "[tru]", "[truE]", "[false]", "[fals]", "[falsy]", "[n",
      "[t", "[f", "[nu", "[null", "[true", "[false", "[nullx]", "[True]",
      // Numbers, with Qt's leniencies and limits.
      "[0]", "[-0]", "[01]", "[1.]", "[.5]", "[-.5]", "[-]", "[+1]", "[1e]", "[1e+]", "[1E5]", "[1.5e-3]", "[1e400]",
      "[-1e400]", "[1e-400]", "[4.9e-324]", "[2.2250738585072014e-308]", "[9223372036854775807]",
      "[9223372036854775808]", "[-9223372036854775808]", "[-9223372036854775809]", "[123456789012345678]",
      "[1234567890123456789]", "[1.000]", "[1.0e0]", "[00]", "[-01]", "[0x1F]", "[Infinity]", "[NaN]", "[-Infinity]",
      "[1", "[-", "[1.5", "[1e5", "[--1]", "[1-]", "[1e5.5]", "[.]", "[e5]", "[-e5]",
      // Strings: escapes, UTF-8, control characters.
      "[\"\"]", "[\"a\"]", "[\"a]", "[\"a\\\"]", "[\"\\u0041\"]", "[\"\\u004\"]", "[\"\\u00G1\"]", "[\"\\ud800\"]",
      "[\"\\udc00\\ud800\"]", "[\"\\q\"]", "[\"\\\"]", "[\"\\", "[\"\\u", "[\"\\u12", "[\"a\tb\"]", "[\"a\nb\"]",
      "[\"\x01\"]", "[\"\x7f\"]", "[\"\xC3\xA9\"]", "[\"\xC3\"]", "[\"\xC3\xA9", "[\"\xC0\x80\"]", "[\"\xC1\xBF\"]",
      "[\"\xE0\x80\x80\"]", "[\"\xE0\xA0\x80\"]", "[\"\xED\xA0\x80\"]", "[\"\xEF\xBF\xBE\"]", "[\"\xEF\xBF\xBF\"]",
      "[\"\xEF\xB7\x90\"]", "[\"\xF0\x90\x80\x80\"]", "[\"\xF4\x8F\xBF\xBF\"]", "[\"\xF4\x90\x80\x80\"]",
      "[\"\xF5\x80\x80\x80\"]", "[\"\xFF\"]", "[\"\x80\"]", "[\"\\\xC3\xA9\"]", "[\"\\u00e9\xC3\"]", "[\xC3\xA9]",
      "{\"\xC3\xA9\":1}", "{\"\\u0061\":1,\"a\":2}", "[\"a\"", "[\"a\" ", "{\"a", "{\"a\"", "{\"a\":", "{\"a\": ",
  };
  for (const char* text : texts) EXPECT_EQ(mismatch(QByteArray(text)), "");
  // NUL bytes, inside and outside strings.
  for (const QByteArray& text : {QByteArray("[\"a\0b\"]", 7), QByteArray("[1\0]", 4), QByteArray("[\0]", 3)})
    EXPECT_EQ(mismatch(text), "");
}

TEST(JSONCheck, NestingLimitIsQts) {
  for (const int depth : {1023, 1024, 1025, 1100}) {
    for (const char* inner : {"", "1", "{}", "{\"a\":1}"}) {
      const QByteArray open = QByteArray("[").repeated(depth);
      const QByteArray close = QByteArray("]").repeated(depth);
      EXPECT_EQ(mismatch(open + inner + close), "") << depth;
      EXPECT_EQ(mismatch(open + inner), "") << depth;
      EXPECT_EQ(mismatch(QByteArray("{\"a\":").repeated(depth) + "1" + QByteArray("}").repeated(depth)), "") << depth;
    }
  }
}

// A reader that only judges a text takes any depth: a deep value is one
// value, and a deep fault is the fault it is, not the depth.
TEST(JSONCheck, WithoutTheNestingLimitAnyDepthIsRead) {
  const auto check = [](const QByteArray& text) {
    return common::checkJSONDocument(text.constData(), text.constData() + text.size(), common::JSONNesting::unlimited);
  };
  for (const int depth : {1025, 100000, 4000000}) {
    const QByteArray arrays = QByteArray("[").repeated(depth) + QByteArray("]").repeated(depth);
    const QByteArray objects = QByteArray("{\"a\":").repeated(depth) + "[1,{}]" + QByteArray("}").repeated(depth);
    const struct {
      QByteArray text;
      qsizetype topLevelCount;
    } values[] = {{arrays, 1}, {objects, 1}, {"[" + arrays + ",0]", 2}};
    for (const auto& value : values) {
      const common::JSONCheck deep = check(value.text);
      EXPECT_TRUE(deep.ok()) << depth << ": " << deep.error << " at " << deep.offset;
      EXPECT_EQ(deep.topLevelCount, value.topLevelCount) << depth;
    }
    EXPECT_EQ(check(arrays.chopped(1)).error, QJsonParseError::UnterminatedArray) << depth;
    EXPECT_EQ(check(objects.chopped(1)).error, QJsonParseError::UnterminatedObject) << depth;
    const common::JSONCheck stray = check(QByteArray("[").repeated(depth) + "1,]" + QByteArray("]").repeated(depth - 1));
    EXPECT_EQ(stray.error, QJsonParseError::MissingObject) << depth;
    EXPECT_EQ(stray.offset, depth + 3) << depth;
  }
}

// Random texts made of JSON's pieces and of the bytes that trip readers up;
// the seed is fixed, so every run tries the same texts.
TEST(JSONCheck, AgreesWithQtOnRandomTexts) {
  const char* const pieces[] = {
      "[", "]", "{", "}", ",", ":", "\"", "\\", "\\u", "00e9", "d800", " ", "\t", "\n", "\r", "\v", "0", "1", "-",
      "+", ".", "e", "E", "9", "null", "true", "false", "nul", "tr", "\"a\"", "\"k\":", "\xC3\xA9", "\xC3", "\xA9",
      "\xED\xA0\x80", "\xEF\xBB\xBF", "\xF4\x90\x80\x80", "\x01", "x", "1e400", "12345678901234567890", "/",
  };
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> length(1, 14);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  int failures = 0;
  for (int i = 0; i < 200000 && failures < 10; ++i) {
    QByteArray text;
    const int count = length(random);
    // Most texts open as a document does, so that they get past the first byte.
    if (i % 4 != 0) text.append(i % 2 ? "[" : "{");
    for (int j = 0; j < count; ++j) text.append(pieces[piece(random)]);
    const std::string problem = mismatch(text);
    if (!problem.empty()) {
      ++failures;
      ADD_FAILURE() << problem;
    }
  }
}

}  // namespace
