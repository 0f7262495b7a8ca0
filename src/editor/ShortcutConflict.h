#pragma once
// A collision of a candidate shortcut with an existing binding: the same keys,
// or one a leading part of the other.
#include <QHash>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

#include "model/ApplicationScope.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

namespace editor {

struct ShortcutConflict {
  enum class Kind {
    exact,
    candidateStartsWithExisting,
    candidateStartsWithExistingBranch,
    existingStartsWithCandidate,
    existingStartsWithCandidateBranch,
  };

  Kind kind = Kind::exact;
  FlatKeysAndActionRow conflictingRow;

  // "<ROW-UUID>-<kind case name>".
  QString id() const;
  bool isBranchKind() const;
  // Enabled conflicting row and a non-branch kind: saving is refused.
  bool isBlocking() const;

  // The conflicts of one candidate shortcut with the rows, sorted.
  static std::vector<ShortcutConflict> conflicts(const std::vector<int>& candidateKeys,
                                                 const ApplicationScope& currentScope,
                                                 const LeaderKey& currentLeaderKey,
                                                 std::optional<int> currentHoldContinuationIndexAfterAction,
                                                 const std::vector<FlatKeysAndActionRow>& rows,
                                                 const FlatKeysAndActionRow* excludeThisRow = nullptr);
  // The conflicts of every row with every other row; rows without any have
  // no entry.
  static QHash<QUuid, std::vector<ShortcutConflict>> conflictsByRowID(const std::vector<FlatKeysAndActionRow>& rows);

  QString title() const;
  QString impactText() const;
  QString resolutionText() const;
  QString showConflictActionTitle() const;
  QString conflictingKeyBindingSummaryText() const;
  QString tooltipText() const;

  bool operator==(const ShortcutConflict& other) const {
    return kind == other.kind && conflictingRow == other.conflictingRow;
  }
  // Blocking first, then kind order, then fewer keys, then summary text.
  bool operator<(const ShortcutConflict& other) const;
  bool operator>(const ShortcutConflict& other) const { return other < *this; }
  bool operator<=(const ShortcutConflict& other) const { return !(other < *this); }
  bool operator>=(const ShortcutConflict& other) const { return !(*this < other); }
};

QString caseName(ShortcutConflict::Kind kind);
size_t qHash(const ShortcutConflict& conflict, size_t seed = 0);

// What the conflict views hand to their action handler with the row.
enum class ShortcutConflictAction { show };

}  // namespace editor
