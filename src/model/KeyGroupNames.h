#pragma once
// Names of key groups: a leader key followed by a proper prefix of some
// binding's key path ("Browsers" for the bindings under Space, B).
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

#include "common/JSONDecoder.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

struct KeyBindingGroupMetadata {
  LeaderKey leaderKey;
  std::vector<int> keys;
  QString name;  // stored trimmed

  // Group identity text: the leader part ("49(0)" for a hold leader on 49,
  // whatever its tap flag; the hot key's keyCodeText for a tap leader), "|",
  // and the key codes joined by ".": "49(0)|11.12".
  static QString id(const LeaderKey& leaderKey, const std::vector<int>& keys);
  QString id() const { return id(leaderKey, keys); }

  // Keeps the entries with a non-empty trimmed name whose group is a proper
  // prefix of some row's keys under its leader; the first entry per identity
  // wins; order kept, names trimmed.
  static std::vector<KeyBindingGroupMetadata> normalized(const std::vector<KeyBindingGroupMetadata>& entries,
                                                         const std::vector<FlatKeysAndActionRow>& rows);
  // Identity text -> entry (for a normalized list, which holds each once).
  static QHash<QString, KeyBindingGroupMetadata> lookup(const std::vector<KeyBindingGroupMetadata>& entries);
  // The non-empty name of the group, if any.
  static std::optional<QString> nameFor(const LeaderKey& leaderKey, const std::vector<int>& keys,
                                        const QHash<QString, KeyBindingGroupMetadata>& lookup);

  // "leaderKey", "keys", "name", all required.
  QJsonObject toJSON() const;
  static KeyBindingGroupMetadata fromJSON(const common::JSONDecoder& decoder);

  bool operator==(const KeyBindingGroupMetadata&) const = default;
};
