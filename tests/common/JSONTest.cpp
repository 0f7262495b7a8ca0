#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>
#include <optional>
#include <random>

#include "common/JSONDecoder.h"
#include "common/JSONScan.h"
#include "common/JSONTree.h"
#include "common/JSONWriter.h"
#include "support/TextMutation.h"

using common::DecodingError;
using common::JSONDecoder;

namespace {

QJsonValue parse(const char* text) {
  return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

}  // namespace

TEST(JSONWriter, PrettyOutputSortsKeysAndIndentsByTwo) {
  const QJsonObject value{{"zeta", 1}, {"alpha", QJsonArray{true, QJsonValue()}}, {"mid", QJsonObject{}}};
  EXPECT_EQ(common::writeJSON(value),
            "{\n  \"alpha\": [\n    true,\n    null\n  ],\n  \"mid\": {},\n  \"zeta\": 1\n}");
  EXPECT_EQ(common::writeJSON(value, {false, false}), "{\"alpha\":[true,null],\"mid\":{},\"zeta\":1}");
}

TEST(JSONWriter, SameValueGivesSameBytes) {
  // Insertion order must not matter.
  QJsonObject a;
  a["b"] = 2;
  a["a"] = 1;
  QJsonObject b;
  b["a"] = 1;
  b["b"] = 2;
  EXPECT_EQ(common::writeJSON(a), common::writeJSON(b));
}

TEST(JSONWriter, NumberForms) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {3.0, "3"},         {-0.0, "0"},        {0.25, "0.25"}, {2.0, "2"},          {0.1, "0.1"},
      {1e15, "1000000000000000"}, {-42, "-42"}, {1e300, "1e+300"}, {1.5e-7, "1.5e-07"},
      {9007199254740993.0, "9007199254740992"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::formatJSONNumber(c.value), QByteArray(c.text)) << c.text;
  }
  EXPECT_EQ(common::formatJSONNumber(std::numeric_limits<double>::quiet_NaN()), "null");
}

TEST(JSONWriter, EscapesControlCharactersQuotesAndOptionallySlashes) {
  const QJsonValue text(QString::fromUtf8("a/b\"c\\d\n\t\x01 é"));
  EXPECT_EQ(common::writeJSON(text), QByteArray("\"a/b\\\"c\\\\d\\n\\t\\u0001 \xc3\xa9\""));
  EXPECT_EQ(common::writeCompactJSON(text), QByteArray("\"a\\/b\\\"c\\\\d\\n\\t\\u0001 \xc3\xa9\""));
}

TEST(JSONWriter, WritesEveryUnicodeRangeAsUtf8) {
  const QString text = QString::fromUtf8("é 漢 😀") + QChar(0xD800);  // a lone surrogate at the end
  EXPECT_EQ(common::writeJSON(QJsonValue(text)), QByteArray("\"\xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\x98\x80\xef\xbf\xbd\""));
}

TEST(JSONWriter, OutputParsesBackToTheSameValue) {
  const QJsonValue value = parse(R"({"k":[1,2.5,"x/y",{"n":null,"e":[]}],"t":false})");
  const QByteArray written = common::writeJSON(value);
  EXPECT_EQ(QJsonDocument::fromJson(written).object(), value.toObject());
  EXPECT_EQ(QJsonDocument::fromJson(common::writeCompactJSON(value)).object(), value.toObject());
}

TEST(JSONWriter, WritingAtADepthEqualsReindentingTheText) {
  // Nested past the level where indentation stops, at depth 0 already.
  QJsonValue deep = QJsonArray{1, 2};
  for (int i = 0; i < common::kMaxJSONIndentLevel + 3; ++i) deep = QJsonObject{{"n", deep}, {"s", "x"}};
  const QJsonValue values[] = {
      QJsonValue(5),
      QJsonValue(QStringLiteral("a\nb")),
      QJsonObject{},
      QJsonObject{{"z", QJsonArray{1, QJsonObject{{"x", QJsonArray{}}}}}, {"a", "line\nfeed"}},
      deep,
  };
  for (const QJsonValue& value : values) {
    for (int depth : {0, 1, 3, common::kMaxJSONIndentLevel - 1, common::kMaxJSONIndentLevel + 5}) {
      QByteArray direct("prefix");
      common::appendJSONAt(direct, value, depth);
      QByteArray reindented("prefix");
      common::appendJSONIndented(reindented, common::writeJSON(value), depth);
      EXPECT_EQ(direct, reindented) << depth;
    }
  }
}

