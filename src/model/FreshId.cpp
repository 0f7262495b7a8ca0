/*
 * Builds a UUID from two 64-bit draws of a thread-local generator.
 */
#include "model/FreshId.h"

#include <QRandomGenerator>
#include <array>
#include <cstring>

QUuid freshRandomUuid() {
  thread_local QRandomGenerator64 generator = [] {
    std::array<quint32, 16> seed{};
    QRandomGenerator::system()->fillRange(seed.data(), seed.size());
    return QRandomGenerator64(seed.data(), seed.size());
  }();
  const std::array<quint64, 2> words{generator.generate64(), generator.generate64()};
  QByteArray bytes(reinterpret_cast<const char*>(words.data()), 16);
  // Version 4 goes into the high half of byte 6 (0xAB becomes 0x4B), the variant into byte 8 (0xFF
  // becomes 0xBF).
  bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);
  return QUuid::fromRfc4122(bytes);
}
