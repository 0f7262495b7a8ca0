#pragma once
// What each key of the on-screen keyboard would do as the next trigger key of
// the shortcut being edited (free, starts longer shortcuts, taken, reserved by
// the Search Trigger, conflicting), and the measures the keyboard is drawn
// with. Only enabled bindings change a key's status.
#include <QPointF>
#include <optional>
#include <vector>

#include "editor/KeyBindingConflicts.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

namespace editor {

struct ShortcutAvailabilityKeySize {
  double width = 14;      // key with a one-character name
  double wideWidth = 23;  // key with a longer name
  double height = 22;
  double spacing = 3;
  double rowIndent = 7;
  double handSplitGap = 8;
  bool operator==(const ShortcutAvailabilityKeySize&) const = default;
};

struct ShortcutAvailabilityKeyboardModel {
  std::vector<int> prefixKeys;
  FlatKeysAndActionRow currentRow;
  LeaderKey currentLeaderKey;
  std::optional<int> candidateHoldContinuationIndexAfterAction;
  std::vector<FlatKeysAndActionRow> rows;
  std::optional<int> reservedKeyCode;
  std::vector<int> splitLeftKeyCounts = standardSplitLeftKeyCounts();
  std::vector<std::vector<int>> keyRows = standardKeyRows();

  static constexpr double kKeyboardPadding = 6;
  static constexpr double kKeyboardHeight = 112;

  ShortcutKeyAvailability availability(int keyCode) const;
  ShortcutAvailabilityKeySize keySize(double availableWidth) const;
  // The hand-split line: down each row at the boundary of its left-hand keys,
  // stepping across between rows. Rows without a count end the line.
  std::vector<QPointF> handSplitLinePoints(const ShortcutAvailabilityKeySize& size) const;

  // The US keyboard's letter, digit and punctuation rows, and their left-hand counts.
  static const std::vector<std::vector<int>>& standardKeyRows();
  static const std::vector<int>& standardSplitLeftKeyCounts();
};

}  // namespace editor
