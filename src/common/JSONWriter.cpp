/*
 * Turns Qt JSON values into bytes by appending to one caller-supplied QByteArray. A value enters
 * at writeValue, writeObject or writeArray, which call one another and pass the depth down, while
 * strings and numbers end in pointer-based writers that do no bounds checks of their own. The
 * append functions around those writers provide the room first and then keep just the part that
 * was filled.
 */
#include "common/JSONWriter.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace common {
namespace {

void writeString(QByteArray& out, const QString& text, bool escapeSlashes) {
  appendJSONString(out, text, escapeSlashes);
}

// The line feed goes before a line, not after it, so the text ends at its last bracket without a
// trailing line feed.
void indent(QByteArray& out, int depth) {
  out.append('\n');
  appendJSONIndent(out, depth);
}

// Declared ahead because objects and arrays recurse through it; each level of nesting in the value
// uses further stack frames.
void writeValue(QByteArray& out, const QJsonValue& value, const JSONWriteOptions& o, int depth);

void writeObject(QByteArray& out, const QJsonObject& object, const JSONWriteOptions& o, int depth) {
  // Without this early return, pretty output would put a line feed between the braces of an empty
  // object.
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
  // The closing brace lines up with the line the object started on, so it takes `depth`, one less
  // than the members.
  if (o.pretty) indent(out, depth);
  out.append('}');
}

void writeArray(QByteArray& out, const QJsonArray& array, const JSONWriteOptions& o, int depth) {
  if (array.isEmpty()) {
    out.append("[]");
    return;
  }
  out.append('[');
  bool first = true;
  for (const QJsonValue& element : array) {
    if (!first) out.append(',');
    first = false;
    if (o.pretty) indent(out, depth + 1);
    writeValue(out, element, o, depth + 1);
  }
  if (o.pretty) indent(out, depth);
  out.append(']');
}

// `depth` is the level of the line the value starts on. The value itself is not indented here,
// since it may follow a member name on the same line.
void writeValue(QByteArray& out, const QJsonValue& value, const JSONWriteOptions& o, int depth) {
  switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: out.append("null"); break;
    case QJsonValue::Bool: out.append(value.toBool() ? "true" : "false"); break;
    case QJsonValue::Double: appendJSONNumber(out, value.toDouble()); break;
    case QJsonValue::String: writeString(out, value.toString(), o.escapeSlashes); break;
    case QJsonValue::Array: writeArray(out, value.toArray(), o, depth); break;
    case QJsonValue::Object: writeObject(out, value.toObject(), o, depth); break;
  }
}

}  // namespace

char* writeJSONString(char* dest, QStringView text, bool escapeSlashes) {
  static constexpr char kHex[] = "0123456789abcdef";
  char* d = dest;
  *d++ = '"';
  // Straight from the UTF-16 form to escaped UTF-8, without a temporary copy.
  const char16_t* p = text.utf16();
  const char16_t* const end = p + text.size();
  while (p < end) {
#ifdef __SSE2__
    // Runs of characters written as they are, eight at a time. Storing eight
    // bytes is safe: eight code units left have room for far more.
    const __m128i space = _mm_set1_epi16(0x20);
    // The compare is "greater than", so 0x7F itself is copied as it is, just as in the loop for
    // single units below.
    const __m128i del = _mm_set1_epi16(0x7F);
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16('\\');
    // With slashes left alone this repeats the quote test, which changes nothing and spares the
    // loop a branch.
    const __m128i slash = _mm_set1_epi16(escapeSlashes ? '/' : '"');
    while (end - p >= 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // Signed compares: units from 0x8000 count as below the space.
      __m128i escaped = _mm_or_si128(_mm_cmplt_epi16(v, space), _mm_cmpgt_epi16(v, del));
      escaped = _mm_or_si128(escaped, _mm_cmpeq_epi16(v, quote));
      escaped = _mm_or_si128(escaped, _mm_cmpeq_epi16(v, backslash));
      escaped = _mm_or_si128(escaped, _mm_cmpeq_epi16(v, slash));
      // Stored before the mask is looked at: if some unit needs work, `d` moves only past the
      // plain ones and later writes replace the rest.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v, v));
      const int mask = _mm_movemask_epi8(escaped);
      if (mask == 0) {
        p += 8;
        d += 8;
        continue;
      }
      // The byte mask has two bits per unit, hence the halving. For abc"defg the quote is unit 3,
      // the lowest set bit is 6, and 6 / 2 = 3 units are kept.
      const int plain = __builtin_ctz(static_cast<unsigned>(mask)) / 2;
      p += plain;
      d += plain;
      break;
    }
    // The run may have used up the text exactly; reading on would go past its end.
    if (p == end) break;
#endif
    const char16_t c = *p++;
    if (c < 0x80) {
      if (c >= 0x20 && c != u'"' && c != u'\\' && (c != u'/' || !escapeSlashes)) {
        *d++ = static_cast<char>(c);
        continue;
      }
      *d++ = '\\';
      switch (c) {
        case u'"': *d++ = '"'; break;
        case u'\\': *d++ = '\\'; break;
        case u'/': *d++ = '/'; break;
        case u'\n': *d++ = 'n'; break;
        case u'\r': *d++ = 'r'; break;
        case u'\t': *d++ = 't'; break;
        case u'\b': *d++ = 'b'; break;
        case u'\f': *d++ = 'f'; break;
        default:
          *d++ = 'u';
          *d++ = '0';
          *d++ = '0';
          *d++ = kHex[c >> 4];
          *d++ = kHex[c & 0xF];
      }
    } else if (c < 0x800) {
      *d++ = static_cast<char>(0xC0 | (c >> 6));
      *d++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
      // Takes the second unit of the pair as well. D83D DE00 gives U+1F600, written as F0 9F 98
      // 80.
      const char32_t u = QChar::surrogateToUcs4(c, *p++);
      *d++ = static_cast<char>(0xF0 | (u >> 18));
      *d++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      *d++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      *d++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      // A lone surrogate cannot be written as UTF-8: the replacement character, as QString::toUtf8 does.
      const char16_t v = QChar::isSurrogate(c) ? char16_t(0xFFFD) : c;
      *d++ = static_cast<char>(0xE0 | (v >> 12));
      *d++ = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
      *d++ = static_cast<char>(0x80 | (v & 0x3F));
    }
  }
  *d++ = '"';
  return d;
}

