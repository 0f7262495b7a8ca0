/*
 * Turns an application scope into JSON and back, and gives it a hash and an order. A path set has
 * no fixed iteration order, so writing goes through the sorted list, while hashing combines the
 * paths commutatively. The order looks at the kind first, then the number of paths, and hashes the
 * sets only to separate equal counts.
 */
#include "model/ApplicationScope.h"

#include <QJsonArray>
#include <QHashFunctions>
#include <algorithm>

namespace {

const QString kAllBut = QStringLiteral("allBut");
const QString kOnly = QStringLiteral("only");
const QString kPaths = QStringLiteral("paths");

size_t setHash(const QSet<QString>& paths) { return qHashRangeCommutative(paths.cbegin(), paths.cend(), 0); }

}  // namespace

QStringList ApplicationScope::sortedPaths() const {
  QStringList list(paths.cbegin(), paths.cend());
  std::sort(list.begin(), list.end());
  return list;
}

size_t ApplicationScope::id() const { return qHash(*this); }

QJsonObject ApplicationScope::toJSON() const {
  QJsonArray array;
  for (const QString& path : sortedPaths()) array.append(path);
  return QJsonObject{{kind == Kind::allBut ? kAllBut : kOnly, QJsonObject{{kPaths, array}}}};
}

ApplicationScope ApplicationScope::fromJSON(const common::JSONDecoder& decoder) {
  decoder.requireObject();
  const bool hasAllBut = decoder.contains(kAllBut);
  const bool hasOnly = decoder.contains(kOnly);
  // Equal flags mean that both case names are present or neither is; both are refused, so the
  // choice below is unambiguous.
  if (hasAllBut == hasOnly) {
    throw common::DecodingError(common::DecodingError::Kind::TypeMismatch, decoder.codingPath(),
                                QStringLiteral("Invalid number of keys found, expected one."));
  }
  const QString caseName = hasAllBut ? kAllBut : kOnly;
  const common::JSONDecoder payload = decoder.member(caseName);
  QSet<QString> set;
  for (const auto& element : payload.member(kPaths).elements()) set.insert(element.decodeString());
  return ApplicationScope(hasAllBut ? Kind::allBut : Kind::only, std::move(set));
}

// For example, only{A} < only{A, B} < allBut{A, B} < allBut{A} < allBut{}: the size comparison
// flips for allBut because more exceptions make it narrower.
bool ApplicationScope::operator<(const ApplicationScope& other) const {
  if (kind != other.kind) return kind == Kind::only;
  if (paths.size() != other.paths.size()) {
    return kind == Kind::only ? paths.size() < other.paths.size() : paths.size() > other.paths.size();
  }
  if (paths == other.paths) return false;
  const size_t mine = setHash(paths);
  const size_t theirs = setHash(other.paths);
  return kind == Kind::only ? mine < theirs : mine > theirs;
}

size_t qHash(const ApplicationScope& scope, size_t seed) {
  return qHashMulti(seed, static_cast<int>(scope.kind), setHash(scope.paths));
}
