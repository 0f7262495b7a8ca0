#pragma once
// The one JSON writer of the project: stable bytes for the same value.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace common {

struct JsonWriteOptions {
  bool pretty = true;          // two-space indent, one member per line
  bool escapeSlashes = false;  // write "/" as "\/"
};

// Writes `value` with object keys sorted (by UTF-16 code units, as QJsonObject
// orders them), whole numbers without a fraction, non-ASCII as UTF-8.
// No trailing line feed.
QByteArray writeJson(const QJsonValue& value, const JsonWriteOptions& options = {});
QByteArray writeJson(const QJsonObject& value, const JsonWriteOptions& options = {});
QByteArray writeJson(const QJsonArray& value, const JsonWriteOptions& options = {});

// Compact form with "/" escaped, as one-line protocol messages want it.
inline QByteArray writeCompactJson(const QJsonValue& value, bool escapeSlashes = true) {
  return writeJson(value, JsonWriteOptions{false, escapeSlashes});
}

// Appends pretty JSON text written at depth 0 so that it sits at `depth`: two
// more blanks per level after every line feed (strings never hold a raw line
// feed, so every one is layout).
// The general form puts `indent` after every line feed.
void appendJsonIndented(QByteArray& out, const char* text, qsizetype size, const QByteArray& indent);
inline void appendJsonIndented(QByteArray& out, const QByteArray& text, int depth) {
  appendJsonIndented(out, text.constData(), text.size(), QByteArray(depth * 2, ' '));
}

// The text of a number as the writer writes it ("3", "0.25", "1e+30").
QByteArray formatJsonNumber(double value);

}  // namespace common
