/*
 * Compares, writes, reads and checks JSON values, and turns a few option words into typed values.
 * Large output is split into pieces that several threads fill and that are then appended in order:
 * encodeJSONObjectInParallel goes through appendObject and appendValue, which hand big arrays to
 * encodeArrayPiecesInParallel and the rest to the shared writer. Callbacks given to the parallel
 * functions can therefore run at the same time for different elements and must allow that. For
 * input, parseJSON builds a value, while isJSONText scans the bytes against the grammar without
 * building anything.
 */
#include "cli/JSONValue.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/JSONTree.h"
#include "common/JSONWriter.h"

namespace cli {

// Compares by content, recursively. Numbers are compared as doubles, arrays by position and
// objects without regard to order.
bool jsonEquals(const QJsonValue& a, const QJsonValue& b) {
  if (a.type() != b.type()) {
    // Undefined (a missing member) reads as null.
    const bool aNull = a.isNull() || a.isUndefined();
    const bool bNull = b.isNull() || b.isUndefined();
    return aNull && bNull;
  }
  switch (a.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return true;
    case QJsonValue::Bool: return a.toBool() == b.toBool();
    case QJsonValue::Double: return a.toDouble() == b.toDouble();
    case QJsonValue::String: {
      const QString x = a.toString();
      const QString y = b.toString();
      // The cheap test comes first, since normalizing allocates. Strings that differ are then
      // compared in decomposed form, so an é stored as one code point equals an e followed by a
      // combining accent. Object keys get no such treatment and must match exactly.
      if (x == y) return true;
      return x.normalized(QString::NormalizationForm_D) == y.normalized(QString::NormalizationForm_D);
    }
    case QJsonValue::Array: {
      const QJsonArray x = a.toArray();
      const QJsonArray y = b.toArray();
      if (x.size() != y.size()) return false;
      for (qsizetype i = 0; i < x.size(); ++i) {
        if (!jsonEquals(x.at(i), y.at(i))) return false;
      }
      return true;
    }
    case QJsonValue::Object: {
      const QJsonObject x = a.toObject();
      const QJsonObject y = b.toObject();
      // With equal sizes, finding each key of x in y proves that the key sets are the same, so y
      // needs no second pass. A member that is present with null differs from one that is absent.
      if (x.size() != y.size()) return false;
      for (auto it = x.constBegin(); it != x.constEnd(); ++it) {
        auto other = y.constFind(it.key());
        if (other == y.constEnd()) return false;
        if (!jsonEquals(it.value(), other.value())) return false;
      }
      return true;
    }
  }
  return false;
}

bool JSONValue::operator==(const JSONValue& other) const { return jsonEquals(*this, other); }

QByteArray encodeJSON(const QJsonValue& value) { return common::writeJSON(value); }

JSONPieces encodeArrayPiecesInParallel(qsizetype count, const std::function<QJsonValue(qsizetype)>& elementAt,
                                       int depth) {
  // Wraps the value-returning callback as one that appends text and calls the overload below.
  // Capturing elementAt by reference is fine because that call joins its threads before it
  // returns.
  return encodeArrayPiecesInParallel(
      count,
      std::function<void(QByteArray&, qsizetype, int)>(
          [&elementAt](QByteArray& out, qsizetype i, int at) { common::appendJSONAt(out, elementAt(i), at); }),
      depth);
}

// Returns the opening bracket, one piece for each chunk and the closing bracket, which give the
// array's text when appended in order. The depth is that of the array itself; its elements are
// indented one level further, by two blanks a level.
JSONPieces encodeArrayPiecesInParallel(qsizetype count,
                                       const std::function<void(QByteArray&, qsizetype, int)>& appendElement,
                                       int depth) {
  // Without this an empty array would come out as brackets with a line break between them.
  if (count == 0) return {QByteArrayLiteral("[]")};
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  // At most 8 chunks and about 256 elements or more in each, so small arrays stay on the calling
  // thread. For 1000 elements on 8 cores, 1000 / 256 gives 3 chunks. hardware_concurrency() may
  // return 0, hence the floor of 1 above.
  const qsizetype chunks = std::min<qsizetype>(std::min<qsizetype>(hardware, 8), std::max<qsizetype>(1, count / 256));
  JSONPieces pieces(static_cast<size_t>(chunks) + 2);
  pieces.front() = QByteArrayLiteral("[");
  const QByteArray pad((depth + 1) * 2, ' ');
  auto work = [&](qsizetype chunk) {
    // Multiplying before dividing spreads the remainder and makes each end the next chunk's begin:
    // 1000 elements in 3 chunks give 0 to 333, 333 to 666 and 666 to 1000.
    const qsizetype begin = count * chunk / chunks;
    const qsizetype end = count * (chunk + 1) / chunks;
    // The vector has its full size before any thread starts and each chunk writes to its own
    // element, so no lock is needed.
    QByteArray& out = pieces[size_t(chunk) + 1];
    for (qsizetype i = begin; i < end; ++i) {
      // Tests the index in the whole array, not in the chunk, so the first element of a later
      // chunk still gets the comma that parts it from the previous piece.
      if (i > 0) out.append(',');
      out.append('\n');
      out.append(pad);
      appendElement(out, i, depth + 1);
      // The elements of a large array are much alike: room for the chunk is
      // made once, from the size of its first element, instead of growing
      // step by step (within a bound, should the first be an odd one).
      constexpr qsizetype kMostReserved = 32 * 1024 * 1024;
      // At this point out holds just the first element. At 200 bytes and 333 elements this
      // reserves 200 * 333 * 9 / 8 = 74925 bytes, an eighth more than the estimate.
      if (i == begin && end - begin > 16) {
        out.reserve(std::min(out.size() * (end - begin) * 9 / 8, kMostReserved));
      }
    }
  };
  std::vector<std::thread> threads;
  for (qsizetype chunk = 1; chunk < chunks; ++chunk) threads.emplace_back(work, chunk);
  // The calling thread takes chunk 0, so one thread fewer is started. The join must come before
  // the return, because the workers write into pieces and use locals by reference.
  work(0);
  for (std::thread& t : threads) t.join();
  pieces.back() = '\n' + QByteArray(depth * 2, ' ') + ']';
  return pieces;
}

QByteArray encodeArrayInParallel(qsizetype count, const std::function<QJsonValue(qsizetype)>& elementAt, int depth) {
  return joinPieces(encodeArrayPiecesInParallel(count, elementAt, depth));
}

// Sums the sizes first so that the output is allocated once.
QByteArray joinPieces(const JSONPieces& pieces) {
  qsizetype total = 0;
  for (const QByteArray& piece : pieces) total += piece.size();
  QByteArray out;
  out.reserve(total);
  for (const QByteArray& piece : pieces) out.append(piece);
  return out;
}

namespace {

// Writes `object` at `depth`, descending into member objects (up to a few
// levels) so that large arrays anywhere near the top are written in parallel.
void appendObject(QByteArray& out, const QJsonObject& object, int depth, std::vector<LazyMember> lazy);

// Arrays of 512 or more are worth splitting, as that is where 256 elements a chunk first gives two
// chunks. Objects are walked member by member down to a small depth to reach such arrays; anything
// else goes to the shared writer whole.
void appendValue(QByteArray& out, const QJsonValue& value, int depth) {
  if (value.isArray() && value.toArray().size() >= 512) {
    const QJsonArray array = value.toArray();
    for (const QByteArray& piece :
         encodeArrayPiecesInParallel(array.size(), [&array](qsizetype i) { return array.at(i); }, depth)) {
      out.append(piece);
    }
  } else if (value.isObject() && depth < 3 && !value.toObject().isEmpty()) {
    appendObject(out, value.toObject(), depth, {});
  } else {
    common::appendJSONAt(out, value, depth);
  }
}

void appendObject(QByteArray& out, const QJsonObject& object, int depth, std::vector<LazyMember> lazy) {
  if (object.isEmpty() && lazy.empty()) {
    out.append("{}");
    return;
  }
  // Sorted so that the loop below can merge the lazy members with the object's own in a single
  // pass.
  std::sort(lazy.begin(), lazy.end(), [](const LazyMember& a, const LazyMember& b) { return a.key < b.key; });
  // The lazy members (the large ones) are made first, side by side, so that
  // the output is reserved once at about its final size.
  std::vector<JSONPieces> lazyTexts(lazy.size());
  {
    std::vector<std::thread> threads;
    for (size_t i = 1; i < lazy.size(); ++i) {
      // The index is captured by value because the loop changes it while the thread runs. Each
      // thread fills its own slot of lazyTexts.
      threads.emplace_back([&, i] { lazyTexts[i] = lazy[i].encode(depth + 1); });
    }
    if (!lazy.empty()) lazyTexts[0] = lazy[0].encode(depth + 1);
    for (std::thread& t : threads) t.join();
  }
  qsizetype lazySize = 0;
  for (const JSONPieces& pieces : lazyTexts) {
    for (const QByteArray& piece : pieces) lazySize += piece.size();
  }
  // The lazy texts are already measured; the extra 64 KiB is room for the ordinary members and the
  // punctuation.
  out.reserve(out.size() + lazySize + 64 * 1024);
  const QByteArray pad((depth + 1) * 2, ' ');
  out.append('{');
  bool first = true;
  auto member = [&](const QString& key) {
    if (!first) out.append(',');
    first = false;
    out.append('\n');
    out.append(pad);
    out.append(common::writeJSON(QJsonValue(key)));  // the key, written by the shared writer
    out.append(": ");
  };
  size_t next = 0;
  // QJsonObject iterates in the writer's key order (UTF-16 code units).
  for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
    // A merge of two sorted lists. With a and c in the object and b and c lazy, a is written, then
    // b when the iteration reaches c; the object's c is skipped and the lazy c follows in the loop
    // after this one.
    while (next < lazy.size() && lazy[next].key < it.key()) {
      member(lazy[next].key);
      for (const QByteArray& piece : lazyTexts[next]) out.append(piece);
      // Frees the text once it has been copied, so that it is not held twice until the end.
      lazyTexts[next] = JSONPieces();
      ++next;
    }
    if (next < lazy.size() && lazy[next].key == it.key()) continue;  // the lazy member replaces it
    member(it.key());
    appendValue(out, it.value(), depth + 1);
  }
  // Writes the lazy members whose keys sort after the object's last key, or which replace that
  // last member.
  for (; next < lazy.size(); ++next) {
    member(lazy[next].key);
    for (const QByteArray& piece : lazyTexts[next]) out.append(piece);
    lazyTexts[next] = JSONPieces();
  }
  out.append('\n');
  out.append(QByteArray(depth * 2, ' '));
  out.append('}');
}

}  // namespace

