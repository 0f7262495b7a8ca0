#pragma once
// Adding imported rows to the current rows. An imported row that duplicates an
// existing one (same leader key, key path and application scope) is put to the
// caller, who replaces, skips or cancels the whole merge.
#include <QSet>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

#include "model/FlatKeysAndActionRow.h"

struct KeyBindingPackageDuplicateContext {
  FlatKeysAndActionRow existingRow;
  FlatKeysAndActionRow importedRow;
  qint64 duplicateIndex = 0;  // from 1
  qint64 duplicateCount = 0;  // duplicates the whole merge meets
  bool operator==(const KeyBindingPackageDuplicateContext&) const = default;
};

enum class KeyBindingPackageDuplicateDecision { replace, skip, cancel };

struct KeyBindingPackageMergeResult {
  std::vector<FlatKeysAndActionRow> rows;
  QSet<QUuid> selectedIDs;  // rows appended or replaced
  qint64 appendedCount = 0;
  qint64 replacedCount = 0;
  qint64 skippedCount = 0;

  using DecisionCallback =
      std::function<std::optional<KeyBindingPackageDuplicateDecision>(const KeyBindingPackageDuplicateContext&)>;

  // Same leader key, same key path and equal application scope; identity,
  // enabled flag, action and continuation index do not count.
  static bool isDuplicate(const FlatKeysAndActionRow& a, const FlatKeysAndActionRow& b);
  // How many imported rows meet a duplicate, counting duplicates among the
  // imported rows themselves.
  static qint64 duplicateCount(const std::vector<FlatKeysAndActionRow>& currentRows,
                               const std::vector<FlatKeysAndActionRow>& importedRows);
  // The merged rows, or nothing when the callback cancelled (or gave no
  // decision). The callback runs synchronously, once per duplicate, in order.
  static std::optional<KeyBindingPackageMergeResult> merging(const std::vector<FlatKeysAndActionRow>& currentRows,
                                                             const std::vector<FlatKeysAndActionRow>& importedRows,
                                                             const DecisionCallback& duplicateDecision);

  bool operator==(const KeyBindingPackageMergeResult&) const = default;
};
