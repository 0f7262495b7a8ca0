#include "editor/ConflictIndex.h"

namespace editor::detail {

QString sameLeaderKey(const LeaderKey& leaderKey) {
  if (const auto* hold = leaderKey.holdInfo()) return QStringLiteral("h") + QString::number(hold->keyCode);
  return QStringLiteral("t") + leaderKey.tapInfo()->hotKey.keyCodeText();
}

QByteArray LeaderKeyPathIndex::pathKey(const QString& leader, const std::vector<int>& keys, size_t length) {
  QByteArray key = leader.toLatin1();
  key.append('|');
  key.append(reinterpret_cast<const char*>(keys.data()), static_cast<qsizetype>(length * sizeof(int)));
  return key;
}

LeaderKeyPathIndex::LeaderKeyPathIndex(const std::vector<FlatKeysAndActionRow>& rows) : rows_(rows) {
  leaderKeys_.reserve(rows.size());
  buckets_.reserve(static_cast<qsizetype>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    leaderKeys_.push_back(sameLeaderKey(rows[i].leaderKey));
    buckets_[pathKey(leaderKeys_.back(), rows[i].keys, rows[i].keys.size())].push_back(static_cast<int>(i));
  }
}

const std::vector<int>& LeaderKeyPathIndex::rowsWithPrefix(int rowIndex, size_t length) const {
  static const std::vector<int> none;
  const auto& row = rows_[static_cast<size_t>(rowIndex)];
  const auto it = buckets_.constFind(pathKey(leaderKeys_[static_cast<size_t>(rowIndex)], row.keys, length));
  return it == buckets_.constEnd() ? none : it.value();
}

}  // namespace editor::detail
