/*
 * Reads JSON text into a flat tree in one recursive pass, and converts between that tree and Qt's
 * JSON values. Nodes name their parents and children by index, and their strings by store, offset
 * and length: a string without escapes stays in the source bytes, one with escapes is resolved
 * into the arena, and one that came from Qt is held as a QString. The same reader template either
 * builds the tree or only checks the syntax. It refuses some valid JSON, such as very deep nesting
 * or numbers out of range, so a refusal does not prove the text bad. Lookup, text and path
 * functions work on the finished tree.
 */
#include "common/JSONTree.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace common::json {
namespace {

// Deeper documents are left to Qt's parser (which allows 1024 levels).
constexpr int kMaxDepth = 512;

// How a byte inside a string is handled.
enum : std::uint8_t { kPlain = 0, kQuote, kBackslash, kControl, kMultiByte };

// Bytes not set here stay 0, which is why kPlain must be 0. That includes 0x7F, which the vector
// comparison below also takes as plain; the two must agree on every byte.
constexpr std::array<std::uint8_t, 256> kStringClass = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = kControl;
  for (int c = 0x80; c < 0x100; ++c) table[c] = kMultiByte;
  table['"'] = kQuote;
  table['\\'] = kBackslash;
  return table;
}();

// The first byte from `p` on that is a quote, a backslash, a control
// character or part of a multi-byte sequence (end if none).
const char* skipPlainStringBytes(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i firstPrintable = _mm_set1_epi8(0x20);
  // Full 16-byte loads only, so nothing is read past the end; the table loop below takes the last
  // bytes, up to 15 of them.
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // As signed bytes, 0x80...0xFF are negative: one comparison finds them
    // and the control characters.
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                         _mm_cmplt_epi8(bytes, firstPrintable));
    const int mask = _mm_movemask_epi8(special);
    // Bit i of the mask stands for p[i], so the lowest set bit is the first special byte.
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && kStringClass[static_cast<unsigned char>(*p)] == kPlain) ++p;
  return p;
}

// Past white space; pretty-printed text indents with long runs of spaces.
const char* skipWhiteSpace(const char* p, const char* end) {
  for (;;) {
    while (p < end && (*p == '\n' || *p == '\r' || *p == '\t')) ++p;
#ifdef __SSE2__
    const __m128i space = _mm_set1_epi8(' ');
    while (end - p >= 16) {
      const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), space));
      // The zero bits are the bytes that are not spaces. With four spaces first and none after,
      // the mask is 0x000F, and its complement has four trailing zeros, so p moves by 4.
      if (mask != 0xFFFF) {
        p += __builtin_ctz(static_cast<unsigned>(~mask));
        break;
      }
      p += 16;
    }
