#include "store/PackageMerge.h"

#include <QHash>
#include <unordered_map>
#include <unordered_set>

namespace {

size_t shortcutHash(const FlatKeysAndActionRow& row) {
  size_t seed = qHash(row.leaderKey);
  seed = qHashRange(row.keys.begin(), row.keys.end(), seed);
  return qHash(row.applicationScope, seed);
}

// The first row of each shortcut among rows added one by one, found by hash,
// so that a merge costs the same per row however many rows there are.
// `RowAt` gives an added row by its position.
template <class RowAt>
class ShortcutIndex {
 public:
  explicit ShortcutIndex(RowAt rowAt) : m_rowAt(std::move(rowAt)) {}
  void reserve(size_t n) { m_byHash.reserve(n); }

  // Where the first added row with `row`'s shortcut is.
  std::optional<size_t> find(const FlatKeysAndActionRow& row) const { return find(row, shortcutHash(row)); }

  // Adds the row at `position` unless its shortcut is already there.
  void add(size_t position) {
    const FlatKeysAndActionRow& row = m_rowAt(position);
    const size_t hash = shortcutHash(row);
    if (!find(row, hash)) m_byHash.emplace(hash, position);
  }

 private:
  std::optional<size_t> find(const FlatKeysAndActionRow& row, size_t hash) const {
    const auto [begin, end] = m_byHash.equal_range(hash);
    for (auto it = begin; it != end; ++it) {
      if (KeyBindingPackageMergeResult::isDuplicate(m_rowAt(it->second), row)) return it->second;
    }
    return std::nullopt;
  }

  RowAt m_rowAt;
  std::unordered_multimap<size_t, size_t> m_byHash;
};

template <class RowAt>
ShortcutIndex<RowAt> shortcutIndex(RowAt rowAt) {
  return ShortcutIndex<RowAt>(std::move(rowAt));
}

struct UuidHash {
  size_t operator()(const QUuid& id) const { return qHash(id); }
};

}  // namespace

bool KeyBindingPackageMergeResult::isDuplicate(const FlatKeysAndActionRow& a, const FlatKeysAndActionRow& b) {
  return a.leaderKey == b.leaderKey && a.keys == b.keys && a.applicationScope == b.applicationScope;
}

qint64 KeyBindingPackageMergeResult::duplicateCount(const std::vector<FlatKeysAndActionRow>& currentRows,
                                                    const std::vector<FlatKeysAndActionRow>& importedRows) {
  // The current rows and the imported ones appended before: a replacement
  // keeps its row's shortcut, so only appended rows add shortcuts.
  std::vector<const FlatKeysAndActionRow*> working;
  working.reserve(currentRows.size() + importedRows.size());
  auto index = shortcutIndex([&working](size_t i) -> const FlatKeysAndActionRow& { return *working[i]; });
  index.reserve(working.capacity());
  for (const FlatKeysAndActionRow& row : currentRows) {
    working.push_back(&row);
    index.add(working.size() - 1);
  }
  qint64 count = 0;
  for (const FlatKeysAndActionRow& imported : importedRows) {
    if (index.find(imported)) {
      ++count;
    } else {
      working.push_back(&imported);
      index.add(working.size() - 1);
    }
  }
  return count;
}

std::optional<KeyBindingPackageMergeResult> KeyBindingPackageMergeResult::merging(
    const std::vector<FlatKeysAndActionRow>& currentRows, const std::vector<FlatKeysAndActionRow>& importedRows,
    const DecisionCallback& duplicateDecision) {
  const qint64 total = duplicateCount(currentRows, importedRows);
  KeyBindingPackageMergeResult result;
  result.rows = currentRows;
  result.rows.reserve(currentRows.size() + importedRows.size());
  auto index = shortcutIndex([&result](size_t i) -> const FlatKeysAndActionRow& { return result.rows[i]; });
  index.reserve(result.rows.capacity());
  std::unordered_set<QUuid, UuidHash> ids;
  ids.reserve(result.rows.capacity());
  for (size_t i = 0; i < result.rows.size(); ++i) {
    index.add(i);
    ids.insert(result.rows[i].id);
  }
  qint64 duplicateIndex = 0;

  for (const FlatKeysAndActionRow& imported : importedRows) {
    if (const std::optional<size_t> at = index.find(imported)) {
      FlatKeysAndActionRow& existing = result.rows[*at];
      ++duplicateIndex;
      const KeyBindingPackageDuplicateContext context{existing, imported, duplicateIndex, total};
      const std::optional<KeyBindingPackageDuplicateDecision> decision =
          duplicateDecision ? duplicateDecision(context) : std::nullopt;
      if (!decision || *decision == KeyBindingPackageDuplicateDecision::cancel) return std::nullopt;
      if (*decision == KeyBindingPackageDuplicateDecision::replace) {
        const QUuid keptId = existing.id;
        existing = imported;
        existing.id = keptId;
        result.selectedIDs.insert(keptId);
        ++result.replacedCount;
      } else {
        ++result.skippedCount;
      }
      continue;
    }
    // Identities stay unique in the merged list: a clashing one is replaced.
    FlatKeysAndActionRow appended = imported;
    if (ids.contains(appended.id)) appended.id = QUuid::createUuid();
    ids.insert(appended.id);
    result.selectedIDs.insert(appended.id);
    result.rows.push_back(std::move(appended));
    index.add(result.rows.size() - 1);
    ++result.appendedCount;
  }
  return result;
}
