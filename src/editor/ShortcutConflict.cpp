/*
 * Classifies how a shortcut clashes with other bindings under the same leader and an overlapping
 * scope: equal keys, an existing shorter list, or an existing longer one. The two prefix cases
 * have a branch form, for a shorter action that runs and leaves the longer shortcut reachable. One
 * search compares a candidate with a list of rows; the other compares the rows of a table with
 * each other through a key-path index. Both order their results by the same rule, conflictLess,
 * and the kind together with the row's enabled state decides whether a conflict blocks.
 */
#include "editor/ShortcutConflict.h"

#include <QHashFunctions>
#include <QStringList>
#include <algorithm>
#include <array>

#include "editor/ShortcutConflictPredicates.h"
#include "editor/ConflictIndex.h"
#include "editor/ConflictRowTexts.h"
#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "model/KeyCodes.h"

namespace editor {

namespace {

// In these kinds the shorter action keeps the hold leader at its node, so the longer shortcut
// stays reachable and neither binding shuts out the other.
bool isBranchKind(ShortcutConflict::Kind kind) {
  return kind == ShortcutConflict::Kind::candidateStartsWithExistingBranch ||
         kind == ShortcutConflict::Kind::existingStartsWithCandidateBranch;
}

bool isBlocking(ShortcutConflict::Kind kind, const FlatKeysAndActionRow& row) {
  // Both conditions are needed: a disabled row with the very same keys does not block, and neither
  // does an enabled one in a branch relation.
  return row.enabled && !isBranchKind(kind);
}

// The conflict ordering over (kind, row) with a summary-text source.
template <class SummaryA, class SummaryB>
bool conflictLess(ShortcutConflict::Kind kindA, const FlatKeysAndActionRow& rowA, ShortcutConflict::Kind kindB,
                  const FlatKeysAndActionRow& rowB, SummaryA summaryA, SummaryB summaryB) {
  // Blocking conflicts come first, then the kinds in the order their enumerators are declared,
  // then rows with fewer keys. Reordering the enumerators would therefore reorder the results. The
  // summaries are passed as callables so that their text is fetched only when everything before
  // them ties.
  const bool blockingA = isBlocking(kindA, rowA);
  const bool blockingB = isBlocking(kindB, rowB);
  if (blockingA != blockingB) return blockingA;
  if (kindA != kindB) return kindA < kindB;
  if (rowA.keys.size() != rowB.keys.size()) return rowA.keys.size() < rowB.keys.size();
  return summaryA() < summaryB();
}

ShortcutConflict::Kind candidateStartsWithExistingKind(bool existingIsBranch) {
  return existingIsBranch ? ShortcutConflict::Kind::candidateStartsWithExistingBranch
                          : ShortcutConflict::Kind::candidateStartsWithExisting;
}

ShortcutConflict::Kind existingStartsWithCandidateKind(bool candidateIsBranch) {
  return candidateIsBranch ? ShortcutConflict::Kind::existingStartsWithCandidateBranch
                           : ShortcutConflict::Kind::existingStartsWithCandidate;
}

}  // namespace

// These names become part of the conflict's id(), so changing one changes the identifiers.
QString caseName(ShortcutConflict::Kind kind) {
  switch (kind) {
    case ShortcutConflict::Kind::exact: return QStringLiteral("exact");
    case ShortcutConflict::Kind::candidateStartsWithExisting: return QStringLiteral("candidateStartsWithExisting");
    case ShortcutConflict::Kind::candidateStartsWithExistingBranch:
      return QStringLiteral("candidateStartsWithExistingBranch");
    case ShortcutConflict::Kind::existingStartsWithCandidate: return QStringLiteral("existingStartsWithCandidate");
    case ShortcutConflict::Kind::existingStartsWithCandidateBranch:
      return QStringLiteral("existingStartsWithCandidateBranch");
  }
  return {};
}

QString ShortcutConflict::id() const { return uuidText(conflictingRow.id) + QLatin1Char('-') + caseName(kind); }

// The namespace qualifier is needed: inside the class the member's own name hides the free
// function that takes a kind.
bool ShortcutConflict::isBranchKind() const { return editor::isBranchKind(kind); }

bool ShortcutConflict::isBlocking() const { return editor::isBlocking(kind, conflictingRow); }

std::vector<ShortcutConflict> ShortcutConflict::conflicts(const std::vector<int>& candidateKeys,
                                                          const ApplicationScope& currentScope,
                                                          const LeaderKey& currentLeaderKey,
                                                          std::optional<int> currentHoldContinuationIndexAfterAction,
                                                          const std::vector<FlatKeysAndActionRow>& rows,
                                                          const FlatKeysAndActionRow* excludeThisRow) {
  // The candidate is not a row, so its branch state is worked out from its leader, continuation
  // index and key count. It matters only for rows longer than the candidate; for shorter rows
  // their own state decides.
  const bool candidateIsBranch = isBranchAction(currentLeaderKey, currentHoldContinuationIndexAfterAction,
                                                static_cast<int>(candidateKeys.size()));
  std::vector<ShortcutConflict> result;
  // Disabled rows are collected too; they sort after the blocking conflicts instead of being left
  // out.
  for (const FlatKeysAndActionRow& row : rows) {
    if (isExcludedRow(row, excludeThisRow)) continue;
    if (!scopesOverlap(row.applicationScope, currentScope)) continue;
    if (!isSameLeader(row.leaderKey, currentLeaderKey)) continue;
    // Equality is tested first, so the prefix tests see only lists that differ. For candidate keys
    // 1 2, a row with 1 2 is exact, a row with 1 is an existing shorter shortcut, a row with 1 2 3
    // an existing longer one, and a row with 1 3 no conflict.
    if (row.keys == candidateKeys) {
      result.push_back({Kind::exact, row});
    } else if (keysStartWith(candidateKeys, row.keys)) {
      result.push_back({candidateStartsWithExistingKind(isBranchAction(row)), row});
    } else if (keysStartWith(row.keys, candidateKeys)) {
      result.push_back({existingStartsWithCandidateKind(candidateIsBranch), row});
    }
  }
  std::stable_sort(result.begin(), result.end());
  return result;
}

QHash<QUuid, std::vector<ShortcutConflict>> ShortcutConflict::conflictsByRowID(
    const std::vector<FlatKeysAndActionRow>& rows) {
  struct Pending {
    Kind kind;
    int other;
  };
  // Only rows on one key path under the same leader can conflict, so each
  // row looks up the rows whose keys equal one of its prefixes.
  const detail::LeaderKeyPathIndex index(rows);
  // The lists are kept by row position, not by identifier, because several rows may share one
  // identifier. They hold positions instead of row copies until the sorting is done.
  std::vector<std::vector<Pending>> pending(rows.size());
  std::vector<char> branch(rows.size());
  // Worked out once per row, since one short row can be looked up by many longer ones.
  for (size_t i = 0; i < rows.size(); ++i) branch[i] = isBranchAction(rows[i]);

  for (size_t y = 0; y < rows.size(); ++y) {
    const FlatKeysAndActionRow& longer = rows[y];
    const int yi = static_cast<int>(y);
    // A pair of different lengths is met once, from the longer row, and recorded on both sides.
    // With row 0 on key 1 and row 1 on keys 1 2, the turn of row 1 finds row 0 at length 1; row 1
    // then lists row 0 as the shorter one, and row 0 lists row 1 as the longer one. The full
    // length is included to find equal keys, which is why the row itself turns up and must be
    // skipped.
    index.forEachPrefixRow(yi, longer.keys.size(), [&](size_t length, int x) {
      if (x == yi) return;
      const FlatKeysAndActionRow& shorter = rows[static_cast<size_t>(x)];
      if (!scopesOverlap(shorter.applicationScope, longer.applicationScope)) return;
      if (length == longer.keys.size()) {
        // Equal keys: the other row records its side when its turn comes.
        pending[y].push_back({Kind::exact, x});
      } else {
        // The shorter row's branch state sets the kind on both sides, as it is the shorter action
        // that decides whether the longer shortcut can still be reached.
        const bool shorterIsBranch = branch[static_cast<size_t>(x)];
        pending[y].push_back({candidateStartsWithExistingKind(shorterIsBranch), x});
        pending[static_cast<size_t>(x)].push_back({existingStartsWithCandidateKind(shorterIsBranch), yi});
      }
    });
  }

  detail::LazyRowTexts summaries(rows, conflictSummaryText);
  QHash<QUuid, std::vector<ShortcutConflict>> result;
  for (size_t i = 0; i < rows.size(); ++i) {
    auto& list = pending[i];
    // Rows without conflicts get no entry in the result.
    if (list.empty()) continue;
    // Input order of the other rows first, then the conflict ordering.
    std::sort(list.begin(), list.end(), [](const Pending& a, const Pending& b) { return a.other < b.other; });
    // Sorting by position first gives this stable sort its tie order, so equal entries stay in
    // input order.
    std::stable_sort(list.begin(), list.end(), [&](const Pending& a, const Pending& b) {
      const auto& rowA = rows[static_cast<size_t>(a.other)];
      const auto& rowB = rows[static_cast<size_t>(b.other)];
      return conflictLess(
          a.kind, rowA, b.kind, rowB, [&]() -> const QString& { return summaries.at(a.other); },
          [&]() -> const QString& { return summaries.at(b.other); });
    });
    auto& out = result[rows[i].id];
    // Must be read before the new entries are appended, as the list is not empty afterwards.
    const bool merging = !out.empty();  // rows sharing an identifier share one list
    out.reserve(out.size() + list.size());
    for (const Pending& p : list) out.push_back({p.kind, rows[static_cast<size_t>(p.other)]});
    // Each part is sorted only within itself, so the joined list is sorted again. The operator
    // used here applies the same rule, and on ties the earlier row's entries stay in front.
    if (merging) std::stable_sort(out.begin(), out.end());
  }
  return result;
}

bool ShortcutConflict::operator<(const ShortcutConflict& other) const {
  // The summaries are built anew for each comparison that gets as far as the text, whereas
  // conflictsByRowID asks its shared summary source by row position.
  return conflictLess(
      kind, conflictingRow, other.kind, other.conflictingRow, [this] { return conflictingKeyBindingSummaryText(); },
      [&other] { return other.conflictingKeyBindingSummaryText(); });
}

QString ShortcutConflict::title() const {
  switch (kind) {
    case Kind::exact: return localized("Same shortcut");
    case Kind::candidateStartsWithExisting: return localized("Existing shorter shortcut blocks this one");
    case Kind::candidateStartsWithExistingBranch: return localized("Existing branch action");
    case Kind::existingStartsWithCandidate: return localized("This shortcut blocks an existing longer shortcut");
    case Kind::existingStartsWithCandidateBranch: return localized("New branch action");
  }
  return {};
}

QString ShortcutConflict::impactText() const {
  switch (kind) {
    case Kind::exact:
      return localized("Another key binding already uses this same shortcut in an overlapping app scope.");
    case Kind::candidateStartsWithExisting:
      return localized(
          "The existing key binding runs as soon as its shorter shortcut is typed, so this longer shortcut cannot be "
          "reached.");
    case Kind::candidateStartsWithExistingBranch:
      return localized(
          "The existing shorter key binding runs first, then keeps the hold leader at its node, so this longer "
          "shortcut can still be reached.");
    case Kind::existingStartsWithCandidate:
      return localized("This key binding would run first, so the existing longer shortcut could no longer be reached.");
    case Kind::existingStartsWithCandidateBranch:
      return localized(
          "This key binding will run first, then keeps the hold leader at its node, so the existing longer shortcut "
          "can still be reached.");
  }
  return {};
}

QString ShortcutConflict::resolutionText() const {
  // The branch case is tested before the enabled state, so a disabled row in a branch relation
  // also gets this text.
  if (isBranchKind()) {
    return localized(
        "Both shortcuts remain reachable, but the shorter action runs before the longer one while the hold leader "
        "remains active.");
  }
  if (conflictingRow.enabled) {
    return localized("Discard the current changes and show the conflicting key binding to resolve it.");
  }
  return localized("This only conflicts with a disabled key binding, so you can still save.");
}

QString ShortcutConflict::showConflictActionTitle() const {
  // Only a blocking conflict offers to discard the changes; a disabled row or a branch relation
  // gets the plain title.
  return isBlocking() ? localized("Discard and Show Conflict") : localized("Show Conflict");
}

QString ShortcutConflict::conflictingKeyBindingSummaryText() const { return conflictSummaryText(conflictingRow); }

QString ShortcutConflict::tooltipText() const {
  QStringList lines{title(), impactText()};
  lines << detail::rowDescriptionLines(conflictingRow);
  // The status closes the text because disabled rows are listed as conflicts too, and the title
  // and impact do not tell them apart.
  lines << localized("Status: %1").arg(detail::statusText(conflictingRow.enabled));
  return lines.join(QLatin1Char('\n'));
}

size_t qHash(const ShortcutConflict& conflict, size_t seed) {
  // The kind is hashed along with the row, since the same row can appear in conflicts of different
  // kinds.
  return qHashMulti(seed, static_cast<int>(conflict.kind), conflict.conflictingRow.rawValue());
}

}  // namespace editor
