#include "common/JSONScan.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace common {
namespace {

constexpr int kMaxDepth = 1024;  // as Qt's parser

const char* nextQuoteOrBackslash(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  for (; end - p >= 16; p += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (p < end && *p != '"' && *p != '\\') ++p;
  return p;
}

bool isJSONSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Where the quotes, backslashes and brackets are in 64 bytes: bit i stands
// for p[i].
struct BlockMasks {
  std::uint64_t quote = 0;
  std::uint64_t backslash = 0;
  std::uint64_t open = 0;   // { and [
  std::uint64_t close = 0;  // } and ]
};

BlockMasks blockMasks(const char* p) {
  BlockMasks m;
#ifdef __SSE2__
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  // '[' and ']' are '{' and '}' less 0x20, and no other byte is.
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i openBrace = _mm_set1_epi8('{');
  const __m128i closeBrace = _mm_set1_epi8('}');
  for (int i = 0; i < 4; ++i) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i folded = _mm_or_si128(chunk, caseBit);
    const int shift = 16 * i;
    m.quote |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, quote)))) << shift;
    m.backslash |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, backslash)))) << shift;
    m.open |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(folded, openBrace)))) << shift;
    m.close |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(folded, closeBrace)))) << shift;
  }
#else
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t(1) << i;
    if (p[i] == '"') m.quote |= bit;
    if (p[i] == '\\') m.backslash |= bit;
    if (p[i] == '{' || p[i] == '[') m.open |= bit;
    if (p[i] == '}' || p[i] == ']') m.close |= bit;
  }
#endif
  return m;
}

// The number of set bits. Without the popcnt instruction in the target the
// builtin is a library call, slower than counting in registers.
int bitCount(std::uint64_t x) {
#ifdef __POPCNT__
  return __builtin_popcountll(x);
#else
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
#endif
}

// Bit i is the parity of bits 0..i.
std::uint64_t prefixParity(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// skipJSONValue for an object or array at `p`. Configuration files are mostly
// short strings and brackets, so the text is taken 64 bytes at a time: where a
// block holds no backslash, the quotes tell which bytes are inside strings and
// the brackets outside them are counted whole; only a block where the depth
// could reach zero (or the limit) is walked bracket by bracket. A block with a
// backslash is walked byte by byte, escapes and all.
enum class Walk { closed, tooDeep, open };

// Walks [p, end) from the state given: `closed` with `p` past the bracket
// that brings the depth to zero, `tooDeep`, or `open` with the state at the
// end (`p` past `end` when an escape there takes the next byte).
Walk walkContainer(const char*& p, const char* end, int& depth, bool& inString) {
  while (p < end) {
    if (end - p >= 64) {
      const BlockMasks m = blockMasks(p);
      if (m.backslash == 0) {
        // Set from an opening quote up to (not including) its closing quote.
        const std::uint64_t inside = prefixParity(m.quote) ^ (inString ? ~std::uint64_t(0) : 0);
        const std::uint64_t opens = m.open & ~inside;
        const std::uint64_t closes = m.close & ~inside;
        const int openCount = bitCount(opens);
        const int closeCount = bitCount(closes);
        if (closeCount < depth && depth + openCount <= kMaxDepth) {
          depth += openCount - closeCount;
        } else {
          for (std::uint64_t bits = opens | closes; bits != 0; bits &= bits - 1) {
            const int i = __builtin_ctzll(bits);
            if ((opens >> i) & 1) {
              if (++depth > kMaxDepth) return Walk::tooDeep;
            } else if (--depth == 0) {
              p += i + 1;
              return Walk::closed;
            }
          }
        }
        inString = (inside >> 63) != 0;
        p += 64;
        continue;
      }
    }
    const char* blockEnd = end - p >= 64 ? p + 64 : end;
    while (p < blockEnd) {
      const char c = *p;
      if (inString) {
        if (c == '\\') {
          p += 2;  // the escaped character is taken as it is
          continue;
        }
        if (c == '"') inString = false;
      } else if (c == '"') {
        inString = true;
      } else if (c == '{' || c == '[') {
        if (++depth > kMaxDepth) return Walk::tooDeep;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) {
          ++p;
          return Walk::closed;
        }
      }
      ++p;
    }
  }
  return Walk::open;
}

// What a stretch of text does to the depth, taken from outside a string
// (index 0) or inside one (1), for stretches without a backslash: the change,
// bounds of the depth within it (where it could close or nest too deep) and
// whether it ends inside a string. Counted 64 bytes at a time, so the bounds
// are loose; a loose bound only makes the stretch be walked.
struct Stretch {
  bool backslash = false;
  int change[2] = {0, 0};
  int lowest[2] = {INT_MAX, INT_MAX};  // before the closes of a block that has any
  int highest[2] = {0, 0};
  bool endsInside[2] = {false, true};
};

