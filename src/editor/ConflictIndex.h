#pragma once
// Internal helpers of the conflict analysis: rows grouped by leader and by
// trigger-key path, so that only rows on one path are compared, and a lazy
// per-row cache of summary texts used as the last sort key.
#include <QString>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "model/FlatKeysAndActionRow.h"

namespace editor::detail {

// Rows indexed by "same leader" and by their exact trigger-key list.
class LeaderKeyPathIndex {
 public:
  explicit LeaderKeyPathIndex(const std::vector<FlatKeysAndActionRow>& rows);

  // Calls `visit(length, other)` for every other position whose row has the
  // same leader as the row at `rowIndex` and whose keys equal the first
  // `length` keys of that row, for length 0 up to `maxLength` (inclusive),
  // shorter prefixes first and positions ascending within one length.
  template <class Visit>
  void forEachPrefixRow(int rowIndex, size_t maxLength, Visit visit) const {
    const auto& keys = rows_[static_cast<size_t>(rowIndex)].keys;
    const int leader = leaders_[static_cast<size_t>(rowIndex)];
    std::uint64_t hash = seed(leader);
    for (size_t length = 0; length <= maxLength && length <= keys.size(); ++length) {
      if (length > 0) hash = step(hash, keys[length - 1]);
      const auto it = buckets_.find(hash);
      if (it == buckets_.end()) continue;
      for (int other : it->second) {
        const auto& otherKeys = rows_[static_cast<size_t>(other)].keys;
        // Hash buckets may mix paths; confirm leader and keys.
        if (leaders_[static_cast<size_t>(other)] != leader || otherKeys.size() != length ||
            !std::equal(otherKeys.begin(), otherKeys.end(), keys.begin())) {
          continue;
        }
        visit(length, other);
      }
    }
  }

 private:
  static std::uint64_t seed(int leader) { return 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(leader + 1); }
  static std::uint64_t step(std::uint64_t hash, int key) {
    hash ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(key)) + 0x9E3779B97F4A7C15ull + (hash << 6) +
            (hash >> 2);
    return hash * 0xBF58476D1CE4E5B9ull;
  }

  const std::vector<FlatKeysAndActionRow>& rows_;
  std::vector<int> leaders_;  // same-leader class of each row
  std::unordered_map<std::uint64_t, std::vector<int>> buckets_;
};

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
