/*
 * Pairs one hold leader with a row that contradicts its quick-tap setting, and offers the searches
 * that find such pairs and the texts that explain them. The row is held by value, so a conflict
 * stays usable after the searched list has changed or gone.
 */
#pragma once
// Hold leaders on the same key that disagree about their quick tap.
#include <QHash>
#include <QString>
#include <QUuid>
#include <vector>

#include "model/ApplicationScope.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

namespace editor {

struct HoldLeaderTapBehaviorConflict {
  LeaderKey::HoldInfo currentLeaderInfo;
  FlatKeysAndActionRow conflictingRow;

  // "<ROW-UUID>-hold-leader-tap-behavior".
  QString id() const;

  // The leader is passed on its own, so it need not belong to a row in the list.
  static std::vector<HoldLeaderTapBehaviorConflict> conflicts(const ApplicationScope& currentScope,
                                                              const LeaderKey& currentLeaderKey,
                                                              const std::vector<FlatKeysAndActionRow>& rows,
                                                              const FlatKeysAndActionRow* excludeThisRow = nullptr);
  // Each conflict appears under the ids of both rows involved; rows without one have no entry.
  static QHash<QUuid, std::vector<HoldLeaderTapBehaviorConflict>> conflictsByRowID(
      const std::vector<FlatKeysAndActionRow>& rows);

  QString title() const;
  QString resolutionText() const;
  QString showConflictActionTitle() const;
  QString conflictingKeyBindingSummaryText() const;
  QString tooltipText() const;

  bool operator==(const HoldLeaderTapBehaviorConflict& other) const {
    return currentLeaderInfo == other.currentLeaderInfo && conflictingRow == other.conflictingRow;
  }
  // Enabled rows first, then summary text.
  bool operator<(const HoldLeaderTapBehaviorConflict& other) const;
  // Ordering looks at less than equality does: two different conflicts with the same enabled state
  // and summary satisfy both <= and >= although == is false.
  bool operator>(const HoldLeaderTapBehaviorConflict& other) const { return other < *this; }
  bool operator<=(const HoldLeaderTapBehaviorConflict& other) const { return !(other < *this); }
  bool operator>=(const HoldLeaderTapBehaviorConflict& other) const { return !(*this < other); }
};

size_t qHash(const HoldLeaderTapBehaviorConflict& conflict, size_t seed = 0);

}  // namespace editor
