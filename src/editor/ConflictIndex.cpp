#include "editor/ConflictIndex.h"

#include "editor/KeyBindingConflicts.h"

namespace editor::detail {

LeaderKeyPathIndex::LeaderKeyPathIndex(const std::vector<FlatKeysAndActionRow>& rows) : rows_(rows) {
  // Same-leader classes: a configuration has a handful of leaders, so a
  // linear search over the representatives is enough.
  std::vector<const LeaderKey*> representatives;
  leaders_.reserve(rows.size());
  buckets_.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const LeaderKey& leaderKey = rows[i].leaderKey;
    int leader = -1;
    for (size_t r = 0; r < representatives.size(); ++r) {
      if (isSameLeader(*representatives[r], leaderKey)) {
        leader = static_cast<int>(r);
        break;
      }
    }
    if (leader < 0) {
      leader = static_cast<int>(representatives.size());
      representatives.push_back(&leaderKey);
    }
    leaders_.push_back(leader);
    std::uint64_t hash = seed(leader);
    for (int key : rows[i].keys) hash = step(hash, key);
    buckets_[hash].push_back(static_cast<int>(i));
  }
}

}  // namespace editor::detail
