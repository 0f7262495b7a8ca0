#include "common/JSONScan.h"

#include <cstdint>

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
const char* skipContainer(const char* p, const char* end) {
  int depth = 0;
  bool inString = false;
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
              if (++depth > kMaxDepth) return nullptr;
            } else if (--depth == 0) {
              return p + i + 1;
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
        if (++depth > kMaxDepth) return nullptr;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return p + 1;
      }
      ++p;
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
  if (*p == '{' || *p == '[') return skipContainer(p, end);
  while (p < end && *p != ',' && *p != ']' && *p != '}' && !isJSONSpace(*p)) ++p;
  return p;
}

}  // namespace common
