/*
 * Finds and describes three sorts of key-binding collision: shortcuts on one key path, hold
 * leaders on one key with differing quick-tap settings, and shortcuts that contain a reserved
 * trigger key. Each search filters the rows, wraps every hit in a conflict value carrying the row
 * concerned, and sorts the hits; the ids, titles and tooltips are then derived from that value
 * alone. The first two sorts can check a single candidate or build a map for a whole row list,
 * where pairs are first gathered as row indexes. The last part decides which reserved key can be
 * used or stored at migration.
 */
#include "editor/KeyBindingConflicts.h"

#include <QHashFunctions>
#include <QStringList>
#include <algorithm>
#include <array>

#include "editor/ConflictIndex.h"
#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "model/KeyCodes.h"

namespace editor {

// ---- Common predicates

bool isExcludedRow(const FlatKeysAndActionRow& row, const FlatKeysAndActionRow* excludeThisRow) {
  return excludeThisRow && row.id == excludeThisRow->id;
}

// A hold leader and a tap leader never match. The last line dereferences tapInfo without a test,
// so it relies on a leader that has no hold info having tap info.
bool isSameLeader(const LeaderKey& a, const LeaderKey& b) {
  const auto* holdA = a.holdInfo();
  const auto* holdB = b.holdInfo();
  if (holdA && holdB) return holdA->keyCode == holdB->keyCode;
  if (holdA || holdB) return false;
  return a.tapInfo()->hotKey == b.tapInfo()->hotKey;
}

namespace {

// Walks the smaller set and probes the larger, so the cost follows the smaller size. If either set
// is empty the result is false.
bool sharesPath(const QSet<QString>& a, const QSet<QString>& b) {
  const QSet<QString>& smaller = a.size() <= b.size() ? a : b;
  const QSet<QString>& larger = a.size() <= b.size() ? b : a;
  for (const QString& path : smaller) {
    if (larger.contains(path)) return true;
  }
  return false;
}

// `only`(P) and `allBut`(Q) overlap when some path of P is not excluded by Q.
bool onlyOverlapsAllBut(const QSet<QString>& only, const QSet<QString>& excluded) {
  // An empty only-list overlaps nothing, and an empty exclusion list overlaps as soon as the
  // only-list has one path.
  for (const QString& path : only) {
    if (!excluded.contains(path)) return true;
  }
  return false;
}

}  // namespace

// Two exclusion lists count as overlapping without comparing paths, since an application named in
// neither belongs to both scopes. Past the second test the scopes are of different forms, so the
// last line only has to put the only-list first.
bool scopesOverlap(const ApplicationScope& a, const ApplicationScope& b) {
  if (a.isAllBut() && b.isAllBut()) return true;
  if (a.isOnly() && b.isOnly()) return sharesPath(a.paths, b.paths);
  return a.isOnly() ? onlyOverlapsAllBut(a.paths, b.paths) : onlyOverlapsAllBut(b.paths, a.paths);
}

// The result is not clamped to the path: with 2 keys, -1 gives 2 and -3 gives 0, but -4 gives -1
// and a stored 5 stays 5.
int continuationDepth(std::optional<int> storedIndex, int keyCount) {
  if (!storedIndex) return 0;
  return *storedIndex < 0 ? *storedIndex + keyCount + 1 : *storedIndex;
}

// True when the depth equals the key count. With 2 keys, a stored 2 or -1 qualifies, while an
// absent index gives depth 0 and does not; with no keys at all, an absent index does qualify.
bool isBranchAction(const LeaderKey& leaderKey, std::optional<int> storedIndex, int keyCount) {
  return leaderKey.isHold() && continuationDepth(storedIndex, keyCount) == keyCount;
}

bool isBranchAction(const FlatKeysAndActionRow& row) {
  return isBranchAction(row.leaderKey, row.holdContinuationIndexAfterAction, static_cast<int>(row.keys.size()));
}

// An empty prefix matches any key list, and equal lists match too, so callers that need a strictly
// shorter prefix must test for equality first.
bool keysStartWith(const std::vector<int>& keys, const std::vector<int>& prefix) {
  return prefix.size() <= keys.size() && std::equal(prefix.begin(), prefix.end(), keys.begin());
}

QString conflictingKeyBindingSummaryText(const FlatKeysAndActionRow& row) { return conflictSummaryText(row); }

namespace {

QString statusText(bool enabled) { return enabled ? localized("Enabled") : localized("Disabled"); }

// The lines every conflict tooltip ends with: shortcut, action, target,
// detail and scope of the other row.
QStringList rowDescriptionLines(const FlatKeysAndActionRow& row) {
  const ActionListPresentation presentation(row.action);
  QStringList lines;
  lines << localized("Shortcut: %1").arg(conflictTriggerText(row));
  lines << localized("Action: %1").arg(presentation.kindText);
  // Target and detail are optional, so the number of lines varies from three to five.
  if (auto target = presentation.targetText()) lines << localized("Target: %1").arg(*target);
  if (presentation.detailText) lines << localized("Detail: %1").arg(*presentation.detailText);
  lines << localized("Scope: %1").arg(scopeDisplayText(row.applicationScope));
  return lines;
}

bool isBranchKind(ShortcutConflict::Kind kind) {
  return kind == ShortcutConflict::Kind::candidateStartsWithExistingBranch ||
         kind == ShortcutConflict::Kind::existingStartsWithCandidateBranch;
}

// Branch kinds do not block even when the other row is enabled, because both shortcuts can still
// be reached.
bool isBlocking(ShortcutConflict::Kind kind, const FlatKeysAndActionRow& row) {
  return row.enabled && !isBranchKind(kind);
}

// The conflict ordering over (kind, row) with a summary-text source.
template <class SummaryA, class SummaryB>
bool conflictLess(ShortcutConflict::Kind kindA, const FlatKeysAndActionRow& rowA, ShortcutConflict::Kind kindB,
                  const FlatKeysAndActionRow& rowB, SummaryA summaryA, SummaryB summaryB) {
  // Compares from most to least important: blocking state, kind in enum order, key count, then
  // summary. The summaries come in as callables, so their text is requested only when the first
  // three tie. Reordering the Kind enumerators would therefore change the displayed order.
  const bool blockingA = isBlocking(kindA, rowA);
  const bool blockingB = isBlocking(kindB, rowB);
  if (blockingA != blockingB) return blockingA;
  if (kindA != kindB) return kindA < kindB;
  if (rowA.keys.size() != rowB.keys.size()) return rowA.keys.size() < rowB.keys.size();
  return summaryA() < summaryB();
}

// The shorter binding decides whether the longer one stays reachable. Here that is the existing
// row, so its branch state picks the kind.
ShortcutConflict::Kind candidateStartsWithExistingKind(bool existingIsBranch) {
  return existingIsBranch ? ShortcutConflict::Kind::candidateStartsWithExistingBranch
                          : ShortcutConflict::Kind::candidateStartsWithExisting;
}

// The mirror case: the candidate is the shorter binding, so its own branch state counts and that
// of the existing row does not.
ShortcutConflict::Kind existingStartsWithCandidateKind(bool candidateIsBranch) {
  return candidateIsBranch ? ShortcutConflict::Kind::existingStartsWithCandidateBranch
                           : ShortcutConflict::Kind::existingStartsWithCandidate;
}

}  // namespace

// ---- Shortcut conflicts

QString caseName(ShortcutConflict::Kind kind) {
  // These names are not localized because they become part of id(); changing one changes the
  // identifiers of its conflicts.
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

// The kind is included so that two conflicts with the same row but of different kinds get
// different ids.
QString ShortcutConflict::id() const { return uuidText(conflictingRow.id) + QLatin1Char('-') + caseName(kind); }

// The editor:: qualifier is needed: inside the member, the plain name would find the member itself
// and hide the free function.
bool ShortcutConflict::isBranchKind() const { return editor::isBranchKind(kind); }

bool ShortcutConflict::isBlocking() const { return editor::isBlocking(kind, conflictingRow); }

// Scans every row once against one candidate. Disabled rows are reported as well; they come out as
// non-blocking conflicts instead of being dropped. An empty candidate is a prefix of every row
// that has keys, so each such row with the same leader and an overlapping scope is listed.
std::vector<ShortcutConflict> ShortcutConflict::conflicts(const std::vector<int>& candidateKeys,
                                                          const ApplicationScope& currentScope,
                                                          const LeaderKey& currentLeaderKey,
                                                          std::optional<int> currentHoldContinuationIndexAfterAction,
                                                          const std::vector<FlatKeysAndActionRow>& rows,
                                                          const FlatKeysAndActionRow* excludeThisRow) {
  // Depends only on the candidate, so it is worked out once before the loop.
  const bool candidateIsBranch = isBranchAction(currentLeaderKey, currentHoldContinuationIndexAfterAction,
                                                static_cast<int>(candidateKeys.size()));
  std::vector<ShortcutConflict> result;
  for (const FlatKeysAndActionRow& row : rows) {
    if (isExcludedRow(row, excludeThisRow)) continue;
    if (!scopesOverlap(row.applicationScope, currentScope)) continue;
    if (!isSameLeader(row.leaderKey, currentLeaderKey)) continue;
    // Equality has to be tested before the prefix checks, because keysStartWith also accepts equal
    // lists. For a candidate of keys 4, 5, a row with 4, 5 is exact, a row with 4 is a shorter
    // existing one, and a row with 4, 5, 6 is a longer existing one.
    if (row.keys == candidateKeys) {
      result.push_back({Kind::exact, row});
    } else if (keysStartWith(candidateKeys, row.keys)) {
      result.push_back({candidateStartsWithExistingKind(isBranchAction(row)), row});
    } else if (keysStartWith(row.keys, candidateKeys)) {
      result.push_back({existingStartsWithCandidateKind(candidateIsBranch), row});
    }
  }
  // Distinct conflicts can tie in this ordering; the stable sort keeps those in the order of rows.
  std::stable_sort(result.begin(), result.end());
  return result;
}

// Gives each row the list that conflicts() would give it as the candidate, but without comparing
// every pair. Pairs are found from the longer row's side, stored as indexes in pending, sorted,
// and only then turned into conflicts with full rows.
QHash<QUuid, std::vector<ShortcutConflict>> ShortcutConflict::conflictsByRowID(
    const std::vector<FlatKeysAndActionRow>& rows) {
  struct Pending {
    Kind kind;
    int other;
  };
  // Only rows on one key path under the same leader can conflict, so each
  // row looks up the rows whose keys equal one of its prefixes.
  const detail::LeaderKeyPathIndex index(rows);
  std::vector<std::vector<Pending>> pending(rows.size());
  std::vector<char> branch(rows.size());
  // One row can be the prefix of many others, so its branch state is computed once here and looked
  // up in the pair loop.
  for (size_t i = 0; i < rows.size(); ++i) branch[i] = isBranchAction(rows[i]);

  for (size_t y = 0; y < rows.size(); ++y) {
    const FlatKeysAndActionRow& longer = rows[y];
    const int yi = static_cast<int>(y);
    index.forEachPrefixRow(yi, longer.keys.size(), [&](size_t length, int x) {
      // A row's full key list is also one of its own prefixes, so it can meet itself in the index;
      // a row does not conflict with itself.
      if (x == yi) return;
      const FlatKeysAndActionRow& shorter = rows[static_cast<size_t>(x)];
      if (!scopesOverlap(shorter.applicationScope, longer.applicationScope)) return;
      if (length == longer.keys.size()) {
        // Equal keys: the other row records its side when its turn comes.
        pending[y].push_back({Kind::exact, x});
      } else {
        // A strict prefix pair is met only on the longer row's turn, so both sides are recorded
        // now. With row 0 holding key 4 and row 1 holding 4, 5, the turn of row 1 gives row 1 an
        // entry for 0 and row 0 an entry for 1. The shorter row's branch state sets the kind on
        // both sides.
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
    if (list.empty()) continue;
    // Input order of the other rows first, then the conflict ordering.
    std::sort(list.begin(), list.end(), [](const Pending& a, const Pending& b) { return a.other < b.other; });
    // Must be stable and must come after the index sort: entries that tie then stay in input
    // order, as they do in conflicts(). This compares in the same way as operator<, but takes the
    // summary texts from the shared cache by row index.
    std::stable_sort(list.begin(), list.end(), [&](const Pending& a, const Pending& b) {
      const auto& rowA = rows[static_cast<size_t>(a.other)];
      const auto& rowB = rows[static_cast<size_t>(b.other)];
      return conflictLess(
          a.kind, rowA, b.kind, rowB, [&]() -> const QString& { return summaries.at(a.other); },
          [&]() -> const QString& { return summaries.at(b.other); });
    });
    // The reference from operator[] stays valid through this iteration because nothing else is
    // inserted into result before the next one. Rows without entries were skipped above, so they
    // do not get an empty list here.
    auto& out = result[rows[i].id];
    const bool merging = !out.empty();  // rows sharing an identifier share one list
    out.reserve(out.size() + list.size());
    for (const Pending& p : list) out.push_back({p.kind, rows[static_cast<size_t>(p.other)]});
    // Each part is already sorted, but appending a second list breaks the overall order, so the
    // joined list is sorted again.
    if (merging) std::stable_sort(out.begin(), out.end());
  }
  return result;
}

// Neither comparison looks at the row id, so two unequal conflicts can be equivalent here. Don't
// use this ordering to detect duplicates; operator== is for that.
bool ShortcutConflict::operator<(const ShortcutConflict& other) const {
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

// The wording depends on which side is shorter, since the shorter binding runs first. The branch
// texts differ from their plain counterparts in saying that the longer shortcut stays reachable.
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
  // The branch test comes before the enabled test: an enabled row in a branch kind does not block
  // saving, so the advice to discard changes would not fit it.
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

// Offers to discard only when saving is refused, which keeps the button in step with
// resolutionText().
QString ShortcutConflict::showConflictActionTitle() const {
  return isBlocking() ? localized("Discard and Show Conflict") : localized("Show Conflict");
}

QString ShortcutConflict::conflictingKeyBindingSummaryText() const { return conflictSummaryText(conflictingRow); }

QString ShortcutConflict::tooltipText() const {
  QStringList lines{title(), impactText()};
  lines << rowDescriptionLines(conflictingRow);
  lines << localized("Status: %1").arg(statusText(conflictingRow.enabled));
  return lines.join(QLatin1Char('\n'));
}

// Mixes in the kind along with the row, matching the two parts that operator== compares.
size_t qHash(const ShortcutConflict& conflict, size_t seed) {
  return qHashMulti(seed, static_cast<int>(conflict.kind), conflict.conflictingRow.rawValue());
}

// Returns the first problem that applies, or nullopt when there is nothing to show. Before a save
// attempt or a completed recording it stays silent, so an untouched panel shows no error.
std::optional<QString> NewKeyBindingPanelValidationState::shortcutValidationMessage(bool hasShortcut,
                                                                                    bool hasUnsavedShortcutDraft,
                                                                                    int blockingConflictCount) const {
  if (!didAttemptSave && !didCompleteShortcutRecording) return std::nullopt;
  // A missing shortcut is reported before an unsaved draft, and both hide the conflict count. With
  // a shortcut, no draft and 3 blocking conflicts, the plural text with 3 is returned; a count of
  // 0 gives nullopt.
  if (!hasShortcut) return localized("Record a shortcut before saving.");
  if (hasUnsavedShortcutDraft) return localized("Save or cancel the shortcut change before adding this binding.");
  if (blockingConflictCount < 1) return std::nullopt;
  if (blockingConflictCount == 1) return localized("This shortcut conflicts with an enabled key binding.");
  return localized("This shortcut conflicts with %1 enabled key bindings.").arg(blockingConflictCount);
}

// ---- Hold leaders that disagree about their quick tap

namespace {

QString tapBehaviorText(bool keepsTapFunction) {
  return keepsTapFunction ? localized("keeps quick tap behavior") : localized("removes quick tap behavior");
}

template <class SummaryA, class SummaryB>
bool tapBehaviorLess(const FlatKeysAndActionRow& rowA, const FlatKeysAndActionRow& rowB, SummaryA summaryA,
                     SummaryB summaryB) {
  // Enabled rows come first. As in conflictLess, the summary texts are requested only on a tie.
  if (rowA.enabled != rowB.enabled) return rowA.enabled;
  return summaryA() < summaryB();
}

}  // namespace

QString HoldLeaderTapBehaviorConflict::id() const {
  return uuidText(conflictingRow.id) + QStringLiteral("-hold-leader-tap-behavior");
}

// Compares leaders only and ignores the key paths, because the quick-tap setting belongs to the
// leader key. A candidate with a tap leader has no such setting and gets an empty list.
std::vector<HoldLeaderTapBehaviorConflict> HoldLeaderTapBehaviorConflict::conflicts(
    const ApplicationScope& currentScope, const LeaderKey& currentLeaderKey,
    const std::vector<FlatKeysAndActionRow>& rows, const FlatKeysAndActionRow* excludeThisRow) {
  const auto* current = currentLeaderKey.holdInfo();
  if (!current) return {};
  std::vector<HoldLeaderTapBehaviorConflict> result;
  for (const FlatKeysAndActionRow& row : rows) {
    if (isExcludedRow(row, excludeThisRow)) continue;
    if (!scopesOverlap(row.applicationScope, currentScope)) continue;
    const auto* hold = row.leaderKey.holdInfo();
    // A row is kept only if it holds the same key with the opposite setting; rows that agree with
    // the candidate are no conflict.
    if (!hold || hold->keyCode != current->keyCode || hold->keepsTapFunction == current->keepsTapFunction) continue;
    result.push_back({*current, row});
  }
  std::stable_sort(result.begin(), result.end());
  return result;
}

QHash<QUuid, std::vector<HoldLeaderTapBehaviorConflict>> HoldLeaderTapBehaviorConflict::conflictsByRowID(
    const std::vector<FlatKeysAndActionRow>& rows) {
  // Hold rows by key code, split by their quick-tap setting; only rows of
  // the two halves of one key can disagree.
  QHash<int, std::array<std::vector<int>, 2>> byKey;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (const auto* hold = rows[i].leaderKey.holdInfo()) {
      // Index 1 collects the rows that keep the quick tap, index 0 those that remove it. A row
      // lands in just one half, so it can't be paired with itself later.
      byKey[hold->keyCode][hold->keepsTapFunction ? 1 : 0].push_back(static_cast<int>(i));
    }
  }
  detail::LazyRowTexts summaries(rows, conflictSummaryText);
  QHash<QUuid, std::vector<HoldLeaderTapBehaviorConflict>> result;
  std::vector<std::vector<int>> partners(rows.size());
  for (const auto& halves : byKey) {
    // With one half empty, the rows on this key agree. Otherwise each row of one half is paired
    // with each row of the other: 2 keeping and 3 removing give 6 scope checks.
    if (halves[0].empty() || halves[1].empty()) continue;
    for (int a : halves[0]) {
      for (int b : halves[1]) {
        if (!scopesOverlap(rows[static_cast<size_t>(a)].applicationScope,
                           rows[static_cast<size_t>(b)].applicationScope)) {
          continue;
        }
        // The disagreement is mutual and each pair is visited once, so both rows are noted here.
        partners[static_cast<size_t>(a)].push_back(b);
        partners[static_cast<size_t>(b)].push_back(a);
      }
    }
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    auto& list = partners[i];
    if (list.empty()) continue;
    // Index order first, so that the stable sort below leaves ties in the order of rows.
    std::sort(list.begin(), list.end());
    std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
      return tapBehaviorLess(
          rows[static_cast<size_t>(a)], rows[static_cast<size_t>(b)],
          [&]() -> const QString& { return summaries.at(a); }, [&]() -> const QString& { return summaries.at(b); });
    });
    auto& out = result[rows[i].id];
    // Only hold rows were put into byKey, so a row with partners has hold info to dereference. The
    // conflict stores this row's own leader info next to the partner row.
    const LeaderKey::HoldInfo info = *rows[i].leaderKey.holdInfo();
    for (int other : list) out.push_back({info, rows[static_cast<size_t>(other)]});
  }
  return result;
}

bool HoldLeaderTapBehaviorConflict::operator<(const HoldLeaderTapBehaviorConflict& other) const {
  return tapBehaviorLess(
      conflictingRow, other.conflictingRow, [this] { return conflictingKeyBindingSummaryText(); },
      [&other] { return other.conflictingKeyBindingSummaryText(); });
}

QString HoldLeaderTapBehaviorConflict::title() const {
  return localized("Hold %1 uses mixed tap behavior").arg(displayString(currentLeaderInfo.keyCode));
}

QString HoldLeaderTapBehaviorConflict::resolutionText() const {
  if (conflictingRow.enabled) {
    return localized(
        "Change one key binding so the hold leader uses the same tap behavior, or disable one of the conflicting "
        "bindings.");
  }
  return localized("This only conflicts with a disabled key binding, so you can still save.");
}

QString HoldLeaderTapBehaviorConflict::showConflictActionTitle() const {
  return conflictingRow.enabled ? localized("Discard and Show Conflict") : localized("Show Conflict");
}

QString HoldLeaderTapBehaviorConflict::conflictingKeyBindingSummaryText() const {
  return conflictSummaryText(conflictingRow);
}

QString HoldLeaderTapBehaviorConflict::tooltipText() const {
  QStringList lines{title(),
                    localized("Enabled key bindings that use the same hold leader in overlapping app scopes must "
                              "either all keep the key's quick tap behavior or all remove it."),
                    localized("Current tap behavior: %1").arg(tapBehaviorText(currentLeaderInfo.keepsTapFunction))};
  const auto* hold = conflictingRow.leaderKey.holdInfo();
  // Conflicts built by the functions above carry a hold row; for a row with a tap leader the value
  // after the label is left empty.
  lines << localized("Conflicting tap behavior: %1").arg(hold ? tapBehaviorText(hold->keepsTapFunction) : QString());
  lines << rowDescriptionLines(conflictingRow);
  lines << localized("Status: %1").arg(statusText(conflictingRow.enabled));
  return lines.join(QLatin1Char('\n'));
}

size_t qHash(const HoldLeaderTapBehaviorConflict& conflict, size_t seed) {
  return qHashMulti(seed, conflict.currentLeaderInfo.keepsTapFunction, conflict.currentLeaderInfo.keyCode,
                    conflict.conflictingRow.rawValue());
}

// ---- The reserved Search Trigger

QString ReservedTriggerConflict::id() const {
  return uuidText(conflictingRow.id) + QStringLiteral("-reserved-") + QString::number(reservedKeyCode) +
         QLatin1Char('-') + QString::number(conflictIndex);
}

// Neither leader nor application scope is compared, because the reserved trigger is global.
// Without a reserved key there is nothing to collide with, so the result is empty.
std::vector<ReservedTriggerConflict> ReservedTriggerConflict::conflicts(std::optional<int> reservedKeyCode,
                                                                        const std::vector<FlatKeysAndActionRow>& rows,
                                                                        const FlatKeysAndActionRow* excludeThisRow) {
  if (!reservedKeyCode) return {};
  std::vector<ReservedTriggerConflict> result;
  for (const FlatKeysAndActionRow& row : rows) {
    if (isExcludedRow(row, excludeThisRow)) continue;
    // Takes the first occurrence only, so a row yields at most one conflict: for keys 4, 44, 44
    // and reserved key 44 the index is 1.
    const auto hit = std::find(row.keys.begin(), row.keys.end(), *reservedKeyCode);
    if (hit == row.keys.end()) continue;
    result.push_back({*reservedKeyCode, row, static_cast<int>(hit - row.keys.begin())});
  }
  std::stable_sort(result.begin(), result.end());
  return result;
}

// Checks an edited key list that the row does not hold yet, and returns at most one conflict.
std::vector<ReservedTriggerConflict> ReservedTriggerConflict::conflictsForCandidate(
    std::optional<int> reservedKeyCode, const std::vector<int>& candidateKeys, const FlatKeysAndActionRow& currentRow) {
  if (!reservedKeyCode) return {};
  const auto hit = std::find(candidateKeys.begin(), candidateKeys.end(), *reservedKeyCode);
  if (hit == candidateKeys.end()) return {};
  // Works on a copy so that the caller's row keeps its keys. The copy needs the candidate keys
  // because the index found above refers to them, and conflictPathText() reads the keys from the
  // row.
  FlatKeysAndActionRow row = currentRow;
  row.keys = candidateKeys;
  return {{*reservedKeyCode, std::move(row), static_cast<int>(hit - candidateKeys.begin())}};
}

bool ReservedTriggerConflict::operator<(const ReservedTriggerConflict& other) const {
  // Enabled rows come first, then those where the reserved key appears earlier in the path, then
  // summary text.
  if (conflictingRow.enabled != other.conflictingRow.enabled) return conflictingRow.enabled;
  if (conflictIndex != other.conflictIndex) return conflictIndex < other.conflictIndex;
  return conflictingKeyBindingSummaryText() < other.conflictingKeyBindingSummaryText();
}

QString ReservedTriggerConflict::title() const {
  return localized("Uses the global Search Trigger %1").arg(displayString(reservedKeyCode));
}

QString ReservedTriggerConflict::resolutionText() const {
  if (conflictingRow.enabled) return localized("Change this shortcut or choose a different Search Trigger.");
  return localized("This only affects a disabled key binding, so you can keep the Search Trigger.");
}

QString ReservedTriggerConflict::conflictingKeyBindingSummaryText() const {
  return conflictSummaryText(conflictingRow);
}

QString ReservedTriggerConflict::conflictPathText() const {
  QStringList names;
  // Shows the path up to and including the reserved key: index 1 in a 3-key shortcut gives min(3,
  // 2) = 2 names joined by " > ". The cap at the key count keeps the loop within the list, a
  // negative index counts as 0, and an empty key list gives an empty string.
  const size_t count = std::min(conflictingRow.keys.size(), static_cast<size_t>(std::max(conflictIndex, 0)) + 1);
  for (size_t i = 0; i < count; ++i) names << displayString(conflictingRow.keys[i]);
  return names.join(QStringLiteral(" > "));
}

size_t qHash(const ReservedTriggerConflict& conflict, size_t seed) {
  return qHashMulti(seed, conflict.reservedKeyCode, conflict.conflictingRow.rawValue(), conflict.conflictIndex);
}

// A key must be in the allowed list and must not appear at any position in an enabled row.
// Disabled rows do not reserve their keys, so enabling one later can bring up a conflict.
bool HintSearchTriggerCompatibility::isReservedTriggerAvailable(int keyCode,
                                                                const std::vector<FlatKeysAndActionRow>& rows) {
  const auto allowed = availableHintSearchTriggerKeyCodes();
  if (std::find(allowed.begin(), allowed.end(), keyCode) == allowed.end()) return false;
  return std::none_of(rows.begin(), rows.end(), [keyCode](const FlatKeysAndActionRow& row) {
    return row.enabled && std::find(row.keys.begin(), row.keys.end(), keyCode) != row.keys.end();
  });
}

HintSearchTriggerCompatibility::MigrationDecision HintSearchTriggerCompatibility::migrationDecision(
    bool hasPersistedValue, const std::vector<FlatKeysAndActionRow>& rows) {
  // A persisted value wins without being checked against the rows; collisions with it are left for
  // ReservedTriggerConflict to report.
  if (hasPersistedValue) return MigrationDecision::keepPersistedValue();
  // The order is the preference: 41 is tried only when 44 is unavailable, for example because an
  // enabled row uses it. If both fail, the decision stores no key code.
  for (int candidate : {44, 41}) {
    if (isReservedTriggerAvailable(candidate, rows)) return MigrationDecision::storeKeyCode(candidate);
  }
  return MigrationDecision::storeKeyCode(std::nullopt);
}

}  // namespace editor
