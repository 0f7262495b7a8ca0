#include "common/JSONCheck.h"

#include <QByteArray>
#include <vector>

namespace common {
namespace {

// Qt's parser refuses documents nested deeper than this.
constexpr int kNestingLimit = 1024;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the UTF-8 sequence at `p` whose first byte is beyond ASCII,
// or 0 when Qt's decoder refuses it (a stray or overlong sequence, a
// surrogate, a code point past U+10FFFF, or one cut short by `end`).
int utf8SequenceLength(const char* p, const char* end) {
  const auto lead = static_cast<unsigned char>(*p);
  int length = 0;
  char32_t least = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, least = 0x80, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, least = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, least = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (end - p < length) return 0;
  for (int i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(p[i]);
    if ((byte & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Whether Qt reads the number text [start, stop): as a whole number first
// when it looks like one, then as a double.
bool readsAsNumber(const char* start, const char* stop, bool looksWhole) {
  if (looksWhole) {
    // Up to 18 digits always fit in 64 bits: no need to convert.
    const char* digits = start < stop && *start == '-' ? start + 1 : start;
    const qsizetype count = stop - digits;
    if (count >= 1 && count <= 18) {
      const char* p = digits;
      while (p < stop && isDigit(*p)) ++p;
      if (p == stop) return true;
    }
  }
  const QByteArray number = QByteArray::fromRawData(start, stop - start);
  bool ok = false;
  if (looksWhole) {
    number.toLongLong(&ok);
    if (ok) return true;
  }
  number.toDouble(&ok);
  return ok;
}

// One pass in the order of Qt's parser, so that the first fault found and the
// position reached when it is found are the ones Qt reports.
class Checker {
 public:
  Checker(const char* begin, const char* end) : m_head(begin), m_p(begin), m_end(end) {}

  JSONCheck run(bool nestingLimited) {
    JSONCheck result;
    m_nestingLimited = nestingLimited;
    skipByteOrderMark();
    const char token = nextToken();
    bool good = false;
    if (token == '[' || token == '{') {
      result.topLevelIsObject = token == '{';
      good = document(token == '{', &result.topLevelCount);
    } else {
      m_error = QJsonParseError::IllegalValue;
    }
    if (good) {
      skipSpace();
      if (m_p < m_end) {
        m_error = QJsonParseError::GarbageAtEnd;
        good = false;
      }
    }
    if (good) {
      result.offset = 0;
      return result;
    }
    result.error = m_error;
    result.offset = m_p - m_head;
    result.topLevelCount = 0;
    return result;
  }

 private:
  void skipByteOrderMark() {
    if (m_end - m_p > 3 && static_cast<unsigned char>(m_p[0]) == 0xEF &&
        static_cast<unsigned char>(m_p[1]) == 0xBB && static_cast<unsigned char>(m_p[2]) == 0xBF) {
      m_p += 3;
    }
  }

  // Past space, tab, line feed and carriage return; false at the end.
  bool skipSpace() {
    while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r')) ++m_p;
    return m_p < m_end;
  }

  // The next structural character, consumed; 0 (also consumed) for anything else.
  char nextToken() {
    if (!skipSpace()) return 0;
    const char token = *m_p++;
    switch (token) {
      case '[': case '{': case ':': case ',': case ']': case '}': case '"':
        return token;
      default:
        return 0;
    }
  }

  bool fail(QJsonParseError::ParseError error) {
    m_error = error;
    return false;
  }

  // Where the innermost open container stands after a step: a value of it is
  // to be read next, or it was closed.
  enum class Step { value, closed, failed };

  Step failed(QJsonParseError::ParseError error) {
    fail(error);
    return Step::failed;
  }

  // The top-level container, whose opening bracket was read, with everything
  // in it. Qt's parser descends into each nested container; here the open
  // containers are kept on a stack of their kinds (a bit each), so that a
  // text nested as deep as its length allows is judged in the same order and
  // with the same errors, without the depth of a call each.
  bool document(bool isObject, qsizetype* count) {
    Step step = open(isObject);
    for (;;) {
      if (step == Step::failed) return false;
      if (step == Step::closed) {
        m_open.pop_back();
        if (m_open.empty()) return true;
      } else {
        bool read = false;
        switch (*m_p++) {
          case 'n': read = literalRest("ull", 3); break;
          case 't': read = literalRest("rue", 3); break;
          case 'f': read = literalRest("alse", 4); break;
          case '"': read = string(); break;
          case '[': step = open(false); continue;
          case '{': step = open(true); continue;
          case ',': return fail(QJsonParseError::IllegalValue);
          case ']':
          case '}': return fail(QJsonParseError::MissingObject);
          default:
            --m_p;
            read = number();
            break;
        }
        if (!read) return false;
      }
      // A value of the innermost open container was read (a scalar, or a
      // container now closed): what comes after it.
      if (m_open.size() == 1) ++*count;
      step = m_open.back() ? afterMember() : afterElement();
    }
  }

  // A container whose opening bracket was read: its first value, or its end.
  Step open(bool isObject) {
    if (m_nestingLimited && m_open.size() >= static_cast<std::size_t>(kNestingLimit)) {
      return failed(QJsonParseError::DeepNesting);
    }
    m_open.push_back(isObject);
    if (isObject) {
      const char token = nextToken();
      if (token == '"') return memberName();
      if (token != '}') return failed(QJsonParseError::UnterminatedObject);
      return Step::closed;
    }
    if (!skipSpace()) return failed(QJsonParseError::UnterminatedArray);
    if (*m_p == ']') {
      nextToken();
      return Step::closed;
    }
    return Step::value;
  }

  // A member after its name's opening quote, up to its value.
  Step memberName() {
    if (!string()) return Step::failed;
    if (nextToken() != ':') return failed(QJsonParseError::MissingNameSeparator);
    if (!skipSpace()) return failed(QJsonParseError::UnterminatedObject);
    return Step::value;
  }

  Step afterMember() {
    char token = nextToken();
    if (token == ',') {
      token = nextToken();
      if (token == '}') return failed(QJsonParseError::MissingObject);
      if (token == '"') return memberName();
    }
    if (token != '}') return failed(QJsonParseError::UnterminatedObject);
    return Step::closed;
  }

  Step afterElement() {
    const char token = nextToken();
    if (token == ']') return Step::closed;
    if (token != ',') {
      return failed(skipSpace() ? QJsonParseError::MissingValueSeparator : QJsonParseError::UnterminatedArray);
    }
    if (!skipSpace()) return failed(QJsonParseError::UnterminatedArray);
    return Step::value;
  }

  // The rest of a literal whose first letter was read; each letter is
  // consumed as it is compared, the first that differs too.
  bool literalRest(const char* rest, qsizetype length) {
    if (m_end - m_p < length + 1) return fail(QJsonParseError::IllegalValue);
    for (qsizetype i = 0; i < length; ++i) {
      if (*m_p++ != rest[i]) return fail(QJsonParseError::IllegalValue);
    }
    return true;
  }

  bool number() {
    const char* start = m_p;
    bool looksWhole = true;
    if (m_p < m_end && *m_p == '-') ++m_p;
    if (m_p < m_end && *m_p == '0') {
      ++m_p;
    } else {
      while (m_p < m_end && isDigit(*m_p)) ++m_p;
    }
    if (m_p < m_end && *m_p == '.') {
      ++m_p;
      while (m_p < m_end && isDigit(*m_p)) {
        looksWhole = looksWhole && *m_p == '0';
        ++m_p;
      }
    }
    if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
      looksWhole = false;
      ++m_p;
      if (m_p < m_end && (*m_p == '-' || *m_p == '+')) ++m_p;
      while (m_p < m_end && isDigit(*m_p)) ++m_p;
    }
    if (m_p >= m_end) return fail(QJsonParseError::TerminationByNumber);
    if (!readsAsNumber(start, m_p, looksWhole)) return fail(QJsonParseError::IllegalNumber);
    return true;
  }

  // A string after its opening quote. Qt reads a string without escapes in
  // one pass; at the first backslash it reads it again from the start.
  bool string() {
    const char* start = m_p;
    bool escaped = false;
    while (m_p < m_end) {
      if (*m_p == '"') break;
      if (*m_p == '\\') {
        escaped = true;
        break;
      }
      if (!character()) return fail(QJsonParseError::IllegalUTF8String);
    }
    // Past the quote, or the backslash: either must leave text to read.
    ++m_p;
    if (m_p >= m_end) return fail(QJsonParseError::UnterminatedString);
    if (escaped) {
      m_p = start;
      while (m_p < m_end) {
        if (*m_p == '"') break;
        if (*m_p == '\\') {
          if (!escape()) return fail(QJsonParseError::IllegalEscapeSequence);
        } else if (!character()) {
          return fail(QJsonParseError::IllegalUTF8String);
        }
      }
      ++m_p;
      if (m_p >= m_end) return fail(QJsonParseError::UnterminatedString);
    }
    return true;
  }

  // One character of a string (any ASCII byte, control characters too).
  bool character() {
    if (static_cast<unsigned char>(*m_p) < 0x80) {
      ++m_p;
      return true;
    }
    const int length = utf8SequenceLength(m_p, m_end);
    if (length == 0) return false;
    m_p += length;
    return true;
  }

  // An escape at its backslash. Qt takes any character after the backslash
  // as itself; only "\u" needs four hexadecimal digits.
  bool escape() {
    ++m_p;
    if (m_p >= m_end) return false;
    if (*m_p++ != 'u') return true;
    if (m_p > m_end - 4) return false;
    for (int i = 0; i < 4; ++i) {
      const char c = *m_p;
      if (!isDigit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F')) return false;
      ++m_p;
    }
    return true;
  }

  const char* m_head;
  const char* m_p;
  const char* m_end;
  std::vector<bool> m_open;  // the open containers, innermost last: true for an object
  bool m_nestingLimited = true;
  QJsonParseError::ParseError m_error = QJsonParseError::NoError;
};

}  // namespace

QJsonParseError JSONCheck::parseError() const {
  QJsonParseError parseError{};
  parseError.error = error;
  parseError.offset = static_cast<int>(offset);
  return parseError;
}

JSONCheck checkJSONDocument(const char* begin, const char* end, JSONNesting nesting) {
  return Checker(begin, end).run(nesting == JSONNesting::limitedAsQt);
}

}  // namespace common