QByteArray encodeJSONObjectInParallel(const QJsonObject& object, std::vector<LazyMember> lazy, int depth) {
  QByteArray out;
  appendObject(out, object, depth, std::move(lazy));
  return out;
}

// Splits 0 to count into adjacent half-open ranges and returns when all are done. With a count of
// 100 and a minimum chunk of 30 on 4 cores the ranges are 0 to 33, 33 to 66 and 66 to 100. A count
// of 0 still calls work once, with an empty range. The work must not throw, since an exception
// that leaves a std::thread ends the program.
void parallelFor(qsizetype count, const std::function<void(qsizetype, qsizetype)>& work, qsizetype minimumChunk) {
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const qsizetype chunks =
      std::min<qsizetype>(std::min<qsizetype>(hardware, 8), std::max<qsizetype>(1, count / std::max<qsizetype>(1, minimumChunk)));
  std::vector<std::thread> threads;
  for (qsizetype chunk = 1; chunk < chunks; ++chunk) {
    threads.emplace_back(work, count * chunk / chunks, count * (chunk + 1) / chunks);
  }
  work(0, count / chunks);
  for (std::thread& t : threads) t.join();
}

QString compactJSONString(const QJsonValue& value) {
  const QByteArray bytes = common::writeJSON(value, common::JSONWriteOptions{false, false});
  if (bytes.isEmpty()) return QStringLiteral("{}");
  return QString::fromUtf8(bytes);
}

