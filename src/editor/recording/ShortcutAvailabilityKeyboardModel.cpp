/*
 * Works out what a key would do if it were pressed next in the shortcut being edited, and measures
 * the keyboard that shows the answer. availability appends the key to prefixKeys and runs the
 * result through three conflict checks in turn, where the first enabled hit decides the status.
 * keySize turns a width into key sizes, and handSplitLinePoints turns such sizes into the line
 * between the hands. These methods read the model and change nothing in it.
 */
#include "editor/recording/ShortcutAvailabilityKeyboardModel.h"

#include <algorithm>
#include <cmath>

namespace editor {

const std::vector<std::vector<int>>& ShortcutAvailabilityKeyboardModel::standardKeyRows() {
  static const std::vector<std::vector<int>> rows{
      {50, 18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 27, 24},
      {12, 13, 14, 15, 17, 16, 32, 34, 31, 35, 33, 30, 42},
      {0, 1, 2, 3, 5, 4, 38, 40, 37, 41, 39},
      {6, 7, 8, 9, 11, 45, 46, 43, 47, 44},
  };
  return rows;
}

const std::vector<int>& ShortcutAvailabilityKeyboardModel::standardSplitLeftKeyCounts() {
  // One count per row of standardKeyRows, in the same order: 6 of the first row's 13 keys lie left
  // of the split.
  static const std::vector<int> counts{6, 5, 5, 5};
  return counts;
}

ShortcutKeyAvailability ShortcutAvailabilityKeyboardModel::availability(int keyCode) const {
  using Status = ShortcutKeyAvailability::Status;
  std::vector<int> candidateKeys = prefixKeys;
  candidateKeys.push_back(keyCode);
  FlatKeysAndActionRow candidateRow = currentRow;
  candidateRow.keys = candidateKeys;
  candidateRow.leaderKey = currentLeaderKey;
  candidateRow.holdContinuationIndexAfterAction = candidateHoldContinuationIndexAfterAction;

  auto enabledRow = [](const auto& conflict) { return conflict.conflictingRow.enabled; };
  const auto reserved = ReservedTriggerConflict::conflictsForCandidate(reservedKeyCode, candidateKeys, candidateRow);
  if (std::any_of(reserved.begin(), reserved.end(), enabledRow)) return {keyCode, Status::reserved};

  // This check does not look at keyCode, so one enabled hit marks every key that is not reserved
  // as a conflict.
  const auto holdConflicts = HoldLeaderTapBehaviorConflict::conflicts(currentRow.applicationScope, currentLeaderKey,
                                                                      rows, &currentRow);
  if (std::any_of(holdConflicts.begin(), holdConflicts.end(), enabledRow)) return {keyCode, Status::conflict};

  const auto conflicts =
      ShortcutConflict::conflicts(candidateKeys, currentRow.applicationScope, currentLeaderKey,
                                  candidateHoldContinuationIndexAfterAction, rows, &currentRow);
  auto hasEnabled = [&](ShortcutConflict::Kind kind) {
    return std::any_of(conflicts.begin(), conflicts.end(), [&](const ShortcutConflict& conflict) {
      return conflict.kind == kind && conflict.conflictingRow.enabled;
    });
  };
  // Exact comes before prefix: keys that are bound and also begin a longer shortcut count as used.
  if (hasEnabled(ShortcutConflict::Kind::exact)) return {keyCode, Status::used};
  if (hasEnabled(ShortcutConflict::Kind::existingStartsWithCandidate)) return {keyCode, Status::prefix};
  if (hasEnabled(ShortcutConflict::Kind::candidateStartsWithExisting)) return {keyCode, Status::conflict};
  return {keyCode, Status::available};
}

ShortcutAvailabilityKeySize ShortcutAvailabilityKeyboardModel::keySize(double availableWidth) const {
  std::size_t longestRow = 0;
  for (const auto& row : keyRows) longestRow = std::max(longestRow, row.size());
  const double n = keyRows.empty() || longestRow == 0 ? 13 : static_cast<double>(longestRow);
  // 12 is the padding of both sides, 3 the spacing and 8 the hand split gap. With 13 keys a width
  // of 316 gives floor((304 - 36 - 8) / 13) = 20, while 200 gives 11, which is raised to 14.
  const double k = std::floor((std::max(availableWidth - 12, 0.0) - (n - 1) * 3 - 8) / n);
  ShortcutAvailabilityKeySize size;
  size.width = std::clamp(k, 14.0, 22.0);
  size.wideWidth = std::clamp(1.55 * k, 23.0, 34.0);
  return size;
}

std::vector<QPointF> ShortcutAvailabilityKeyboardModel::handSplitLinePoints(const ShortcutAvailabilityKeySize& size) const {
  const std::size_t rowCount = std::min(keyRows.size(), splitLeftKeyCounts.size());
  std::vector<QPointF> points;
  if (rowCount == 0) return points;
  const double p = kKeyboardPadding, h = size.height, s = size.spacing;
  auto x = [&](std::size_t r) {
    return splitLeftKeyCounts[r] * (size.width + s) + r * size.rowIndent + p + size.handSplitGap / 2;
  };
  auto top = [&](std::size_t r) { return r * (h + s) + p; };
  points.emplace_back(x(0), top(0));
  for (std::size_t r = 0; r < rowCount; ++r) {
    points.emplace_back(x(r), top(r) + h);
    if (r + 1 < rowCount) {
      // With the default size the first step runs from x 112 to x 102 at y 29.5, the middle of the
      // gap between the rows.
      const double middle = top(r) + h + s / 2;
      points.emplace_back(x(r), middle);
      points.emplace_back(x(r + 1), middle);
      points.emplace_back(x(r + 1), top(r + 1));
    }
  }
  return points;
}

}  // namespace editor