// Grows to the worst case, then cuts back to what was written: "abc" gets 20 bytes and keeps 5.
// The start is held as an offset because resizing can move the buffer.
void appendJSONString(QByteArray& out, QStringView text, bool escapeSlashes) {
  const qsizetype start = out.size();
  out.resize(start + maxJSONStringSize(text.size()));  // grows geometrically
  char* const end = writeJSONString(out.data() + start, text, escapeSlashes);
  out.resize(end - out.constData());
}

// Returns the end and writes no terminating zero, so callers must take the length from the
// pointer.
char* writeJSONNumber(char* dest, double value) {
  if (!std::isfinite(value)) {  // JSON has no NaN or infinity
    std::memcpy(dest, "null", 4);
    return dest + 4;
  }
  // Below 2^53 a whole double converts exactly to long long, so 3.0 gives "3" and -0.0 gives "0".
  // Larger values such as 1e30 take the floating form.
  if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0) {
    return std::to_chars(dest, dest + kMaxJSONNumberSize, static_cast<long long>(value)).ptr;
  }
  return std::to_chars(dest, dest + kMaxJSONNumberSize, value).ptr;  // shortest round-trip form
}

void appendJSONNumber(QByteArray& out, double value) {
  char buf[kMaxJSONNumberSize];
  out.append(buf, writeJSONNumber(buf, value) - buf);
}

QByteArray formatJSONNumber(double value) {
  char buf[kMaxJSONNumberSize];
  return QByteArray(buf, writeJSONNumber(buf, value) - buf);
}

// The clamp also keeps the read inside the shared block of blanks; a negative depth adds nothing.
void appendJSONIndent(QByteArray& out, int depth) {
  static const QByteArray spaces(kMaxJSONIndentLevel * 2, ' ');
  out.append(spaces.constData(), std::clamp(depth, 0, kMaxJSONIndentLevel) * 2);
}

void appendJSONIndented(QByteArray& out, const QByteArray& bytes, int depth) {
  const char* const text = bytes.constData();
  const char* const end = text + bytes.size();
  const int added = std::clamp(depth, 0, kMaxJSONIndentLevel) * 2;
  // Each line gains at most `added` blanks: room for all of them is made at
  // once, and the lines are copied in with plain stores.
  const qsizetype start = out.size();
  // An upper bound: at depth 2, a text with three line feeds gets 12 extra bytes.
  out.resize(start + bytes.size() + std::count(text, end, '\n') * added);
  char* d = out.data() + start;
  const char* from = text;
  for (;;) {
    const void* found = std::memchr(from, '\n', size_t(end - from));
    const char* nl = found ? static_cast<const char*>(found) : end;
    std::memcpy(d, from, size_t(nl - from));
    d += nl - from;
    // The piece after the last line feed has been copied by now, so a text without any line feed
    // is appended unchanged.
    if (!found) break;
    *d++ = '\n';
    // The line's own blanks tell its level in the text.
    const char* blanks = nl + 1;
    while (blanks < end && *blanks == ' ') ++blanks;
    // The sum is clamped, not the two parts, so lines stop at the same level as when written in
    // place. Four blanks at depth 3 give level 5, ten blanks; level 3 at depth 31 gives 32, not
    // 34.
    const int level = std::clamp(int((blanks - nl - 1) / 2) + depth, 0, kMaxJSONIndentLevel);
    std::memset(d, ' ', size_t(level) * 2);
    d += level * 2;
    from = blanks;
  }
  // Lines held at the deepest level gained less than was reserved, so the surplus is cut off.
  out.resize(d - out.constData());
}

// Default options: pretty, with slashes unescaped. The first line gets no indentation, as the
// caller has already placed it.
void appendJSONAt(QByteArray& out, const QJsonValue& value, int depth) { writeValue(out, value, {}, depth); }

QByteArray writeJSON(const QJsonValue& value, const JSONWriteOptions& options) {
  QByteArray out;
  out.reserve(4096);
  writeValue(out, value, options, 0);
  return out;
}

QByteArray writeJSON(const QJsonObject& value, const JSONWriteOptions& options) {
  QByteArray out;
  writeObject(out, value, options, 0);
  return out;
}

QByteArray writeJSON(const QJsonArray& value, const JSONWriteOptions& options) {
  QByteArray out;
  writeArray(out, value, options, 0);
  return out;
}

}  // namespace common