std::optional<QJsonValue> parseJSON(const QByteArray& bytes, QString* error) {
  // QJsonDocument reads only objects and arrays at the top level; wrap the
  // text so that a bare scalar is read too.
  QJsonParseError parseError;
  QJsonDocument document = common::json::parseWithQt(bytes, &parseError);
  if (parseError.error == QJsonParseError::NoError) {
    if (document.isObject()) return QJsonValue(document.object());
    if (document.isArray()) return QJsonValue(document.array());
  }
  const QByteArray trimmed = bytes.trimmed();
  // Text that starts like an object or array has already failed as one, so wrapping it would not
  // help.
  if (!trimmed.isEmpty() && trimmed.front() != '{' && trimmed.front() != '[') {
    QJsonParseError inner;
    QJsonDocument wrapped = common::json::parseWithQt("[" + bytes + "]", &inner);
    // The size test refuses text such as 1,2, which becomes a valid array of two once it is
    // wrapped.
    if (inner.error == QJsonParseError::NoError && wrapped.isArray() && wrapped.array().size() == 1) {
      return wrapped.array().at(0);
    }
  }
  // Reports the first attempt's error, whose offset counts in the caller's bytes and not in the
  // wrapped copy. The caller may pass null to ignore the message.
  if (error) {
    *error = bytes.trimmed().isEmpty() ? QStringLiteral("The data is empty.")
                                       : QStringLiteral("The data is not valid JSON (%1 at offset %2).")
                                             .arg(parseError.errorString())
                                             .arg(parseError.offset);
  }
  return std::nullopt;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The first quote, backslash or control character at or after `p`; `end`
// if none.
const char* nextStringSpecial(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  // Stops while fewer than 16 bytes are left, so that nothing past end is read; the plain loop
  // below handles the tail, or the whole text without SSE2.
  for (; end - p >= 16; p += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Unsigned: a byte is a control character where the larger of it and
    // 0x1F is 0x1F.
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(chunk, lastControl), lastControl);
    const __m128i hits =
        _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)));
    const int mask = _mm_movemask_epi8(hits);
    // Bit n of the mask stands for byte n, so the lowest set bit is the first hit: a mask of 8
    // gives p + 3.
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
  return p;
}