Stretch measureStretch(const char* p, const char* end) {
  Stretch s;
  while (p < end) {
    BlockMasks m;
    const char* next = p + 64;
    if (end - p >= 64) {
      m = blockMasks(p);
    } else {
      for (int i = 0; p + i < end; ++i) {
        const std::uint64_t bit = std::uint64_t(1) << i;
        if (p[i] == '"') m.quote |= bit;
        if (p[i] == '\\') m.backslash |= bit;
        if (p[i] == '{' || p[i] == '[') m.open |= bit;
        if (p[i] == '}' || p[i] == ']') m.close |= bit;
      }
      next = end;
    }
    if (m.backslash != 0) {
      s.backslash = true;
      return s;
    }
    for (int state = 0; state < 2; ++state) {
      const std::uint64_t inside = prefixParity(m.quote) ^ (s.endsInside[state] ? ~std::uint64_t(0) : 0);
      const int opens = bitCount(m.open & ~inside);
      const int closes = bitCount(m.close & ~inside);
      if (closes > 0) s.lowest[state] = std::min(s.lowest[state], s.change[state] - closes);
      s.highest[state] = std::max(s.highest[state], s.change[state] + opens);
      s.change[state] += opens - closes;
      // Past the end of a short block the bits stay as the last byte left them.
      const int last = next == end && end - p < 64 ? int(end - p) - 1 : 63;
      s.endsInside[state] = ((inside >> last) & 1) != 0;
    }
    p = next;
  }
  return s;
}

// skipContainer for a long text. The first four megabytes are walked (most
// containers end in them, and measuring takes twice the work of walking, so
// it pays only where several threads share a long text); past them, windows
// of a few stretches are measured side by side, then followed in order, each
// stretch walked only where the container could close or nest too deep in it
// (or where it holds a backslash). Measuring a window at a time bounds what
// is measured past the container's end.
const char* skipLongContainer(const char* p, const char* end) {
  constexpr std::ptrdiff_t kStretch = 1024 * 1024;
  constexpr std::ptrdiff_t kWalked = 4 * kStretch;
  int depth = 0;
  bool inString = false;
  const char* at = p;
  switch (walkContainer(at, p + std::min<std::ptrdiff_t>(end - p, kWalked), depth, inString)) {
    case Walk::closed: return at;
    case Walk::tooDeep: return nullptr;
    case Walk::open: break;
  }
  // The first window is two stretches, and each next one twice as many up
  // to one per thread: a container that ends soon after the part walked is
  // not measured megabytes past its end.
  const int most = int(std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), 8));
  int count = std::min(2, most);
  std::vector<const char*> bounds(size_t(most) + 1);
  std::vector<Stretch> stretches(static_cast<size_t>(most));
  for (; at < end; count = std::min(count * 2, most)) {
    for (int i = 0; i <= count; ++i) bounds[size_t(i)] = at + std::min<std::ptrdiff_t>(end - at, kStretch * i);
    {
      std::vector<std::thread> threads;
      for (int i = 1; i < count; ++i) {
        if (bounds[size_t(i)] == end) break;
        auto measure = [&, i] { stretches[size_t(i)] = measureStretch(bounds[size_t(i)], bounds[size_t(i) + 1]); };
        try {
          threads.emplace_back(measure);
        } catch (const std::system_error&) {
          measure();  // no thread to be had: measure it here
        }
      }
      stretches[0] = measureStretch(bounds[0], bounds[1]);
      for (std::thread& t : threads) t.join();
    }
    for (int i = 0; i < count; ++i) {
      const char* stretchEnd = bounds[size_t(i) + 1];
      if (at >= stretchEnd) continue;  // an escape took the first byte of this one (or the text ended)
      const Stretch& s = stretches[size_t(i)];
      const int state = inString ? 1 : 0;
      const bool walk = at != bounds[size_t(i)] || s.backslash ||
                        (s.lowest[state] != INT_MAX && depth + s.lowest[state] <= 0) ||
                        depth + s.highest[state] > kMaxDepth;
      if (!walk) {
        depth += s.change[state];
        inString = s.endsInside[state];
        at = stretchEnd;
        continue;
      }
      switch (walkContainer(at, stretchEnd, depth, inString)) {
        case Walk::closed: return at;
        case Walk::tooDeep: return nullptr;
        case Walk::open: break;
      }
    }
  }
  return nullptr;
}

}  // namespace

const char* skipJSONSpace(const char* p, const char* end) {
  while (p < end && isJSONSpace(*p)) ++p;
  return p;
}

const char* skipJSONString(const char* p, const char* end) {
  ++p;  // the opening quote
  for (;;) {
    const char* hit = nextQuoteOrBackslash(p, end);
    if (hit >= end) return nullptr;
    if (*hit == '"') return hit + 1;
    if (end - hit < 2) return nullptr;
    p = hit + 2;  // an escape: the next character is taken as it is
  }
}

const char* nextJSONStructural(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i openBrace = _mm_set1_epi8('{');
  const __m128i closeBrace = _mm_set1_epi8('}');
  const __m128i openBracket = _mm_set1_epi8('[');
  const __m128i closeBracket = _mm_set1_epi8(']');
  for (; end - p >= 16; p += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, openBrace)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, closeBrace), _mm_cmpeq_epi8(chunk, openBracket)),
                     _mm_cmpeq_epi8(chunk, closeBracket)));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (p < end && *p != '"' && *p != '{' && *p != '}' && *p != '[' && *p != ']') ++p;
  return p;
}

const char* skipJSONValue(const char* p, const char* end) {
  if (p >= end) return nullptr;
  if (*p == '"') return skipJSONString(p, end);
  if (*p == '{' || *p == '[') return skipLongContainer(p, end);
  while (p < end && *p != ',' && *p != ']' && *p != '}' && !isJSONSpace(*p)) ++p;
  return p;
}

}  // namespace common
