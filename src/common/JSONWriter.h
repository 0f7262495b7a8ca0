#pragma once
// The one JSON writer of the project: stable bytes for the same value.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringView>

namespace common {

struct JSONWriteOptions {
  bool pretty = true;          // two-space indent, one member per line
  bool escapeSlashes = false;  // write "/" as "\/"
};

// Pretty text indents each nesting level by two more blanks up to this level;
// deeper lines stay there, so that the size of a deeply nested value grows
// with its depth, not with the square of it.
inline constexpr int kMaxJSONIndentLevel = 32;

// Writes `value` with object keys sorted (by UTF-16 code units, as QJsonObject
// orders them), whole numbers without a fraction, non-ASCII as UTF-8.
// No trailing line feed.
QByteArray writeJSON(const QJsonValue& value, const JSONWriteOptions& options = {});
QByteArray writeJSON(const QJsonObject& value, const JSONWriteOptions& options = {});
QByteArray writeJSON(const QJsonArray& value, const JSONWriteOptions& options = {});

// Compact form with "/" escaped, as one-line protocol messages want it.
inline QByteArray writeCompactJSON(const QJsonValue& value, bool escapeSlashes = true) {
  return writeJSON(value, JSONWriteOptions{false, escapeSlashes});
}

// Appends pretty JSON text written at depth 0 so that it sits at `depth`: two
// more blanks per level after every line feed, up to kMaxJSONIndentLevel
// (strings never hold a raw line feed, so every one is layout).
void appendJSONIndented(QByteArray& out, const QByteArray& text, int depth);
// The indentation of a line at `depth`, after its line feed.
void appendJSONIndent(QByteArray& out, int depth);

// Appends `value` written pretty as it stands at `depth`: the bytes of
// appendJSONIndented(out, writeJSON(value), depth), without the extra copy.
void appendJSONAt(QByteArray& out, const QJsonValue& value, int depth);

// The text of a number as the writer writes it ("3", "0.25", "1e+30").
QByteArray formatJSONNumber(double value);

// Pieces of the writer for code that writes JSON text itself, byte for byte as
// writeJSON would.
//
// A string (quotes included) of `length` UTF-16 code units takes at most this
// many bytes.
constexpr qsizetype maxJSONStringSize(qsizetype length) { return 2 + 6 * length; }
// Writes `text` as a quoted JSON string at `dest`, which has room for
// maxJSONStringSize(text.size()) bytes; returns the end of what was written.
char* writeJSONString(char* dest, QStringView text, bool escapeSlashes = false);
void appendJSONString(QByteArray& out, QStringView text, bool escapeSlashes = false);

// A number takes at most this many bytes.
constexpr int kMaxJSONNumberSize = 32;
// Writes formatJSONNumber(value) at `dest` (room for kMaxJSONNumberSize bytes);
// returns the end.
char* writeJSONNumber(char* dest, double value);
void appendJSONNumber(QByteArray& out, double value);

}  // namespace common
