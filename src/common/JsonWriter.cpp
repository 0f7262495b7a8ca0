/*
 * Turns Qt JSON values into UTF-8 text in a single pass, appending to one growing QByteArray. The
 * writeJson overloads start at depth 0 and hand over to writeValue, writeObject and writeArray,
 * which call each other down the tree. Strings go through writeString, and numbers through
 * formatJsonNumber. Depth matters only for the line breaks that pretty output gets from indent.
 */
#include "common/JsonWriter.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace common {
namespace {

// Expects c below 0x80: the cast to char at the end would cut anything larger, so writeString
// encodes those units itself.
void appendEscapedAscii(QByteArray& out, char16_t c, bool escapeSlashes) {
  switch (c) {
    case u'"': out.append("\\\"", 2); return;
    case u'\\': out.append("\\\\", 2); return;
    case u'\n': out.append("\\n", 2); return;
    case u'\r': out.append("\\r", 2); return;
    case u'\t': out.append("\\t", 2); return;
    case u'\b': out.append("\\b", 2); return;
    case u'\f': out.append("\\f", 2); return;
    case u'/':
      if (escapeSlashes) out.append("\\/", 2);
      else out.append('/');
      return;
    default:
      if (c < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
        out.append(buf, 6);
      } else {
        out.append(static_cast<char>(c));
      }
  }
}

// Writes the string as UTF-8 straight from its UTF-16 form (no temporary copy).
void writeString(QByteArray& out, const QString& text, bool escapeSlashes) {
  out.append('"');
  const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
  const char16_t* end = p + text.size();
  while (p < end) {
    const char16_t c = *p++;
    if (c < 0x80) {
      appendEscapedAscii(out, c, escapeSlashes);
    } else if (c < 0x800) {
      // Two-byte form, for example U+00E9: 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 & 0x3F is 0x29,
      // giving 0xA9.
      const char bytes[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      out.append(bytes, 2);
    } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
      // The pair D83D DE00 becomes U+1F600, written F0 9F 98 80. The increment consumes the second
      // half; a high half at the very end of the text fails the p < end test and is replaced
      // below.
      const char32_t u = QChar::surrogateToUcs4(c, *p++);
      const char bytes[4] = {static_cast<char>(0xF0 | (u >> 18)), static_cast<char>(0x80 | ((u >> 12) & 0x3F)),
                             static_cast<char>(0x80 | ((u >> 6) & 0x3F)), static_cast<char>(0x80 | (u & 0x3F))};
      out.append(bytes, 4);
    } else {
      // A lone surrogate cannot be written as UTF-8: the replacement character, as QString::toUtf8 does.
      const char16_t v = QChar::isSurrogate(c) ? char16_t(0xFFFD) : c;
      const char bytes[3] = {static_cast<char>(0xE0 | (v >> 12)), static_cast<char>(0x80 | ((v >> 6) & 0x3F)),
                             static_cast<char>(0x80 | (v & 0x3F))};
      out.append(bytes, 3);
    }
  }
  out.append('"');
}

// Breaks the line and writes two blanks per level, in slices of the shared 256: depth 200 needs
// 400, appended as 256 and 144.
void indent(QByteArray& out, int depth) {
  static const QByteArray spaces(256, ' ');
  out.append('\n');
  int n = depth * 2;
  while (n > 0) {
    const int chunk = std::min(n, 256);
    out.append(spaces.constData(), chunk);
    n -= chunk;
  }
}

void writeValue(QByteArray& out, const QJsonValue& value, const JsonWriteOptions& o, int depth);

// Members sit one level deeper than the closing brace, which returns to depth. An empty object
// stays "{}" even in pretty output.
void writeObject(QByteArray& out, const QJsonObject& object, const JsonWriteOptions& o, int depth) {
  if (object.isEmpty()) {
    out.append("{}");
    return;
  }
  out.append('{');
  bool first = true;
  // QJsonObject iterates its keys in sorted order.
  for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
    if (!first) out.append(',');
    first = false;
    if (o.pretty) indent(out, depth + 1);
    writeString(out, it.key(), o.escapeSlashes);
    out.append(o.pretty ? ": " : ":");
    writeValue(out, it.value(), o, depth + 1);
  }
  if (o.pretty) indent(out, depth);
  out.append('}');
}

void writeArray(QByteArray& out, const QJsonArray& array, const JsonWriteOptions& o, int depth) {
  if (array.isEmpty()) {
    out.append("[]");
    return;
  }
  out.append('[');
  bool first = true;
  for (const QJsonValue& element : array) {
    // The comma goes before every element except the first, so none trails after the last, which
    // JSON forbids.
    if (!first) out.append(',');
    first = false;
    if (o.pretty) indent(out, depth + 1);
    writeValue(out, element, o, depth + 1);
  }
  if (o.pretty) indent(out, depth);
  out.append(']');
}

void writeValue(QByteArray& out, const QJsonValue& value, const JsonWriteOptions& o, int depth) {
  switch (value.type()) {
    case QJsonValue::Null:
    // Undefined has no JSON form; null keeps the text valid.
    case QJsonValue::Undefined: out.append("null"); break;
    case QJsonValue::Bool: out.append(value.toBool() ? "true" : "false"); break;
    case QJsonValue::Double: out.append(formatJsonNumber(value.toDouble())); break;
    case QJsonValue::String: writeString(out, value.toString(), o.escapeSlashes); break;
    case QJsonValue::Array: writeArray(out, value.toArray(), o, depth); break;
    case QJsonValue::Object: writeObject(out, value.toObject(), o, depth); break;
  }
}

}  // namespace

QByteArray formatJsonNumber(double value) {
  if (!std::isfinite(value)) return "null";  // JSON has no NaN or infinity
  // Whole values below 2^53 in size fit a long long exactly and print as plain digits: 3.0 gives
  // "3", and -0.0 gives "0". A larger one such as 1e+30 is left to the general form below.
  if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
    return QByteArray(buf, int(res.ptr - buf));
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);  // shortest round-trip form
  return QByteArray(buf, int(res.ptr - buf));
}

void appendJsonIndented(QByteArray& out, const char* text, qsizetype size, const QByteArray& indent) {
  qsizetype from = 0;
  while (from < size) {
    const void* found = std::memchr(text + from, '\n', static_cast<size_t>(size - from));
    if (!found) break;
    const qsizetype nl = static_cast<const char*>(found) - text;
    // Copies up to and including the line feed, then adds the indent, so the first line gets none.
    // With two blanks, "{\n}" becomes "{\n  }". text must not point into out, since appending can
    // move its buffer.
    out.append(text + from, nl - from + 1).append(indent);
    from = nl + 1;
  }
  out.append(text + from, size - from);
}

QByteArray writeJson(const QJsonValue& value, const JsonWriteOptions& options) {
  QByteArray out;
  out.reserve(4096);
  writeValue(out, value, options, 0);
  return out;
}

QByteArray writeJson(const QJsonObject& value, const JsonWriteOptions& options) {
  QByteArray out;
  writeObject(out, value, options, 0);
  return out;
}

QByteArray writeJson(const QJsonArray& value, const JsonWriteOptions& options) {
  QByteArray out;
  writeArray(out, value, options, 0);
  return out;
}

}  // namespace common