// Past the string whose opening quote is at `p`, or null.
const char* pastValidString(const char* p, const char* end) {
  // The increment steps over the opening quote at first, and later over the last character of each
  // escape.
  for (++p; p < end; ++p) {
    p = nextStringSpecial(p, end);
    if (p == end) return nullptr;
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') return p + 1;
    if (c < 0x20) return nullptr;
    if (c != '\\') continue;
    if (++p == end) return nullptr;
    switch (*p) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
      case 'u':
        // Five bytes are needed from here: the u and its four hex digits. The pointer is then left
        // on the last digit for the loop to pass.
        if (end - p < 5 || !isHexDigit(p[1]) || !isHexDigit(p[2]) || !isHexDigit(p[3]) || !isHexDigit(p[4])) {
          return nullptr;
        }
        p += 4;
        break;
      default: return nullptr;
    }
  }
  return nullptr;
}

// Past the number at `p`, or null.
const char* pastValidNumber(const char* p, const char* end) {
  if (p < end && *p == '-') ++p;
  if (p == end) return nullptr;
  // A leading zero ends the integer part. For 01 this returns a pointer to the 1, which the caller
  // then refuses because no comma or closing bracket stands there.
  if (*p == '0') {
    ++p;
  } else if (isDigit(*p)) {
    while (p < end && isDigit(*p)) ++p;
  } else {
    return nullptr;
  }
  if (p < end && *p == '.') {
    if (++p == end || !isDigit(*p)) return nullptr;
    while (p < end && isDigit(*p)) ++p;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !isDigit(*p)) return nullptr;
    while (p < end && isDigit(*p)) ++p;
  }
  return p;
}

const char* pastSpace(const char* p, const char* end) {
  // Pretty text is indented with runs of blanks: eight at a time.
  constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
  for (;;) {
    while (p < end && (*p == '\n' || *p == '\r' || *p == '\t')) ++p;
    // memcpy reads eight bytes at any alignment, and byte order doesn't matter because the pattern
    // repeats one byte.
    std::uint64_t word;
    while (end - p >= 8 && (std::memcpy(&word, p, 8), word == kBlanks)) p += 8;
    if (p == end || *p != ' ') return p;
    while (p < end && *p == ' ') ++p;
  }
}

}  // namespace

