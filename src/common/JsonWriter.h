#pragma once
// The one JSON writer of the project: stable bytes for the same value.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringView>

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

// Appends `value` written pretty as it stands at `depth`: the bytes of
// appendJsonIndented(out, writeJson(value), depth), without the extra copy.
void appendJsonAt(QByteArray& out, const QJsonValue& value, int depth);

// The text of a number as the writer writes it ("3", "0.25", "1e+30").
QByteArray formatJsonNumber(double value);

// Pieces of the writer for code that writes JSON text itself, byte for byte as
// writeJson would.
//
// A string (quotes included) of `length` UTF-16 code units takes at most this
// many bytes.
constexpr qsizetype maxJsonStringSize(qsizetype length) { return 2 + 6 * length; }
// Writes `text` as a quoted JSON string at `dest`, which has room for
// maxJsonStringSize(text.size()) bytes; returns the end of what was written.
char* writeJsonString(char* dest, QStringView text, bool escapeSlashes = false);
void appendJsonString(QByteArray& out, QStringView text, bool escapeSlashes = false);

// A number takes at most this many bytes.
constexpr int kMaxJsonNumberSize = 32;
// Writes formatJsonNumber(value) at `dest` (room for kMaxJsonNumberSize bytes);
// returns the end.
char* writeJsonNumber(char* dest, double value);
void appendJsonNumber(QByteArray& out, double value);

}  // namespace common