TEST(JSONDecoder, TracksTheCodingPathIntoFailures) {
  const JSONDecoder root(parse(R"({"rows":[{"id":"a"},{"id":5}]})"));
  try {
    for (const auto& row : root.member("rows").elements()) row.member("id").decodeString();
    FAIL() << "expected a type mismatch";
  } catch (const DecodingError& e) {
    EXPECT_EQ(e.kind(), DecodingError::Kind::TypeMismatch);
    EXPECT_EQ(e.codingPath(), (QStringList{"rows", "Index 1", "id"}));
    EXPECT_EQ(e.debugDescription(), "Expected to decode String but found number instead.");
  }
}

TEST(JSONDecoder, ErrorKinds) {
  const JSONDecoder root(parse(R"({"n":null,"x":1.5,"big":1e30,"s":"t"})"));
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
  EXPECT_EQ(kindOf([&] { root.member("n").decodeBool(); }), DecodingError::Kind::ValueNotFound);
  EXPECT_EQ(kindOf([&] { root.member("x").decodeInt(); }), DecodingError::Kind::DataCorrupted);
  EXPECT_EQ(kindOf([&] { root.member("big").decodeInt64(); }), DecodingError::Kind::DataCorrupted);
  EXPECT_EQ(kindOf([&] { root.member("s").requireObject(); }), DecodingError::Kind::TypeMismatch);
  EXPECT_EQ(kindOf([&] { root.member("s").fail("Custom."); }), DecodingError::Kind::DataCorrupted);
  EXPECT_FALSE(root.optionalMember("n").has_value());
  EXPECT_FALSE(root.optionalMember("missing").has_value());
  EXPECT_EQ(root.optionalMember("s")->decodeString(), "t");
}

TEST(JSONDecoder, CustomFailureOnAMemberNamesIt) {
  const JSONDecoder root(parse(R"({"leaderKey":{}})"));
  try {
    root.failMember("leaderKey", "Expected a leader.");
  } catch (const DecodingError& e) {
    EXPECT_EQ(e.codingPath(), QStringList{"leaderKey"});
    EXPECT_EQ(e.debugDescription(), "Expected a leader.");
    EXPECT_STREQ(e.what(), "leaderKey: Expected a leader.");
  }
}

TEST(JSONDecoder, InvalidAndHostileInputGivesAnErrorValue) {
  auto decodeAnything = [](const QByteArray& bytes) {
    return common::decodeJSON<int>(bytes, [](const JSONDecoder& d) { return d.member("a").decodeInt(); });
  };
  EXPECT_EQ(decodeAnything("{\"a\": 7}").value, 7);
  const QByteArray inputs[] = {"", "{", "not json", "{\"a\": }", QByteArray(5000, '['), "[1,2]", "{\"a\":\"7\"}"};
  for (const QByteArray& bytes : inputs) {
    const auto result = decodeAnything(bytes);
    EXPECT_FALSE(result.value.has_value()) << bytes.left(20).constData();
    EXPECT_TRUE(result.error.has_value());
  }
  EXPECT_EQ(decodeAnything("{").error->debugDescription(), "The given data was not valid JSON.");
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    QByteArray bytes(static_cast<int>(rng() % 64), '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    const auto result = decodeAnything(bytes);
    EXPECT_NE(result.value.has_value(), result.error.has_value());
  }
}

namespace {

// Rebuilds a Qt value from what a decoder shows, through its public calls.
QJsonValue rebuilt(const JSONDecoder& d) {
  if (d.isNull()) return QJsonValue();
  if (d.isBool()) return d.decodeBool();
  if (d.isNumber()) return d.decodeDouble();
  if (d.isString()) return d.decodeString();
  if (d.isArray()) {
    QJsonArray array;
    for (const auto& element : d.elements()) array.append(rebuilt(element));
    return array;
  }
  QJsonObject object;
  for (const QString& key : d.keys()) object.insert(key, rebuilt(d.member(key)));
  return object;
}

std::optional<QJsonValue> readByQt(const QByteArray& bytes) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) return std::nullopt;
  return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// A Qt value as decoders see it: every number as a double (Qt keeps whole
