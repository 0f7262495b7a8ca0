/*
 * Answers the yes-or-no questions that decide whether two key bindings can collide, and builds
 * one-line summaries of a row. Leader, application scope and key path are each tested on their
 * own, and runsBefore joins those tests with the branch test to tell whether a shorter binding
 * fires on the way to a longer one. The functions keep no state between calls and can be used in
 * any order.
 */
#include "editor/ShortcutConflictPredicates.h"

#include <QSet>
#include <algorithm>

#include "editor/ConflictIndex.h"
#include "editor/ConflictRowTexts.h"
#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "model/KeyCodes.h"

namespace editor {

namespace {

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
  for (const QString& path : only) {
    if (!excluded.contains(path)) return true;
  }
  return false;
}

}  // namespace

bool isExcludedRow(const FlatKeysAndActionRow& row, const FlatKeysAndActionRow* excludeThisRow) {
  return excludeThisRow && row.id == excludeThisRow->id;
}

bool isSameLeader(const LeaderKey& a, const LeaderKey& b) {
  const auto* holdA = a.holdInfo();
  const auto* holdB = b.holdInfo();
  if (holdA && holdB) return holdA->keyCode == holdB->keyCode;
  if (holdA || holdB) return false;
  return a.tapInfo()->hotKey == b.tapInfo()->hotKey;
}

bool scopesOverlap(const ApplicationScope& a, const ApplicationScope& b) {
  if (a.isAllBut() && b.isAllBut()) return true;
  if (a.isOnly() && b.isOnly()) return sharesPath(a.paths, b.paths);
  return a.isOnly() ? onlyOverlapsAllBut(a.paths, b.paths) : onlyOverlapsAllBut(b.paths, a.paths);
}

// With 3 keys a stored -1 becomes -1 + 3 + 1 = 3, the node after the last key, and -2 becomes 2;
// values from 0 up pass through unchanged.
int continuationDepth(std::optional<int> storedIndex, int keyCount) {
  if (!storedIndex) return 0;
  return *storedIndex < 0 ? *storedIndex + keyCount + 1 : *storedIndex;
}

bool isBranchAction(const LeaderKey& leaderKey, std::optional<int> storedIndex, int keyCount) {
  return leaderKey.isHold() && continuationDepth(storedIndex, keyCount) == keyCount;
}

bool isBranchAction(const FlatKeysAndActionRow& row) {
  return isBranchAction(row.leaderKey, row.holdContinuationIndexAfterAction, static_cast<int>(row.keys.size()));
}

// The size test must come first: std::equal reads as many elements of keys as prefix has.
bool keysStartWith(const std::vector<int>& keys, const std::vector<int>& prefix) {
  return prefix.size() <= keys.size() && std::equal(prefix.begin(), prefix.end(), keys.begin());
}

QString conflictingKeyBindingSummaryText(const FlatKeysAndActionRow& row) { return conflictSummaryText(row); }

// The strict size test rules out equal paths, which keysStartWith alone would accept. A disabled
// prefix gives false, while the enabled state of longer is not looked at.
bool runsBefore(const FlatKeysAndActionRow& prefix, const FlatKeysAndActionRow& longer) {
  return prefix.id != longer.id && prefix.enabled && prefix.keys.size() < longer.keys.size() &&
         keysStartWith(longer.keys, prefix.keys) && isSameLeader(prefix.leaderKey, longer.leaderKey) &&
         scopesOverlap(prefix.applicationScope, longer.applicationScope) && prefix.leaderKey.isHold() &&
         isBranchAction(prefix);
}

QString keyBindingSummaryText(const FlatKeysAndActionRow& row) {
  return detail::summaryWithTrigger(triggerTableText(row), row);
}

}  // namespace editor
