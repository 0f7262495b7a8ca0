#include "store/PackageMerge.h"

#include <algorithm>

namespace {

bool holdsId(const std::vector<FlatKeysAndActionRow>& rows, const QUuid& id) {
  return std::any_of(rows.begin(), rows.end(), [&](const FlatKeysAndActionRow& r) { return r.id == id; });
}

// Identities stay unique in the merged list: a clashing one is replaced.
FlatKeysAndActionRow withUniqueId(FlatKeysAndActionRow row, const std::vector<FlatKeysAndActionRow>& rows) {
  if (holdsId(rows, row.id)) row.id = QUuid::createUuid();
  return row;
}

}  // namespace

bool KeyBindingPackageMergeResult::isDuplicate(const FlatKeysAndActionRow& a, const FlatKeysAndActionRow& b) {
  return a.leaderKey == b.leaderKey && a.keys == b.keys && a.applicationScope == b.applicationScope;
}

qint64 KeyBindingPackageMergeResult::duplicateCount(const std::vector<FlatKeysAndActionRow>& currentRows,
                                                    const std::vector<FlatKeysAndActionRow>& importedRows) {
  std::vector<FlatKeysAndActionRow> working = currentRows;
  qint64 count = 0;
  for (const FlatKeysAndActionRow& imported : importedRows) {
    const bool duplicate = std::any_of(working.begin(), working.end(),
                                       [&](const FlatKeysAndActionRow& r) { return isDuplicate(r, imported); });
    if (duplicate) {
      ++count;
    } else {
      working.push_back(withUniqueId(imported, working));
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
  qint64 duplicateIndex = 0;

  for (const FlatKeysAndActionRow& imported : importedRows) {
    const auto existing = std::find_if(result.rows.begin(), result.rows.end(),
                                       [&](const FlatKeysAndActionRow& r) { return isDuplicate(r, imported); });
    if (existing != result.rows.end()) {
      ++duplicateIndex;
      const KeyBindingPackageDuplicateContext context{*existing, imported, duplicateIndex, total};
      const std::optional<KeyBindingPackageDuplicateDecision> decision =
          duplicateDecision ? duplicateDecision(context) : std::nullopt;
      if (!decision || *decision == KeyBindingPackageDuplicateDecision::cancel) return std::nullopt;
      if (*decision == KeyBindingPackageDuplicateDecision::replace) {
        const QUuid keptId = existing->id;
        *existing = imported;
        existing->id = keptId;
        result.selectedIDs.insert(keptId);
        ++result.replacedCount;
      } else {
        ++result.skippedCount;
      }
      continue;
    }
    FlatKeysAndActionRow appended = withUniqueId(imported, result.rows);
    result.selectedIDs.insert(appended.id);
    result.rows.push_back(std::move(appended));
    ++result.appendedCount;
  }
  return result;
}
