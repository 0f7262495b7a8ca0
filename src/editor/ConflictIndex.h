#pragma once
// Internal helpers of the conflict analysis: rows grouped by leader and by
// trigger-key path, so that only rows on one path are compared, and a lazy
// per-row cache of summary texts used as the last sort key.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include "model/FlatKeysAndActionRow.h"

namespace editor::detail {

// Rows indexed by "same leader" and by their exact trigger-key list.
class LeaderKeyPathIndex {
 public:
  explicit LeaderKeyPathIndex(const std::vector<FlatKeysAndActionRow>& rows);

  // Positions (ascending) of the rows with the same leader as `row` whose
  // keys equal the first `length` keys of `row`.
  const std::vector<int>& rowsWithPrefix(int rowIndex, size_t length) const;

 private:
  static QByteArray pathKey(const QString& leader, const std::vector<int>& keys, size_t length);

  const std::vector<FlatKeysAndActionRow>& rows_;
  std::vector<QString> leaderKeys_;
  QHash<QByteArray, std::vector<int>> buckets_;
};

// The leader part of the index: hold leaders by key code, tap leaders by hot key.
QString sameLeaderKey(const LeaderKey& leaderKey);

// Summary texts computed at most once per row.
template <class Make>
class LazyRowTexts {
 public:
  LazyRowTexts(const std::vector<FlatKeysAndActionRow>& rows, Make make)
      : rows_(rows), make_(make), texts_(rows.size()) {}
  const QString& at(int index) {
    auto& slot = texts_[static_cast<size_t>(index)];
    if (!slot) slot = make_(rows_[static_cast<size_t>(index)]);
    return *slot;
  }

 private:
  const std::vector<FlatKeysAndActionRow>& rows_;
  Make make_;
  std::vector<std::optional<QString>> texts_;
};

}  // namespace editor::detail
