#include "common/JSONScan.h"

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
  if (*p == '{' || *p == '[') {
    int depth = 0;
    while (p < end) {
      p = nextJSONStructural(p, end);
      if (p >= end) return nullptr;
      const char c = *p;
      if (c == '"') {
        p = skipJSONString(p, end);
        if (!p) return nullptr;
        continue;
      }
      if (c == '{' || c == '[') {
        if (++depth > kMaxDepth) return nullptr;
      } else if (--depth == 0) {
        return p + 1;
      }
      ++p;
    }
    return nullptr;
  }
  while (p < end && *p != ',' && *p != ']' && *p != '}' && !isJSONSpace(*p)) ++p;
  return p;
}

}  // namespace common