// numbers beyond 2^53 exactly, decoders never did).
QJsonValue asDecoded(const QJsonValue& value) { return rebuilt(JSONDecoder(value)); }

// Whatever the strict reader reads, Qt reads to the same value; parseJSON
// always agrees with Qt on what is JSON and what it holds.
void expectSameMeaningAsQt(const QByteArray& bytes) {
  const auto qt = readByQt(bytes);
  if (const auto strict = common::tryParseJSONStrictly(bytes)) {
    ASSERT_TRUE(qt.has_value()) << "read strictly but not by Qt: " << bytes.left(60).toStdString();
    EXPECT_EQ(rebuilt(*strict), asDecoded(*qt)) << bytes.left(60).toStdString();
    // Made into Qt values straight from the read tree: the same again.
    const auto tree = common::json::read(bytes);
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(common::json::toQt(**tree, 0), asDecoded(*qt)) << bytes.left(60).toStdString();
  }
  try {
    const JSONDecoder decoder = common::parseJSON(bytes);
    ASSERT_TRUE(qt.has_value()) << bytes.left(60).toStdString();
    EXPECT_EQ(rebuilt(decoder), asDecoded(*qt));
  } catch (const DecodingError& e) {
    EXPECT_FALSE(qt.has_value()) << bytes.left(60).toStdString();
    EXPECT_EQ(e.debugDescription(), "The given data was not valid JSON.");
  }
}

}  // namespace

TEST(JSONReader, StrictSyntaxCheck) {
  const std::vector<std::pair<QByteArray, bool>> cases = {
      {"{}", true},
      {" [1, -0.5e+3, true, false, null, \"a\\u00e9\\n\"] ", true},
      {"{\"a\": {\"b\": []}}", true},
      {"[\"\xc3\xa9 \xf0\x9f\x98\x80 \\ud83d\\ude00\"]", true},
      {"\"\xc3\xa9\"", false},  // only an object or array at the top
      {"", false},
      {"[1,]", false},
      {"{\"a\" 1}", false},
      {"{\"a\":1,}", false},
      {"[01]", false},
      {"[1.]", false},
      {"[.5]", false},
      {"[1e400]", false},
      {"[\"\\x\"]", false},
      {"[\"tab\there\"]", false},
      {"[\"\xc3\"]", false},
      {"[\"\xc0\x80\"]", false},
      {"[\"\xed\xa0\x80\"]", false},
      {"[\"\\ud800\"]", false},
      {"[\"\\udc00\\ud800\"]", false},
      {"[] []", false},
      {"[tru]", false},
      {"\xef\xbb\xbf[1]", false},
      {QByteArray(600, '[') + QByteArray(600, ']'), false},
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(common::isStrictJSON(text), valid) << text.left(40).toStdString();
    EXPECT_EQ(common::tryParseJSONStrictly(text).has_value(), valid) << text.left(40).toStdString();
    expectSameMeaningAsQt(text);
  }
}

TEST(JSONReader, ReadsValuesAsQtDoes) {
  const QByteArray documents[] = {
      R"({"a":1,"a":2,"b":[{"a":3},{"a":4,"a":null}]})",  // of repeated names the last counts
      R"([-0, -0.0, 0e5, 1E2, 123456789012345678901234567890, 9007199254740993, -1.5e-300, 2.2250738585072014e-308])",
      R"(["\"\\\/\b\f\n\r\t", "\u0000\u00e9\u20AC\ud83d\ude00", "plain", ""])",
      R"({"\u006bey": "escaped name", "key2": {"": true, "\u00e9": false}})",
      "[\"\xef\xbf\xbe\", \"\xf4\x8f\xbf\xbf\"]",
      // Read only by Qt: converted, with the same meaning.
      R"([1., .5, "\ud800", "a	b"])",
      "\xef\xbb\xbf{\"bom\": 1}",
      QByteArray(700, '[') + QByteArray(700, ']'),
  };
  for (const QByteArray& bytes : documents) expectSameMeaningAsQt(bytes);

  for (const auto& zero : common::parseJSON("[-0, -0.0, -0e3]").elements()) {
    EXPECT_FALSE(std::signbit(zero.decodeDouble())) << "Qt reads every negative zero as 0";
  }
  EXPECT_EQ(common::parseJSON(R"({"b":1,"a":2,"b":3})").keys(), (QStringList{"a", "b"}));
}

