#pragma once
// The tool's conflict tests: same leader, overlapping application scopes, and
// trigger keys equal or one a prefix of the other.
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "cli/JSONValue.h"

namespace cli {

struct KeyBindingConflict {
  QString kind;  // "exact" or "prefix"
  bool blocking = false;
  JSONValue first;
  JSONValue second;
};

struct KeyBindingScope {
  enum class Kind { allBut, only, unrecognized };
  Kind kind = Kind::allBut;
  QStringList paths;
  JSONValue raw;
};

KeyBindingScope keyBindingScope(const QJsonValue& row);
bool scopesOverlap(const KeyBindingScope& first, const KeyBindingScope& second);
std::optional<QString> prefixRelationship(const QList<qint64>& first, const QList<qint64>& second);
QList<KeyBindingConflict> conflicts(const QJsonValue& candidate, const QJsonArray& rows);
QList<KeyBindingConflict> conflicts(const QJsonArray& rows);

}  // namespace cli
