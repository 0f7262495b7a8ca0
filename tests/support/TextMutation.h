#pragma once
// Damaged copies of a text for robustness tests: one to `maxEdits` random
// edits, each replacing, inserting or removing one byte drawn from `alphabet`.
#include <QByteArray>
#include <cstring>
#include <random>

namespace testsupport {

inline QByteArray mutatedText(const QByteArray& seed, const char* alphabet, std::mt19937& rng, int maxEdits) {
  QByteArray bytes = seed;
  const auto alphabetSize = static_cast<unsigned>(std::strlen(alphabet));
  const int edits = 1 + static_cast<int>(rng() % static_cast<unsigned>(maxEdits));
  for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
    const auto at = static_cast<qsizetype>(rng() % static_cast<unsigned>(bytes.size()));
    const char c = alphabet[rng() % alphabetSize];
    switch (rng() % 3) {
      case 0: bytes[at] = c; break;
      case 1: bytes.insert(at, c); break;
      default: bytes.remove(at, 1); break;
    }
  }
  return bytes;
}

}  // namespace testsupport
