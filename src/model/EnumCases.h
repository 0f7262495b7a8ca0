#pragma once
// Shared helpers for enumerations without payload whose raw value is a text:
// listing the cases in declaration order and building a case from its raw value.
#include <QString>
#include <optional>
#include <vector>

// Specialised next to each enumeration.
template <class E>
const std::vector<E>& allCases();

// The case whose rawValue() is `raw`, or nothing. Exact, case-sensitive match.
template <class E>
std::optional<E> fromRawValue(const QString& raw) {
  for (E e : allCases<E>()) {
    if (rawValue(e) == raw) return e;
  }
  return std::nullopt;
}
