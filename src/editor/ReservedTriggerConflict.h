#pragma once
// A binding whose trigger keys use the global Search Trigger.
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include "model/ApplicationScope.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

namespace editor {

struct ReservedTriggerConflict {
  int reservedKeyCode = 0;
  FlatKeysAndActionRow conflictingRow;
  int conflictIndex = 0;  // first position of the reserved key in the row's keys

  // "<ROW-UUID>-reserved-<key code>-<index>".
  QString id() const;

  // Every row whose trigger keys contain the Search Trigger (none without one).
  static std::vector<ReservedTriggerConflict> conflicts(std::optional<int> reservedKeyCode,
                                                        const std::vector<FlatKeysAndActionRow>& rows,
                                                        const FlatKeysAndActionRow* excludeThisRow = nullptr);
  // The row being edited with the candidate keys, when they use the trigger.
  static std::vector<ReservedTriggerConflict> conflictsForCandidate(std::optional<int> reservedKeyCode,
                                                                    const std::vector<int>& candidateKeys,
                                                                    const FlatKeysAndActionRow& currentRow);

  QString title() const;
  QString resolutionText() const;
  QString conflictingKeyBindingSummaryText() const;
  // The keys up to and including the reserved one, joined with " > ".
  QString conflictPathText() const;

  bool operator==(const ReservedTriggerConflict&) const = default;
  bool operator<(const ReservedTriggerConflict& other) const;
  bool operator>(const ReservedTriggerConflict& other) const { return other < *this; }
  bool operator<=(const ReservedTriggerConflict& other) const { return !(other < *this); }
  bool operator>=(const ReservedTriggerConflict& other) const { return !(*this < other); }
};

size_t qHash(const ReservedTriggerConflict& conflict, size_t seed = 0);

}  // namespace editor