// U+FEFF at the start of a name or a text is a character of it, raw or
// escaped, as JSON has it: Qt's parser finds such a member by its whole name
// only (though it hands a raw one's name back without it), and every reader
// of the app and the tool agrees.
TEST(JSONReader, AByteOrderMarkAtTheStartOfANameOrTextIsACharacterOfIt) {
  const QString bom(QChar(0xFEFF));
  const QByteArray raw = "\xEF\xBB\xBF";
  const QByteArray escaped = "\\ufeff";
  for (const QByteArray& mark : {raw, escaped}) {
    for (const QByteArray& tail : {QByteArray(), QByteArray(R"(, "only Qt reads this": "\ud800")")}) {
      const QByteArray text = "{\"a\": 1, \"" + mark + "a\": 2, \"t\": \"" + mark + "x\"" + tail + "}";
      SCOPED_TRACE(text.toStdString());
      const QJsonObject qt = QJsonDocument::fromJson(text).object();
      EXPECT_EQ(qt.value("a"), QJsonValue(1));
      EXPECT_EQ(qt.value(bom + "a"), QJsonValue(2));
      const JSONDecoder decoder = common::parseJSON(text);
      EXPECT_EQ(decoder.member("a").decodeInt(), 1);
      EXPECT_EQ(decoder.member(bom + "a").decodeInt(), 2);
      EXPECT_EQ(decoder.member("t").decodeString(), bom + "x");
      EXPECT_EQ(decoder.keys().size(), tail.isEmpty() ? 3 : 4);
      const QJsonObject read = common::json::parseWithQt(text).object();
      EXPECT_EQ(read.value(bom + "a"), QJsonValue(2));
      EXPECT_TRUE(read.keys().contains(bom + "a"));
      EXPECT_EQ(read.value("t"), QJsonValue(bom + "x"));
    }
  }
  // Before the document it is a byte order mark, which readers pass over;
  // anywhere outside a string it is no JSON.
  EXPECT_EQ(common::parseJSON(raw + R"({"a": 1})").keys(), QStringList{"a"});
  EXPECT_FALSE(common::json::parseWithQt(raw + R"({"a": 1})").isNull());
  EXPECT_TRUE(common::json::parseWithQt(R"({"a": )" + raw + "1}").isNull());
  // A text that is no JSON has Qt's error, at its offset in the text as written.
  const QByteArray broken = "{\"" + raw + "a\": 1,}";
  QJsonParseError ours{};
  QJsonParseError qts{};
  EXPECT_TRUE(common::json::parseWithQt(broken, &ours).isNull());
  QJsonDocument::fromJson(broken, &qts);
  EXPECT_EQ(ours.error, qts.error);
  EXPECT_EQ(ours.offset, qts.offset);
}

TEST(JSONReader, CodingPathsOfReadDocuments) {
  const JSONDecoder root = common::parseJSON(R"({"rows":[{"id":"a"},{"\u00e9":[true, 5]}]})");
  try {
    root.member("rows").element(1).member(QString::fromUtf8("é")).element(1).decodeString();
    FAIL() << "expected a type mismatch";
  } catch (const DecodingError& e) {
    EXPECT_EQ(e.codingPath(), (QStringList{"rows", "Index 1", QString::fromUtf8("é"), "Index 1"}));
  }
  const QByteArray text = R"({"x": [{"y": null}]})";
  const auto part = common::tryParseJSONStrictly(text, {"outer", "Index 3"}, 6, text.size() - 1);
  ASSERT_TRUE(part.has_value());
  try {
    part->element(0).member("y").decodeBool();
    FAIL() << "expected a missing value";
  } catch (const DecodingError& e) {
    EXPECT_EQ(e.kind(), DecodingError::Kind::ValueNotFound);
    EXPECT_EQ(e.codingPath(), (QStringList{"outer", "Index 3", "Index 0", "y"}));
  }
}