// Keeps the open containers in a vector instead of recursing, so deep nesting doesn't use up the
// call stack. A maxDepth of 2 accepts [[1]] and refuses [[[1]]].
bool isJSONText(const char* p, const char* end, int maxDepth) {
  // The open containers ('{' or '['), innermost last.
  std::vector<char> open;
  // The OrClose states for keys and values hold just after an opening bracket. After a comma the
  // plain state is used, which is how [1,] is refused.
  enum class Next { value, valueOrClose, key, keyOrClose, commaOrClose };
  Next next = Next::value;
  for (;;) {
    p = pastSpace(p, end);
    if (p == end) return false;
    // In this switch, continue moves on to the next token in the middle of a value, and break
    // means that a value or container has just ended.
    switch (next) {
      case Next::keyOrClose:
        if (*p == '}') {
          ++p;
          open.pop_back();
          break;
        }
        [[fallthrough]];
      case Next::key:
        if (*p != '"' || !(p = pastValidString(p, end))) return false;
        p = pastSpace(p, end);
        if (p == end || *p != ':') return false;
        ++p;
        next = Next::value;
        continue;
      case Next::commaOrClose:
        if (*p == ',') {
          ++p;
          next = open.back() == '{' ? Next::key : Next::value;
          continue;
        }
        if (*p != (open.back() == '{' ? '}' : ']')) return false;
        ++p;
        open.pop_back();
        break;
      case Next::valueOrClose:
        if (*p == ']') {
          ++p;
          open.pop_back();
          break;
        }
        [[fallthrough]];
      case Next::value:
        if (*p == '{' || *p == '[') {
          if (int(open.size()) >= maxDepth) return false;
          open.push_back(*p);
          next = *p == '{' ? Next::keyOrClose : Next::valueOrClose;
          ++p;
          continue;
        }
        if (*p == '"') {
          p = pastValidString(p, end);
        } else if (*p == 't' || *p == 'f' || *p == 'n') {
          const QByteArrayView literal = *p == 't' ? "true" : *p == 'f' ? "false" : "null";
          p = end - p >= literal.size() && QByteArrayView(p, literal.size()) == literal ? p + literal.size() : nullptr;
        } else {
          p = pastValidNumber(p, end);
        }
        if (!p) return false;
        break;
    }
    // A value (or a container) is complete.
    if (open.empty()) return pastSpace(p, end) == end;
    next = Next::commaOrClose;
  }
}

// Drops the fraction toward zero, so 3.7 gives 3 and -3.7 gives -3.
std::optional<qint64> wholeNumber(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double d = value.toDouble();
  if (!std::isfinite(d)) return std::nullopt;
  const double t = std::trunc(d);
  // The bounds are -2^63, which fits in a qint64, and 2^63, which doesn't, hence the different
  // comparisons. Converting a double outside them would be undefined.
  if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
  return static_cast<qint64>(t);
}

std::optional<IfExistsPolicy> ifExistsPolicy(const QString& rawValue) {
  if (rawValue == QLatin1String("error")) return IfExistsPolicy::error;
  if (rawValue == QLatin1String("skip")) return IfExistsPolicy::skip;
  if (rawValue == QLatin1String("replace")) return IfExistsPolicy::replace;
  return std::nullopt;
}

// Matches the words exactly, case included. The level isn't checked against the number of trigger
// keys, which isn't known here.
std::optional<HoldContinuationOption> HoldContinuationOption::parse(const QString& text) {
  if (text == QLatin1String("root")) return HoldContinuationOption{Kind::root, 0};
  if (text == QLatin1String("stay")) return HoldContinuationOption{Kind::stay, 0};
  if (text == QLatin1String("parent")) return HoldContinuationOption{Kind::parent, 0};
  static const QString prefix = QStringLiteral("level:");
  if (!text.startsWith(prefix)) return std::nullopt;
  const QString digits = text.mid(prefix.size());
  if (digits.isEmpty()) return std::nullopt;
  // Checked by hand because toLongLong() would also take a sign, as in level:-1.
  for (QChar c : digits) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  bool ok = false;
  const qlonglong n = digits.toLongLong(&ok, 10);
  // Digits alone can still overflow: level:9223372036854775808 is refused here.
  if (!ok) return std::nullopt;
  return HoldContinuationOption{Kind::level, n};
}

}  // namespace cli
