#pragma once
// The tool's untyped JSON value. It is a QJsonValue with the tool's own
// equality: texts compare under Unicode canonical equivalence, numbers by
// numeric value, objects and arrays member by member. Every number is held as
// a double, so 1 and 1.0 are the same value.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace cli {

class JSONValue : public QJsonValue {
 public:
  using QJsonValue::QJsonValue;
  JSONValue() : QJsonValue(QJsonValue::Null) {}
  JSONValue(const QJsonValue& value) : QJsonValue(value) {}  // NOLINT: implicit on purpose
  JSONValue(const QJsonValueRef& value) : QJsonValue(QJsonValue(value)) {}
  JSONValue(const QJsonValueConstRef& value) : QJsonValue(QJsonValue(value)) {}

  bool operator==(const JSONValue& other) const;
  bool operator!=(const JSONValue& other) const { return !(*this == other); }
};

// Equality by the tool's rules (see JSONValue).
bool jsonEquals(const QJsonValue& a, const QJsonValue& b);

// Pretty-printed, keys sorted, no trailing line feed (the shared encoder).
QByteArray encodeJSON(const QJsonValue& value);
// The same bytes as encodeJSON, with the elements of large arrays directly
// inside the object written on several threads (large configuration files).
// Members made on demand: `encode(depth)` gives the member's value as the
// shared writer would write it at that depth, in pieces to be joined (large
// texts are copied once, into the whole document).
using JSONPieces = std::vector<QByteArray>;
struct LazyMember {
  QString key;
  std::function<JSONPieces(int depth)> encode;
};
// `depth` is the level the object stands at.
QByteArray encodeJSONObjectInParallel(const QJsonObject& object, std::vector<LazyMember> lazy = {}, int depth = 0);
// An array of `count` elements made by `elementAt`, written on several threads.
JSONPieces encodeArrayPiecesInParallel(qsizetype count, const std::function<QJsonValue(qsizetype)>& elementAt,
                                       int depth);
// The same with each element written by `appendElement(out, index, depth)`.
JSONPieces encodeArrayPiecesInParallel(qsizetype count,
                                       const std::function<void(QByteArray&, qsizetype, int)>& appendElement,
                                       int depth);
QByteArray encodeArrayInParallel(qsizetype count, const std::function<QJsonValue(qsizetype)>& elementAt, int depth);
// The pieces joined, copied once into a buffer of their total size.
QByteArray joinPieces(const JSONPieces& pieces);
// Runs work(begin, end) over [0, count) in a few chunks on several threads,
// each chunk at least `minimumChunk` long.
void parallelFor(qsizetype count, const std::function<void(qsizetype, qsizetype)>& work, qsizetype minimumChunk = 256);
// Compact with sorted keys ("{}" when it cannot be written).
QString compactJSONString(const QJsonValue& value);

// Reads a whole JSON document (any top-level value). nullopt when the bytes
// are not JSON; `error` then holds the reader's description.
std::optional<QJsonValue> parseJSON(const QByteArray& bytes, QString* error = nullptr);

// Whether the text from `begin` to `end` is one JSON value with white space
// around it, as a JSON reader accepts it (strings with valid escapes and no
// control characters, numbers, literals, containers), its containers nested
// at most `maxDepth` deep. Reads without building any value.
bool isJSONText(const char* begin, const char* end, int maxDepth);

// A number as a whole number, dropping any fraction; nullopt when not a
// number, not finite or outside the signed 64-bit range.
std::optional<qint64> wholeNumber(const QJsonValue& value);

// What "add" does when the new binding's identity is already taken.
enum class IfExistsPolicy { error, skip, replace };
std::optional<IfExistsPolicy> ifExistsPolicy(const QString& rawValue);

// Where a hold sequence continues after the action ("root", "stay",
// "parent", "level:N").
struct HoldContinuationOption {
  enum class Kind { root, stay, parent, level };
  Kind kind = Kind::root;
  qint64 level = 0;
  static std::optional<HoldContinuationOption> parse(const QString& text);
};

}  // namespace cli