TEST(JSONReader, MutatedDocumentsMeanWhatQtReads) {
  const QByteArray seed =
      R"({"commandTrees": [{"id": "0F8E", "children": [{"key": 12, "name": "a\"b\u00e9", "on": true}], "x": -1.25e3}],)"
      "\n  \"list\": [null, false, \"\xc3\xa9\xe6\xbc\xa2\", [], {}]}";
  const char alphabet[] = "{}[]\",:\\u0-.eE19 \n\ttfn\xc3\xa9\xed\xf0";
  std::mt19937 rng(11);
  for (int i = 0; i < 3000; ++i) {
    const QByteArray bytes = testsupport::mutatedText(seed, alphabet, rng, 3);
    expectSameMeaningAsQt(bytes);
  }
}

// The reader takes plain runs of strings and white space many bytes at a
// time: special bytes must be found wherever they sit in a run.
TEST(JSONReader, SpecialBytesAtEveryPositionOfLongRuns) {
  const QByteArray specials[] = {"\\\"", "\\\\", "\\n", "\\u00e9", "\xc3\xa9", "\xf0\x9f\x98\x80", "\t", "\x01",
                                 "\xc3", "\x7f", "[", "}"};
  for (const QByteArray& special : specials) {
    for (int at = 0; at < 40; ++at) {
      QByteArray text = QByteArray(at, 'a') + special + QByteArray(40 - at, 'b');
      expectSameMeaningAsQt("[\"" + text + "\"]");
      expectSameMeaningAsQt("{\"" + text + "\": 1}");
    }
  }
  for (int spaces = 0; spaces < 40; ++spaces) {
    for (const char* breakBefore : {"", "\n", "\r\n", "\t"}) {
      const QByteArray gap = QByteArray(breakBefore) + QByteArray(spaces, ' ');
      const QByteArray text = "{" + gap + "\"a\"" + gap + ":" + gap + "[" + gap + "1" + gap + "," + gap + "x" + gap + "]" + gap + "}";
      expectSameMeaningAsQt(text);  // 'x' makes it invalid: found after any gap
      QByteArray valid = text;
      valid.replace('x', '2');
      ASSERT_TRUE(common::tryParseJSONStrictly(valid).has_value()) << spaces;
      EXPECT_EQ(common::parseJSON(valid).member("a").element(1).decodeInt(), 2);
    }
  }
}

namespace {

// The end of the container at `p` by the plain rule, one byte at a time.
const char* containerEndByteByByte(const char* p, const char* end) {
  int depth = 0;
  bool inString = false;
  for (; p < end; ++p) {
    if (inString) {
      if (*p == '\\') {
        ++p;
        continue;
      }
      if (*p == '"') inString = false;
    } else if (*p == '"') {
      inString = true;
    } else if (*p == '{' || *p == '[') {
      if (++depth > 1024) return nullptr;
    } else if (*p == '}' || *p == ']') {
      if (--depth == 0) return p + 1;
    }
  }
  return nullptr;
}

}  // namespace

TEST(JSONScan, ContainerEndsWhereAByteWalkFindsThem) {
  // Texts of structural bytes, quotes and escapes, long enough to span many
  // 64-byte blocks, with runs of plain text between.
  std::mt19937 random(58);
  const char alphabet[] = {'{', '}', '[', ']', '"', '"', '\\', 'a', ' ', ','};
  for (int round = 0; round < 4000; ++round) {
    const bool withEscapes = round % 2 == 0;
    // Opened deep enough for whole blocks to pass without reaching the end.
    QByteArray text = QByteArray(1 + int(random() % 40), round % 3 == 0 ? '{' : '[');
    const int length = 1 + int(random() % 600);
    for (int i = 0; i < length; ++i) {
      char c = alphabet[random() % sizeof alphabet];
      if (c == '\\' && !withEscapes) c = 'b';
      if (random() % 4 == 0) text.append(QByteArray(int(random() % 70), 'x'));
      text.append(c);
    }
    const char* begin = text.constData();
    const char* end = begin + text.size();
    const char* expected = containerEndByteByByte(begin, end);
    const char* found = common::skipJSONValue(begin, end);
    ASSERT_EQ(found ? found - begin : -1, expected ? expected - begin : -1) << text.constData();
  }
}