#endif
    while (p < end && *p == ' ') ++p;
    // A line break or tab after the spaces starts another round; any other byte ends the white
    // space.
    if (p >= end || (*p != '\n' && *p != '\r' && *p != '\t')) return p;
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code must be a scalar value up to 0x10FFFF and no surrogate half, which escapedString sees
// to. For example 0xE9 becomes 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9. Zero is appended as one
// zero byte, which survives because texts are kept with their length.
void appendUtf8(QByteArray& out, char32_t code) {
  if (code < 0x80) {
    out.append(static_cast<char>(code));
  } else if (code < 0x800) {
    out.append(static_cast<char>(0xC0 | (code >> 6)));
    out.append(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.append(static_cast<char>(0xE0 | (code >> 12)));
    out.append(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.append(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.append(static_cast<char>(0xF0 | (code >> 18)));
    out.append(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.append(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.append(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Where a string's text was found, until the caller copies it into a node as its value or its key.
// The reader yields only Source and Arena; it is filled only when a tree is built.
struct TextRef {
  TextStore store = TextStore::Source;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// One pass over the text. With Build false it only checks the syntax.
template <bool Build>
class Reader {
 public:
  // Offsets are counted from `base`, not `begin`: when only part of a text is read, they must
  // still index the whole of it. The tree may be null when Build is false.
  Reader(const char* base, const char* begin, const char* end, Tree* tree)
      : m_base(base), m_p(begin), m_end(end), m_tree(tree) {}

  // Takes one object or array with nothing but white space around it. Its node is the first one
  // added, so the root of a tree is at index 0.
  bool document() {
    skipSpace();
    if (m_p >= m_end || (*m_p != '{' && *m_p != '[')) return false;
    std::uint32_t top = 0;
    if (!value(kNoParent, 0, &top)) return false;
    skipSpace();
    return m_p == m_end;
  }

 private:
  void skipSpace() {
    // Compared as unsigned, since bytes from 0x80 up would be negative as signed chars. Control
    // bytes that are not JSON white space get past this test, but skipWhiteSpace leaves them in
    // place for the caller to refuse.
    if (m_p < m_end && static_cast<unsigned char>(*m_p) > ' ') return;  // the common case: nothing to skip
    m_p = skipWhiteSpace(m_p, m_end);
  }

  // Gives an index and not a reference: a later push_back may move the nodes, while the index
  // stays right.
  std::uint32_t addNode(NodeType type, std::uint32_t parent) {
    Node node;
    node.type = type;
    node.parent = parent;
    m_tree->nodes.push_back(node);
    return static_cast<std::uint32_t>(m_tree->nodes.size() - 1);
  }

  // Expects white space to be skipped already. `depth` is the number of containers around the
  // value, and `*index` is written only when a tree is built. On false the position and the tree
  // are left half way, so callers give up the whole text.
  bool value(std::uint32_t parent, int depth, std::uint32_t* index) {
    if (m_p >= m_end) return false;
    switch (*m_p) {
      case '{':
        return container<true>(parent, depth + 1, index);
      case '[':
        return container<false>(parent, depth + 1, index);
      case '"': {
        TextRef text;
        if (!string(text)) return false;
        if constexpr (Build) {
          *index = addNode(NodeType::String, parent);
          Node& node = m_tree->nodes[*index];
          node.textStore = text.store;
          node.data.text = {text.offset, text.length};
        }
        return true;
      }
      case 't':
        return literal("true", 4, NodeType::Bool, true, parent, index);
      case 'f':
        return literal("false", 5, NodeType::Bool, false, parent, index);
      case 'n':
        return literal("null", 4, NodeType::Null, false, parent, index);
      default: {
        double number = 0;
        if (!readNumber(number)) return false;
        if constexpr (Build) {
          *index = addNode(NodeType::Number, parent);
          m_tree->nodes[*index].data.number = number;
        }
        return true;
      }
    }
  }

  template <bool IsObject>
  bool container(std::uint32_t parent, int depth, std::uint32_t* index) {
    // The outermost container has depth 1, so 512 levels pass and the 513th is refused. This also
    // bounds the recursion between value and container.
    if (depth > kMaxDepth) return false;
    ++m_p;  // the opening bracket
    std::uint32_t self = 0;
    // m_scratch is shared by all open containers; what lies below this mark belongs to the outer
    // ones.
    const size_t scratchStart = m_scratch.size();
    // Added before its children, because they need its index as their parent. A container
    // therefore has a lower index than anything in it.
    if constexpr (Build) self = addNode(IsObject ? NodeType::Object : NodeType::Array, parent);
    skipSpace();
    const char close = IsObject ? '}' : ']';
    if (m_p < m_end && *m_p == close) {
      ++m_p;
    } else {
      // An empty container was dealt with above, so each round needs a value. In "[1,]" the round
      // after the comma meets the bracket, which no branch of value accepts, and the text is
      // refused.
      for (;;) {
        skipSpace();
        TextRef key;
        if constexpr (IsObject) {
          if (m_p >= m_end || *m_p != '"' || !string(key)) return false;
          skipSpace();
          if (m_p >= m_end || *m_p != ':') return false;
          ++m_p;
          skipSpace();
        }
        std::uint32_t child = 0;
        if (!value(self, depth, &child)) return false;
        if constexpr (Build) {
          if constexpr (IsObject) {
            // Looked up only now, since reading the child may have grown the vector and moved its
            // nodes.
            Node& node = m_tree->nodes[child];
            node.keyStore = key.store;
            node.keyOffset = key.offset;
            node.keyLength = key.length;
          }
          m_scratch.push_back(child);
        }
        skipSpace();
        if (m_p < m_end && *m_p == ',') {
          ++m_p;
          continue;
        }
        if (m_p < m_end && *m_p == close) {
          ++m_p;
          break;
        }
        return false;
      }
    }
    // The children of one container must lie side by side, yet nested containers finish first;
    // hence the copy from the scratch stack at the close. For [1,[2,3]] the inner array stores
    // nodes 3 and 4 (first 0, count 2), then the outer one stores 1 and 2 (first 2, count 2).
    if constexpr (Build) {
      Node& node = m_tree->nodes[self];
      node.data.children.first = static_cast<std::uint32_t>(m_tree->children.size());
      node.data.children.count = static_cast<std::uint32_t>(m_scratch.size() - scratchStart);
      m_tree->children.insert(m_tree->children.end(), m_scratch.begin() + static_cast<std::ptrdiff_t>(scratchStart),
                              m_scratch.end());
      m_scratch.resize(scratchStart);
      *index = self;
    }
    return true;
  }

  bool literal(const char* text, int length, NodeType type, bool boolean, std::uint32_t parent, std::uint32_t* index) {
    // What follows the word is not looked at here: in "[truex]" the container finds x where it
    // wants a comma or a bracket, and refuses it.
    if (m_end - m_p < length || std::memcmp(m_p, text, static_cast<size_t>(length)) != 0) return false;
    m_p += length;
    if constexpr (Build) {
      *index = addNode(type, parent);
      m_tree->nodes[*index].boolean = boolean;
    }
    return true;
  }

  bool digits() {
    const char* start = m_p;
    while (m_p < m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
    return m_p > start;
  }

  // Checks the JSON grammar first, because from_chars is looser and would take forms such as "01"
  // or ".5". A leading zero ends the integer part, so of "01" only the 0 is read and the caller
  // stumbles on the 1. The caller must have made sure that there is a byte to read.
  bool readNumber(double& out) {
    const char* start = m_p;
    if (*m_p == '-') ++m_p;
    if (m_p < m_end && *m_p == '0') {
      ++m_p;
    } else if (!(m_p < m_end && *m_p >= '1' && *m_p <= '9') || !digits()) {
      return false;
    }
    if (m_p < m_end && *m_p == '.') {
      ++m_p;
      if (!digits()) return false;
    }
    if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
      ++m_p;
      if (m_p < m_end && (*m_p == '+' || *m_p == '-')) ++m_p;
      if (!digits()) return false;
    }
    // Must consume exactly the span checked above. A number such as 1e400 gives a range error here
    // and makes the whole text be refused.
    const auto [last, error] = std::from_chars(start, m_p, out);
    // Out of range, or so small that it is stored inexactly: Qt decides.
    if (error != std::errc() || last != m_p || !std::isfinite(out)) return false;
    if (out != 0 && std::fabs(out) < DBL_MIN) return false;
    // Negative zero compares equal to 0, so the assignment is what drops its sign.
    if (out == 0) out = 0;  // Qt reads every negative zero as 0
    return true;
  }

  // Checks one UTF-8 sequence and moves past it; on failure m_p stays where it was. C3 A9 gives (3
  // << 6) | 0x29 = 0xE9, which is at least 0x80 and passes.
  bool multiByte() {
    const auto c = static_cast<unsigned char>(*m_p);
    int length = 0;
    char32_t min = 0;
    char32_t code = 0;
    if ((c & 0xE0) == 0xC0) {
      length = 2, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, min = 0x10000, code = c & 0x07;
    } else {
      return false;
    }
    if (m_end - m_p < length) return false;
    for (int i = 1; i < length; ++i) {
      const auto b = static_cast<unsigned char>(m_p[i]);
      if ((b & 0xC0) != 0x80) return false;
      code = (code << 6) | (b & 0x3F);
    }
    // The minimum refuses overlong forms: C0 AF would decode to 0x2F, which needs only one byte.
    // Surrogate halves and codes beyond Unicode are refused too.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    m_p += length;
    return true;
  }

  // A string at the opening quote.
  bool string(TextRef& out) {
    // The text starts after the quote; without escapes it is never copied, only its place is
    // noted. In {"ab":1} the key has offset 2 and length 2.
    const char* start = ++m_p;
    for (;;) {
      m_p = skipPlainStringBytes(m_p, m_end);
      if (m_p >= m_end) return false;
      switch (kStringClass[static_cast<unsigned char>(*m_p)]) {
        case kQuote:
          if constexpr (Build) {
            out.store = TextStore::Source;
            out.offset = static_cast<std::uint32_t>(start - m_base);
            out.length = static_cast<std::uint32_t>(m_p - start);
          }
          ++m_p;
          return true;
        case kMultiByte:
          if (!multiByte()) return false;
          break;
        case kBackslash:
          // The text can no longer be a plain slice of the source, so the other method takes over
          // from the start of the string.
          return escapedString(start, out);
        default:  // a raw control character: Qt takes it, strict JSON does not
          return false;
      }
    }
  }

  // Reads exactly four digits, in either case, and moves on only if all of them are valid.
  bool hex4(char32_t& code) {
    if (m_end - m_p < 4) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hexValue(m_p[i]);
      if (digit < 0) return false;
      code = (code << 4) | static_cast<char32_t>(digit);
    }
    m_p += 4;
    return true;
  }

  // The rest of a string that holds escapes, from its first backslash on;
  // its text goes to the arena with the escapes resolved.
  bool escapedString(const char* start, TextRef& out) {
    // Build is a constant here, so the null tree of a pure check is never touched.
    QByteArray* arena = Build ? &m_tree->arena : nullptr;
    const qsizetype arenaStart = Build ? arena->size() : 0;
    // The part before the first backslash has been checked already and is taken over as it is.
    if constexpr (Build) arena->append(start, m_p - start);
    for (;;) {
      const char* run = m_p;
      m_p = skipPlainStringBytes(m_p, m_end);
      if constexpr (Build) arena->append(run, m_p - run);
      if (m_p >= m_end) return false;
      const std::uint8_t kind = kStringClass[static_cast<unsigned char>(*m_p)];
      if (kind == kQuote) {
        ++m_p;
        if constexpr (Build) {
          // Checked before the casts below, so that offset and length both fit in 32 bits.
          if (arena->size() > std::numeric_limits<std::uint32_t>::max()) return false;
          out.store = TextStore::Arena;
          out.offset = static_cast<std::uint32_t>(arenaStart);
          out.length = static_cast<std::uint32_t>(arena->size() - arenaStart);
        }
        return true;
      }
      if (kind == kControl) return false;
      if (kind == kMultiByte) {
        const char* sequence = m_p;
        if (!multiByte()) return false;
        if constexpr (Build) arena->append(sequence, m_p - sequence);
        continue;
      }
      // A backslash.
      if (++m_p >= m_end) return false;
      const char escape = *m_p++;
      char plain = 0;
      switch (escape) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
          char32_t code = 0;
          if (!hex4(code)) return false;
          if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a low half alone
          if (code >= 0xD800 && code <= 0xDBFF) {
            char32_t low = 0;
            if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u') return false;
            m_p += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          if constexpr (Build) appendUtf8(*arena, code);
          continue;
        }
        default:
          return false;
      }
      if constexpr (Build) arena->append(plain);
    }
  }

  const char* m_base;
  const char* m_p;
  const char* m_end;
  Tree* m_tree;
  // A stack of child indices for the containers still open; each one cuts it back to its own start
  // when it closes.
  std::vector<std::uint32_t> m_scratch;
};

// The length counts bytes of UTF-8 in the source or arena. For an Owned text the offset is an
// index into the list of QStrings and the length is not used.
QString utf8Text(const Tree& tree, TextStore store, std::uint32_t offset, std::uint32_t length) {
  switch (store) {
    case TextStore::Source:
      return textFromUTF8(tree.source.constData() + offset, length);
    case TextStore::Arena:
      return textFromUTF8(tree.arena.constData() + offset, length);
    case TextStore::Owned:
      return tree.owned[offset];
  }
  return {};
}

// Adds the value and, by recursion, everything in it, and returns its index. The node is pushed
// before its children so that they can name it as their parent.
std::uint32_t addQtValue(Tree& tree, const QJsonValue& value, std::uint32_t parent) {
  Node node;
  node.parent = parent;
  switch (value.type()) {
    case QJsonValue::Bool:
      node.type = NodeType::Bool;
      node.boolean = value.toBool();
      break;
    case QJsonValue::Double:
      node.type = NodeType::Number;
      node.data.number = value.toDouble();
      break;
    case QJsonValue::String:
      node.type = NodeType::String;
      node.textStore = TextStore::Owned;
      node.data.text = {static_cast<std::uint32_t>(tree.owned.size()), 0};
      tree.owned.push_back(value.toString());
      break;
    case QJsonValue::Array:
      node.type = NodeType::Array;
      break;
    case QJsonValue::Object:
      node.type = NodeType::Object;
      break;
    default:
      break;
  }
  tree.nodes.push_back(node);
  const auto self = static_cast<std::uint32_t>(tree.nodes.size() - 1);
  // Kept apart from tree.children, because the recursive calls append their own lists there and
  // this one has to stay in one piece.
  std::vector<std::uint32_t> children;
  if (value.isArray()) {
    for (const QJsonValue& element : value.toArray()) children.push_back(addQtValue(tree, element, self));
  } else if (value.isObject()) {
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      const std::uint32_t child = addQtValue(tree, it.value(), self);
      // Taken after the recursive call, which may have moved the nodes. Adding to tree.owned below
      // does not disturb it.
      Node& childNode = tree.nodes[child];
      childNode.keyStore = TextStore::Owned;
      childNode.keyOffset = static_cast<std::uint32_t>(tree.owned.size());
      tree.owned.push_back(it.key());
      children.push_back(child);
    }
  }
  if (value.isArray() || value.isObject()) {
    // Looked up again by index: the nodes may have moved while the children were added.
    Node& container = tree.nodes[self];
    container.data.children.first = static_cast<std::uint32_t>(tree.children.size());
    container.data.children.count = static_cast<std::uint32_t>(children.size());
    tree.children.insert(tree.children.end(), children.begin(), children.end());
  }
  return self;
}

// The array also holds a terminating zero, so the length 3 is given wherever it is compared.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// `bytes` with each U+FEFF inside a string written as an escape.
QByteArray withByteOrderMarksEscaped(const QByteArray& bytes) {
  QByteArray out;
  // Each mark grows from three bytes to six, so the slack covers five of them before the buffer
  // has to grow.
  out.reserve(bytes.size() + 16);
  const char* p = bytes.constData();
  const char* const end = p + bytes.size();
  bool inString = false;
  while (p < end) {
    const char c = *p;
    if (!inString) {
      inString = c == '"';
    } else if (c == '\\' && end - p >= 2) {
      // Copied as a pair, so that an escaped quote does not end the string, nor the second of two
      // backslashes start another escape.
      out.append(p, 2);  // an escape, whatever follows the backslash
      p += 2;
      continue;
    } else if (c == '"') {
      inString = false;
    } else if (end - p >= 3 && std::memcmp(p, kByteOrderMark, 3) == 0) {
      out.append("\\ufeff");
      p += 3;
      continue;
    }
    out.append(c);
    ++p;
  }
  return out;
}

}  // namespace

// QString::fromUtf8 drops a leading byte order mark, but here the bytes are a piece of a document,
// where U+FEFF at the start is part of the text. The decoder flag keeps it. The length test comes
// first, so that memcmp never reads past a short text.
QString textFromUTF8(const char* bytes, qsizetype length) {
  if (length < 3 || std::memcmp(bytes, kByteOrderMark, 3) != 0) return QString::fromUtf8(bytes, length);
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
  return decoder(QByteArrayView(bytes, length));
}

QJsonDocument parseWithQt(const QByteArray& bytes, QJsonParseError* error) {
  // Past the first byte, where a byte order mark before the document may stand.
  if (bytes.size() <= 1 || QByteArrayView(bytes).sliced(1).indexOf(QByteArrayView(kByteOrderMark, 3)) < 0) {
    return QJsonDocument::fromJson(bytes, error);
  }
  // Kept apart from the caller's error, because its offset counts in the longer, escaped text.
  QJsonParseError escapedError{};
  QJsonDocument document = QJsonDocument::fromJson(withByteOrderMarksEscaped(bytes), &escapedError);
  if (escapedError.error == QJsonParseError::NoError) {
    if (error) *error = escapedError;
    return document;
  }
  // The escapes moved the offsets: the error as the text has it.
  return QJsonDocument::fromJson(bytes, error);
}

// For String nodes only: no other type has data.text filled in.
QString Tree::text(const Node& node) const {
  return utf8Text(*this, node.textStore, node.data.text.offset, node.data.text.length);
}

// For members of an object only: the key fields are not set for the root or for array elements.
QString Tree::key(const Node& node) const { return utf8Text(*this, node.keyStore, node.keyOffset, node.keyLength); }

// Compares without making a QString where it can, since lookups call this for one member after
// another.
bool Tree::keyEquals(const Node& node, QStringView key) const {
  if (node.keyStore == TextStore::Owned) return owned[node.keyOffset] == key;
  const char* bytes = (node.keyStore == TextStore::Source ? source.constData() : arena.constData()) + node.keyOffset;
  if (node.keyLength != static_cast<std::uint32_t>(key.size())) {
    // Only a name with characters beyond ASCII can match with another length.
    if (node.keyLength < static_cast<std::uint32_t>(key.size())) return false;
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes);
    if (std::none_of(begin, begin + node.keyLength, [](unsigned char byte) { return byte >= 0x80; })) return false;
    return textFromUTF8(bytes, node.keyLength) == key;
  }
  for (std::uint32_t i = 0; i < node.keyLength; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // From the first byte beyond ASCII on, bytes and units no longer pair up, so the whole name is
    // decoded and compared.
    if (byte >= 0x80) return textFromUTF8(bytes, node.keyLength) == key;
    if (key[i].unicode() != byte) return false;
  }
  return true;
}

// Climbs from the node to the root, then turns the steps round. In {"a":[5,{"b":1}]} the node of b
// yields b, Index 1, a, and the result is basePath followed by a, Index 1, b. The root adds no
// step, and an index outside the tree gives basePath alone.
QStringList Tree::codingPath(std::uint32_t index) const {
  QStringList reversed;
  while (index != kNoParent && index < nodes.size()) {
    const Node& node = nodes[index];
    if (node.parent == kNoParent) break;
    const Node& parent = nodes[node.parent];
    if (parent.type == NodeType::Object) {
      reversed.append(key(node));
    } else {
      // A node does not store its position, so it is searched for among its siblings; the cost
      // grows with the length of the array.
      for (std::uint32_t i = 0; i < parent.data.children.count; ++i) {
        if (children[parent.data.children.first + i] == index) {
          reversed.append(QStringLiteral("Index %1").arg(i));
          break;
        }
      }
    }
    index = node.parent;
  }
  QStringList path = basePath;
  for (auto it = reversed.crbegin(); it != reversed.crend(); ++it) path.append(*it);
  return path;
}

// Reads bytes [begin, end) as one document; a negative `end` means the end of `bytes`. An empty
// result covers a bad range, a text too large and anything the reader refuses, so it may also
// stand for valid JSON.
std::optional<std::shared_ptr<const Tree>> read(const QByteArray& bytes, QStringList basePath, qsizetype begin,
                                                qsizetype end) {
  if (end < 0) end = bytes.size();
  if (begin < 0 || begin > end || end > bytes.size()) return std::nullopt;
  // The whole array counts, not just the range, since offsets are taken from its first byte.
  if (bytes.size() > static_cast<qsizetype>(std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
  auto tree = std::make_shared<Tree>();
  // The tree needs the text for as long as it lives, because its Source strings are only offsets
  // into it.
  tree->source = bytes;
  tree->basePath = std::move(basePath);
  // About one node for every 24 bytes of pretty-printed configuration text.
  tree->nodes.reserve(static_cast<size_t>((end - begin) / 24 + 16));
  tree->children.reserve(static_cast<size_t>((end - begin) / 24 + 16));
  Reader<true> reader(bytes.constData(), bytes.constData() + begin, bytes.constData() + end, tree.get());
  if (!reader.document()) return std::nullopt;
  return std::shared_ptr<const Tree>(std::move(tree));
}

// Applies the same rules as read without building anything, so a bare value such as 5 or nesting
// beyond 512 levels gives false here too.
bool isStrictJSON(const char* begin, const char* end) {
  Reader<false> reader(begin, begin, end, nullptr);
  return reader.document();
}

// Converts the node and, by recursion, everything below it. The index must be one of this tree's;
// it is not checked.
QJsonValue toQt(const Tree& tree, std::uint32_t index) {
  const Node& node = tree.nodes[index];
  switch (node.type) {
    case NodeType::Null: return QJsonValue(QJsonValue::Null);
    case NodeType::Bool: return QJsonValue(node.boolean);
    case NodeType::Number: return QJsonValue(node.data.number);
    case NodeType::String: return QJsonValue(tree.text(node));
    case NodeType::Array: {
      QJsonArray array;
      for (auto it = childrenBegin(tree, node); it != childrenEnd(tree, node); ++it) array.append(toQt(tree, *it));
      return array;
    }
    case NodeType::Object: {
      // Inserted in order, so that of repeated names the last stays.
      QJsonObject object;
      for (auto it = childrenBegin(tree, node); it != childrenEnd(tree, node); ++it) {
        object.insert(tree.key(tree.nodes[*it]), toQt(tree, *it));
      }
      return object;
    }
  }
  return QJsonValue(QJsonValue::Null);
}

// Searches from the last member to the first, so that a repeated name gives the same value as
// toQt: in {"a":1,"a":2} it finds the 2. Nothing is found in a node that is not an object.
std::optional<std::uint32_t> findMember(const Tree& tree, std::uint32_t index, QStringView key) {
  const Node& node = tree.nodes[index];
  if (node.type != NodeType::Object) return std::nullopt;
  for (auto it = childrenEnd(tree, node); it-- != childrenBegin(tree, node);) {
    if (tree.keyEquals(tree.nodes[*it], key)) return *it;
  }
  return std::nullopt;
}

// Compares raw bytes, with no decoding. The key must be pure ASCII: a byte beyond it would be read
// as Latin-1 against Owned names but as UTF-8 against the others.
std::optional<std::uint32_t> findMember(const Tree& tree, std::uint32_t index, std::string_view asciiKey) {
  const Node& node = tree.nodes[index];
  if (node.type != NodeType::Object) return std::nullopt;
  for (auto it = childrenEnd(tree, node); it-- != childrenBegin(tree, node);) {
    const Node& child = tree.nodes[*it];
    if (child.keyStore == TextStore::Owned) {
      if (tree.owned[child.keyOffset] == QLatin1StringView(asciiKey.data(), qsizetype(asciiKey.size()))) return *it;
      continue;
    }
    // A name is kept in UTF-8, which spells ASCII as ASCII.
    const char* bytes = (child.keyStore == TextStore::Source ? tree.source : tree.arena).constData() + child.keyOffset;
    if (child.keyLength == asciiKey.size() && std::memcmp(bytes, asciiKey.data(), asciiKey.size()) == 0) return *it;
  }
  return std::nullopt;
}

// The source and arena stay empty, as all texts are Owned. The value itself is at index 0 and,
// unlike in read, need not be a container.
std::shared_ptr<const Tree> fromQt(const QJsonValue& value, QStringList basePath) {
  auto tree = std::make_shared<Tree>();
  tree->basePath = std::move(basePath);
  addQtValue(*tree, value, kNoParent);
  return tree;
}

}  // namespace common::json
