/*
 * Finds rows whose hold leaders sit on the same key in overlapping scopes but set the quick tap
 * differently, and words each such pair for the user. conflicts() tests a single leader against a
 * list of rows, while conflictsByRowID() compares a list with itself and records each pair under
 * both of its rows. Both sort by the same rule, and the texts are derived on demand from the
 * stored leader and row.
 */
#include "editor/HoldLeaderTapBehaviorConflict.h"

#include <QHashFunctions>
#include <QStringList>
#include <algorithm>

#include "editor/ShortcutConflictPredicates.h"
#include "editor/ConflictIndex.h"
#include "editor/ConflictRowTexts.h"
#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "model/KeyCodes.h"

namespace editor {

namespace {

QString tapBehaviorText(bool keepsTapFunction) {
  return keepsTapFunction ? localized("keeps quick tap behavior") : localized("removes quick tap behavior");
}

// The summaries are passed as callables so that their texts are built only when both rows have the
// same enabled state.
template <class SummaryA, class SummaryB>
bool tapBehaviorLess(const FlatKeysAndActionRow& rowA, const FlatKeysAndActionRow& rowB, SummaryA summaryA,
                     SummaryB summaryB) {
  if (rowA.enabled != rowB.enabled) return rowA.enabled;
  return summaryA() < summaryB();
}

}  // namespace

QString HoldLeaderTapBehaviorConflict::id() const {
  return uuidText(conflictingRow.id) + QStringLiteral("-hold-leader-tap-behavior");
}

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
    // A conflict needs the same key with opposite settings; hold leaders that agree about the
    // quick tap can coexist.
    if (!hold || hold->keyCode != current->keyCode || hold->keepsTapFunction == current->keepsTapFunction) continue;
    result.push_back({*current, row});
  }
  // The sort is stable, so conflicts with equal state and summary stay in the order of `rows`.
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
      byKey[hold->keyCode][hold->keepsTapFunction ? 1 : 0].push_back(static_cast<int>(i));
    }
  }
  detail::LazyRowTexts summaries(rows, conflictSummaryText);
  QHash<QUuid, std::vector<HoldLeaderTapBehaviorConflict>> result;
  std::vector<std::vector<int>> partners(rows.size());
  for (const auto& halves : byKey) {
    // When one half is empty, all rows on this key agree. Otherwise each row of one half is tested
    // against each row of the other: 3 and 4 rows make 12 scope tests.
    if (halves[0].empty() || halves[1].empty()) continue;
    for (int a : halves[0]) {
      for (int b : halves[1]) {
        if (!scopesOverlap(rows[static_cast<size_t>(a)].applicationScope,
                           rows[static_cast<size_t>(b)].applicationScope)) {
          continue;
        }
        partners[static_cast<size_t>(a)].push_back(b);
        partners[static_cast<size_t>(b)].push_back(a);
      }
    }
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    auto& list = partners[i];
    if (list.empty()) continue;
    // Ascending positions come first so that the stable sort below leaves ties in stored order.
    std::sort(list.begin(), list.end());
    std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
      return tapBehaviorLess(
          rows[static_cast<size_t>(a)], rows[static_cast<size_t>(b)],
          [&]() -> const QString& { return summaries.at(a); }, [&]() -> const QString& { return summaries.at(b); });
    });
    // Reached only for rows with a partner, so rows without conflicts get no entry. Rows that
    // share an id collect their conflicts in one list.
    auto& out = result[rows[i].id];
    // Partners were recorded for hold rows alone, so the pointer is not null here.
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
  // A disabled row does not stand in the way of saving, which is also why the button title then
  // mentions no discarding.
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
  // Both searches store only hold rows, but the struct can be filled in directly; a row without a
  // hold leader then leaves this value blank.
  lines << localized("Conflicting tap behavior: %1").arg(hold ? tapBehaviorText(hold->keepsTapFunction) : QString());
  lines << detail::rowDescriptionLines(conflictingRow);
  lines << localized("Status: %1").arg(detail::statusText(conflictingRow.enabled));
  return lines.join(QLatin1Char('\n'));
}

size_t qHash(const HoldLeaderTapBehaviorConflict& conflict, size_t seed) {
  return qHashMulti(seed, conflict.currentLeaderInfo.keepsTapFunction, conflict.currentLeaderInfo.keyCode,
                    conflict.conflictingRow.rawValue());
}

}  // namespace editor