// Long texts are measured in stretches side by side past the part walked
// first (four megabytes): wherever the container closes, nests too deep or a
// string or escape crosses a stretch, the end is the one a byte walk finds.
TEST(JSONScan, LongContainersEndWhereAByteWalkFindsThem) {
  constexpr qsizetype kWalked = 4 * 1024 * 1024;
  QByteArray rows;
  while (rows.size() < 9 * 1024 * 1024) rows += "{\"a\": \"x[}{\", \"b\": [1, {\"c\": \"]]\"}], \"d\": [[[\"q\"]]]},\n";
  const qsizetype middle = rows.size() / 2;  // past the part walked, in the first window measured
  const qsizetype later = rows.size() - 1024 * 1024;  // in the second window
  auto withAt = [&rows](qsizetype at, const QByteArray& inserted) {
    while (rows.at(at) != '\n') ++at;  // between two rows
    return rows.left(at + 1) + inserted + rows.mid(at + 1);
  };
  const QByteArray trailer = ", \"z\": [\"\\\"\"]]" + QByteArray(100, ']');
  const QByteArray longString = "\"" + QByteArray(1536 * 1024, '[') + "}\",\n";
  const QByteArray cases[] = {
      "[" + rows + "{}]" + trailer,
      "{\"k\": [" + rows + "{}]}" + trailer,
      "[" + withAt(middle, "\"\\\"]\\\\\", ") + "{}]" + trailer,  // escapes mid-way
      "[" + rows,                                                  // never closed
      "[" + withAt(middle, QByteArray(1030, '[') + QByteArray(1030, ']') + ",") + "{}]",  // too deep
      "[" + withAt(middle, QByteArray(1000, '[') + QByteArray(1000, ']') + ",") + "{}]" + trailer,
      "[" + withAt(middle, "]") + "{}]" + trailer,                // closed early
      "[" + withAt(middle, longString) + "{}]" + trailer,          // a string across stretches
      "[" + withAt(kWalked - 40, longString) + withAt(middle, "\"\\\\\",") + "]",
      "[" + withAt(later, "]") + "{}]" + trailer,  // closed in a later window
      "[" + rows.left(kWalked / 2) + "]" + trailer,  // closed within the part walked
  };
  for (const QByteArray& text : cases) {
    const char* begin = text.constData();
    const char* end = begin + text.size();
    const char* expected = containerEndByteByByte(begin, end);
    const char* found = common::skipJSONValue(begin, end);
    EXPECT_EQ(found ? found - begin : -1, expected ? expected - begin : -1) << text.size();
  }
}

TEST(JSONScan, ContainerEdgesAtBlockBoundaries) {
  struct Case {
    QByteArray text;
    qsizetype end;  // -1: no end
  };
  const QByteArray deep = QByteArray(1024, '[') + QByteArray(1024, ']');
  const QByteArray tooDeep = QByteArray(1025, '[') + QByteArray(1025, ']');
  const QByteArray padded = "[\"" + QByteArray(61, 'x');  // the string runs on over the block's end
  const Case cases[] = {
      {deep, deep.size()},
      {tooDeep, -1},
      {"[" + QByteArray(62, ' ') + "\\]" + QByteArray(100, ' '), 65},  // a backslash outside a string escapes nothing
      {padded + "]\"]" + QByteArray(80, ' '), padded.size() + 3},
      {"[\"" + QByteArray(61, 'x') + "\\\"]\"]" + QByteArray(80, ' '), 68},  // an escape across the block's end
      {"[\"" + QByteArray(200, 'x') + "\\", -1},                             // the text ends in an escape
      {"{\"a\": [1, 2, {\"b\": \"}\"}]}" + QByteArray(100, ' '), 25},
      {"[" + QByteArray(300, ' '), -1},
  };
  for (const Case& c : cases) {
    const char* begin = c.text.constData();
    const char* found = common::skipJSONValue(begin, begin + c.text.size());
    EXPECT_EQ(found ? found - begin : -1, c.end) << c.text.left(80).constData();
  }
}
