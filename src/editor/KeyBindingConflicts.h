#pragma once
// Conflict analysis of key-binding shortcuts: collisions between shortcuts,
// hold leaders that disagree about their quick tap, bindings that use the
// global Search Trigger, and shorter branch actions that run on the way to a
// longer shortcut. Pure value logic over rows.
#include <QHash>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

#include "model/ApplicationScope.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

namespace editor {

// ---- Common predicates

// Whether `row` is the row to leave out (compared by identifier only).
bool isExcludedRow(const FlatKeysAndActionRow& row, const FlatKeysAndActionRow* excludeThisRow);
// Hold leaders on the same key (whatever their quick tap), or equal tap hot keys.
bool isSameLeader(const LeaderKey& a, const LeaderKey& b);
// Whether two scopes can be active in at least one common application.
bool scopesOverlap(const ApplicationScope& a, const ApplicationScope& b);
// The stored continuation index as a depth: absent 0, negative v -> v + K + 1.
int continuationDepth(std::optional<int> storedIndex, int keyCount);
// A hold-leader binding that keeps listening at its own node after its action.
bool isBranchAction(const LeaderKey& leaderKey, std::optional<int> storedIndex, int keyCount);
bool isBranchAction(const FlatKeysAndActionRow& row);
// Whether `prefix` is a leading part of `keys` (equal counts too).
bool keysStartWith(const std::vector<int>& keys, const std::vector<int>& prefix);

// "<shortcut> -> <kind>[: <target>]" with the row's readable shortcut.
QString conflictingKeyBindingSummaryText(const FlatKeysAndActionRow& row);

// ---- Shortcut conflicts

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

struct NewKeyBindingPanelValidationState {
  bool didAttemptSave = false;
  bool didCompleteShortcutRecording = false;

  std::optional<QString> shortcutValidationMessage(bool hasShortcut, bool hasUnsavedShortcutDraft,
                                                   int blockingConflictCount) const;

  bool operator==(const NewKeyBindingPanelValidationState&) const = default;
};

// ---- Hold leaders that disagree about their quick tap

struct HoldLeaderTapBehaviorConflict {
  LeaderKey::HoldInfo currentLeaderInfo;
  FlatKeysAndActionRow conflictingRow;

  // "<ROW-UUID>-hold-leader-tap-behavior".
  QString id() const;

  static std::vector<HoldLeaderTapBehaviorConflict> conflicts(const ApplicationScope& currentScope,
                                                              const LeaderKey& currentLeaderKey,
                                                              const std::vector<FlatKeysAndActionRow>& rows,
                                                              const FlatKeysAndActionRow* excludeThisRow = nullptr);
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
  bool operator>(const HoldLeaderTapBehaviorConflict& other) const { return other < *this; }
  bool operator<=(const HoldLeaderTapBehaviorConflict& other) const { return !(other < *this); }
  bool operator>=(const HoldLeaderTapBehaviorConflict& other) const { return !(*this < other); }
};

size_t qHash(const HoldLeaderTapBehaviorConflict& conflict, size_t seed = 0);

// ---- The reserved Search Trigger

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

// The start-up choice of a Search Trigger for a user who never chose one.
struct HintSearchTriggerCompatibility {
  struct MigrationDecision {
    enum class Kind { keepPersistedValue, storeKeyCode };
    Kind kind = Kind::keepPersistedValue;
    std::optional<int> keyCode;  // for storeKeyCode; absent stores "no Search Trigger"

    static MigrationDecision keepPersistedValue() { return {}; }
    static MigrationDecision storeKeyCode(std::optional<int> keyCode) { return {Kind::storeKeyCode, keyCode}; }
    bool operator==(const MigrationDecision&) const = default;
  };

  // An allowed Search Trigger key that no enabled row uses among its keys.
  static bool isReservedTriggerAvailable(int keyCode, const std::vector<FlatKeysAndActionRow>& rows);
  static MigrationDecision migrationDecision(bool hasPersistedValue, const std::vector<FlatKeysAndActionRow>& rows);
};

// ---- Prefix actions and hold continuation

// A shorter branch action that runs on the way to a binding.
struct ShortcutPrefixActionEffect {
  FlatKeysAndActionRow prefixRow;

  QUuid id() const { return prefixRow.id; }
  static std::vector<ShortcutPrefixActionEffect> effects(const FlatKeysAndActionRow& row,
                                                         const std::vector<FlatKeysAndActionRow>& rows);
  static QHash<QUuid, std::vector<ShortcutPrefixActionEffect>> effectsByRowID(
      const std::vector<FlatKeysAndActionRow>& rows);

  QString prefixKeyBindingSummaryText() const;
  QString tooltipText() const;

  bool operator==(const ShortcutPrefixActionEffect&) const = default;
};

// A longer binding that a branch action runs before.
struct ShortcutPrefixActionImpact {
  FlatKeysAndActionRow longerRow;

  QUuid id() const { return longerRow.id; }
  static std::vector<ShortcutPrefixActionImpact> impacts(const FlatKeysAndActionRow& row,
                                                         const std::vector<FlatKeysAndActionRow>& rows);

  QString longerKeyBindingSummaryText() const;

  bool operator==(const ShortcutPrefixActionImpact&) const = default;
};

// "<trigger table text> -> <kind>[: <target>]".
QString keyBindingSummaryText(const FlatKeysAndActionRow& row);

// Where a hold-leader binding keeps listening after its action.
struct HoldContinuationOption {
  std::optional<int> storageIndex;  // absent: back to the top level
  QString title;

  // "root" or the decimal storage index.
  QString id() const;

  // "Return to top level", then one "Keep listening after …" per key prefix.
  static std::vector<HoldContinuationOption> options(const std::vector<int>& keys);
  static std::optional<HoldContinuationOption> selectedOption(std::optional<int> rawIndex,
                                                              const std::vector<int>& keys);

  bool operator==(const HoldContinuationOption&) const = default;
};

// One key of the on-screen availability keyboard.
struct ShortcutKeyAvailability {
  enum class Status { available, prefix, used, reserved, conflict };

  int keyCode = 0;
  Status status = Status::available;

  int id() const { return keyCode; }
  static QString helpText(Status status);

  bool operator==(const ShortcutKeyAvailability&) const = default;
};

struct KeyBindingShortcutUpdatePresentationPolicy {
  // Whether the editor scrolls to a binding after an edit: its leader key or
  // trigger keys changed.
  static bool shouldRevealUpdatedRow(const FlatKeysAndActionRow& from, const FlatKeysAndActionRow& to);
};

}  // namespace editor
