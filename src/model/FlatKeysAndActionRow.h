#pragma once
// One key binding in flat form: leader key, trigger keys, action, enabled flag
// and application scope. Lists of rows are what the editor, the engine and the
// packages work with; the configuration document stores them as command trees.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "common/JSONDecoder.h"
#include "model/FreshId.h"
#include "common/JSONWriter.h"
#include "model/Action.h"
#include "model/ApplicationScope.h"
#include "model/LeaderKey.h"

// The older leader field of rows written before leader keys existed:
// {"space": {}} or {"command": {}}. Read only; rows never write it.
enum class SpaceOrCommand { space, command };

struct FlatKeysAndActionRow {
  using ApplicationScope = ::ApplicationScope;
  using SpaceOrCommand = ::SpaceOrCommand;

  QUuid id = freshRandomUuid();
  bool enabled = true;
  ApplicationScope applicationScope;
  // Trigger keys typed after the leader (macOS virtual key codes), in order.
  std::vector<int> keys;
  Action action;
  // After the action ran with a hold leader still held, the sequence goes on
  // from the first N matched keys (negative: counted from the end, plus one).
  std::optional<int> holdContinuationIndexAfterAction;
  LeaderKey leaderKey;  // hold Space keeping its tap function by default

  // The row's JSON object: "id" (upper-case UUID text), "enabled",
  // "applicationScope", "keys", "action", "leaderKey", and
  // "holdContinuationIndexAfterAction" only when present.
  QJsonObject toJSON() const;
  // Reads the defaults for missing members and the older "spaceOrCommand"
  // leader field when "leaderKey" is missing or null.
  static FlatKeysAndActionRow fromJSON(const common::JSONDecoder& decoder);

  // The row as compact JSON text ("{}" when it cannot be encoded).
  QString rawValue() const;
  // The row read from compact JSON text; nothing when it does not decode.
  static std::optional<FlatKeysAndActionRow> fromRawValue(const QString& rawValue);

  // Rows are equal when their JSON texts are equal: every stored field takes
  // part, the row id included, the action's run-time id not.
  bool operator==(const FlatKeysAndActionRow& other) const;

  // Display order: scope (more specific first), then leader key, then the
  // trigger keys' display names compared as lists.
  bool operator<(const FlatKeysAndActionRow& other) const;
  bool operator>(const FlatKeysAndActionRow& other) const { return other < *this; }
  bool operator<=(const FlatKeysAndActionRow& other) const { return !(other < *this); }
  bool operator>=(const FlatKeysAndActionRow& other) const { return !(*this < other); }
};

size_t qHash(const FlatKeysAndActionRow& row, size_t seed = 0);

template <>
struct std::hash<FlatKeysAndActionRow> {
  size_t operator()(const FlatKeysAndActionRow& row) const { return qHash(row); }
};

QJsonObject spaceOrCommandToJSON(SpaceOrCommand value);
SpaceOrCommand spaceOrCommandFromJSON(const common::JSONDecoder& decoder);
// hold Space keeping its tap function, or tap on the single Command modifier.
LeaderKey leaderKeyFor(SpaceOrCommand value);

// UUID text as stored: upper-case hexadecimal groups 8-4-4-4-12, no braces.
QString uuidText(const QUuid& uuid);
// Reads a UUID text; fails with a data-corrupted error when it is not one.
QUuid decodeUuid(const common::JSONDecoder& decoder);

// Lexicographic list order: the first differing element decides; a proper
// prefix comes first.
template <class T, class Less = std::less<T>>
bool lexicographicallyLess(const std::vector<T>& a, const std::vector<T>& b, Less less = Less{}) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (less(a[i], b[i])) return true;
    if (less(b[i], a[i])) return false;
  }
  return a.size() < b.size();
}

// Names compare by Unicode code points after canonical (NFC) normalization.
bool keyNameLess(const QString& a, const QString& b);

// An ordered list of JSON-coded values as compact JSON text and back. T has
// `toJSON()` and `static T fromJSON(const common::JSONDecoder&)`.
// "[]" when a value cannot be encoded.
template <class T>
QString listRawValue(const std::vector<T>& values) {
  try {
    QJsonArray array;
    for (const T& v : values) array.append(v.toJSON());
    return QString::fromUtf8(common::writeCompactJSON(array));
  } catch (const EncodingError&) {
    return QStringLiteral("[]");
  }
}

template <class T>
std::optional<std::vector<T>> listFromRawValue(const QString& rawValue) {
  try {
    const common::JSONDecoder decoder = common::parseJSON(rawValue.toUtf8());
    std::vector<T> out;
    for (const auto& element : decoder.elements()) out.push_back(T::fromJSON(element));
    return out;
  } catch (const common::DecodingError&) {
    return std::nullopt;
  }
}
