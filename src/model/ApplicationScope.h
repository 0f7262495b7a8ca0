#pragma once
// The applications in which a key binding applies: every application but some
// (the default, with no exceptions), or only some. Applications are named by
// their absolute paths.
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>

#include "common/JSONDecoder.h"

struct ApplicationScope {
  enum class Kind { allBut, only };

  Kind kind = Kind::allBut;
  QSet<QString> paths;

  ApplicationScope() = default;
  ApplicationScope(Kind kind, QSet<QString> paths) : kind(kind), paths(std::move(paths)) {}
  static ApplicationScope allBut(QSet<QString> paths = {}) { return {Kind::allBut, std::move(paths)}; }
  static ApplicationScope only(QSet<QString> paths) { return {Kind::only, std::move(paths)}; }

  bool isAllBut() const { return kind == Kind::allBut; }
  bool isOnly() const { return kind == Kind::only; }
  // allBut with no exceptions: every application.
  bool isAllApplications() const { return kind == Kind::allBut && paths.isEmpty(); }

  // The paths in ascending order; this is the order in which they are written,
  // so that equal scopes always encode to the same text.
  QStringList sortedPaths() const;

  // Identity within one run: the hash value.
  size_t id() const;

  // {"allBut": {"paths": [...]}} or {"only": {"paths": [...]}}; duplicates in
  // the array collapse.
  QJsonObject toJSON() const;
  static ApplicationScope fromJSON(const common::JSONDecoder& decoder);

  bool operator==(const ApplicationScope& other) const { return kind == other.kind && paths == other.paths; }
  // More specific first: every `only` before every `allBut`; fewer `only` paths
  // first; more `allBut` paths first; equal counts by hash value.
  bool operator<(const ApplicationScope& other) const;
  bool operator>(const ApplicationScope& other) const { return other < *this; }
  bool operator<=(const ApplicationScope& other) const { return !(other < *this); }
  bool operator>=(const ApplicationScope& other) const { return !(*this < other); }
};

size_t qHash(const ApplicationScope& scope, size_t seed = 0);

template <>
struct std::hash<ApplicationScope> {
  size_t operator()(const ApplicationScope& scope) const { return qHash(scope); }
};
