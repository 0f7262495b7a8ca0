#include "model/KeyGroupNames.h"

#include <QJsonArray>
#include <QSet>

namespace {

const QString kLeaderKey = QStringLiteral("leaderKey");
const QString kKeys = QStringLiteral("keys");
const QString kName = QStringLiteral("name");

// The leader part of a group identity. A hold leader's tap flag is left out,
// so both hold variants of one key share their group names.
QString leaderPart(const LeaderKey& leaderKey) {
  if (const auto* hold = leaderKey.holdInfo()) return QString::number(hold->keyCode) + QStringLiteral("(0)");
  return leaderKey.tapInfo()->hotKey.keyCodeText();
}

// Identities of every proper prefix (at least one key) of every row's keys.
QSet<QString> prefixIDs(const std::vector<FlatKeysAndActionRow>& rows) {
  QSet<QString> ids;
  for (const auto& row : rows) {
    if (row.keys.size() < 2) continue;
    QString id = leaderPart(row.leaderKey) + QLatin1Char('|');
    for (size_t i = 0; i + 1 < row.keys.size(); ++i) {
      if (i > 0) id += QLatin1Char('.');
      id += QString::number(row.keys[i]);
      ids.insert(id);
    }
  }
  return ids;
}

}  // namespace

QString KeyBindingGroupMetadata::id(const LeaderKey& leaderKey, const std::vector<int>& keys) {
  QString text = leaderPart(leaderKey) + QLatin1Char('|');
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) text += QLatin1Char('.');
    text += QString::number(keys[i]);
  }
  return text;
}

std::vector<KeyBindingGroupMetadata> KeyBindingGroupMetadata::normalized(
    const std::vector<KeyBindingGroupMetadata>& entries, const std::vector<FlatKeysAndActionRow>& rows) {
  const QSet<QString> prefixes = prefixIDs(rows);
  QSet<QString> kept;
  std::vector<KeyBindingGroupMetadata> out;
  for (const auto& entry : entries) {
    const QString name = entry.name.trimmed();
    if (name.isEmpty()) continue;
    const QString identity = entry.id();
    if (!prefixes.contains(identity) || kept.contains(identity)) continue;
    kept.insert(identity);
    out.push_back(KeyBindingGroupMetadata{entry.leaderKey, entry.keys, name});
  }
  return out;
}

QHash<QString, KeyBindingGroupMetadata> KeyBindingGroupMetadata::lookup(
    const std::vector<KeyBindingGroupMetadata>& entries) {
  QHash<QString, KeyBindingGroupMetadata> table;
  // The first entry wins, as in normalized().
  for (const auto& entry : entries) {
    const QString identity = entry.id();
    if (!table.contains(identity)) table.insert(identity, entry);
  }
  return table;
}

std::optional<QString> KeyBindingGroupMetadata::nameFor(const LeaderKey& leaderKey, const std::vector<int>& keys,
                                                        const QHash<QString, KeyBindingGroupMetadata>& lookup) {
  auto it = lookup.constFind(id(leaderKey, keys));
  if (it == lookup.constEnd() || it->name.isEmpty()) return std::nullopt;
  return it->name;
}

QJsonObject KeyBindingGroupMetadata::toJson() const {
  QJsonArray keyArray;
  for (int key : keys) keyArray.append(key);
  return QJsonObject{{kLeaderKey, leaderKey.toJson()}, {kKeys, keyArray}, {kName, name}};
}

KeyBindingGroupMetadata KeyBindingGroupMetadata::fromJson(const common::JsonDecoder& decoder) {
  KeyBindingGroupMetadata entry;
  entry.leaderKey = LeaderKey::fromJson(decoder.member(kLeaderKey));
  const common::JsonDecoder keys = decoder.member(kKeys);
  const int count = keys.count();
  for (int i = 0; i < count; ++i) entry.keys.push_back(keys.element(i).decodeInt());
  entry.name = decoder.member(kName).decodeString();
  return entry;
}
