/*
 * Turns key groups into identity texts and uses those texts to filter, index and look up group
 * names. normalized() compares stored entries with the current binding rows and drops names whose
 * group no longer leads anywhere. lookup() then indexes a list by identity, and nameFor() builds
 * the same identity to query that table. The JSON pair at the end stores one entry as an object.
 */
#include "model/KeyGroupNames.h"

#include <QJsonArray>
#include <QSet>
#include <algorithm>

namespace {

// Shared by toJSON() and fromJSON(), so the written and the read member names cannot drift apart.
const QString kLeaderKey = QStringLiteral("leaderKey");
const QString kKeys = QStringLiteral("keys");
const QString kName = QStringLiteral("name");

// The leader part of a group identity. A hold leader's tap flag is left out,
// so both hold variants of one key share their group names.
QString leaderPart(const LeaderKey& leaderKey) {
  if (const auto* hold = leaderKey.holdInfo()) return QString::number(hold->keyCode) + QStringLiteral("(0)");
  // A leader that is not a hold leader is a tap leader, so tapInfo() is not null here.
  return leaderKey.tapInfo()->hotKey.keyCodeText();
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
  if (entries.empty()) return {};
  // An entry is kept when its keys (one or more) are a proper prefix of some
  // row's keys under a leader with the same identity part. The few entries
  // are matched against the rows' key lists directly.
  struct Wanted {
    QString leader;
    // Borrowed from the caller's entries, which must stay unchanged while the rows are matched.
    const std::vector<int>* keys;
    bool found = false;
  };
  std::vector<Wanted> wanted;
  wanted.reserve(entries.size());
  // Number of entries still without a matching row. Entries without keys start as found and are
  // not counted, so the row loop can stop as soon as this reaches zero.
  size_t open = 0;
  for (const auto& entry : entries) {
    wanted.push_back(Wanted{leaderPart(entry.leaderKey), &entry.keys, entry.keys.empty()});
    if (!entry.keys.empty()) ++open;
  }
  std::vector<std::pair<LeaderKey, QString>> leaderParts;  // rows share a few leaders
  // Returns the text by value, because a later emplace_back may move the cached strings.
  auto leaderOf = [&](const LeaderKey& leaderKey) {
    for (const auto& [key, part] : leaderParts) {
      if (key == leaderKey) return part;
    }
    leaderParts.emplace_back(leaderKey, leaderPart(leaderKey));
    return leaderParts.back().second;
  };
  for (size_t r = 0; r < rows.size() && open > 0; ++r) {
    const FlatKeysAndActionRow& row = rows[r];
    // A path of one key has no non-empty proper prefix.
    if (row.keys.size() < 2) continue;
    const QString leader = leaderOf(row.leaderKey);
    for (Wanted& w : wanted) {
      // The length test must come before std::equal, which reads as many row keys as the entry
      // has. It also makes the prefix proper: {11} matches a row {11, 12}, but {11, 12} does not.
      if (w.found || w.keys->size() >= row.keys.size() || w.leader != leader) continue;
      if (std::equal(w.keys->begin(), w.keys->end(), row.keys.begin())) {
        // The inner loop goes on after a match, since a row {11, 12, 13} confirms both {11} and
        // {11, 12}.
        w.found = true;
        --open;
      }
    }
  }

  QSet<QString> kept;
  std::vector<KeyBindingGroupMetadata> out;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    const QString name = entry.name.trimmed();
    // Blank names are skipped before their identity is recorded, so they do not block a later
    // named entry of the same group.
    if (name.isEmpty()) continue;
    if (entry.keys.empty() || !wanted[i].found) continue;
    const QString identity = entry.id();
    if (kept.contains(identity)) continue;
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
    // QHash::insert() would replace an earlier entry, hence the check.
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

QJsonObject KeyBindingGroupMetadata::toJSON() const {
  QJsonArray keyArray;
  for (int key : keys) keyArray.append(key);
  return QJsonObject{{kLeaderKey, leaderKey.toJSON()}, {kKeys, keyArray}, {kName, name}};
}

KeyBindingGroupMetadata KeyBindingGroupMetadata::fromJSON(const common::JSONDecoder& decoder) {
  KeyBindingGroupMetadata entry;
  entry.leaderKey = LeaderKey::fromJSON(decoder.member(kLeaderKey));
  const common::JSONDecoder keys = decoder.member(kKeys);
  const int count = keys.count();
  for (int i = 0; i < count; ++i) entry.keys.push_back(keys.element(i).decodeInt());
  // Taken as stored; trimming is left to normalized().
  entry.name = decoder.member(kName).decodeString();
  return entry;
}
