/*
 * Finds the hold-leader bindings that run on the way to a longer binding, words them for the
 * editor, and works out where a hold can continue after an action. One predicate, runsBefore,
 * decides each pair: the single-row searches call it from the longer row's side or from the
 * prefix's side, and the search over a whole table calls it on the rows a key-path index reports.
 * Each search collects row positions first, sorts them by key count and summary text, and copies
 * the rows out last. The stored continuation indices count back from the end of the key list.
 */
#include "editor/KeyBindingConflicts.h"

#include <QStringList>
#include <algorithm>

#include "editor/ConflictIndex.h"
#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "model/KeyCodes.h"

namespace editor {

namespace {

// Whether `prefix` runs as a branch action on the way to `longer`.
bool runsBefore(const FlatKeysAndActionRow& prefix, const FlatKeysAndActionRow& longer) {
  // Only the prefix must be enabled; a disabled longer row still gets its prefixes listed. The
  // strict size test leaves out equal key lists: keys 1 and 1 2 form a pair, 1 2 and 1 2 do not.
  return prefix.id != longer.id && prefix.enabled && prefix.keys.size() < longer.keys.size() &&
         keysStartWith(longer.keys, prefix.keys) && isSameLeader(prefix.leaderKey, longer.leaderKey) &&
         scopesOverlap(prefix.applicationScope, longer.applicationScope) && prefix.leaderKey.isHold() &&
         isBranchAction(prefix);
}

// Fewer trigger keys first, then the summary text; stable.
template <class Summary>
void sortByKeysThenSummary(std::vector<int>& positions, const std::vector<FlatKeysAndActionRow>& rows,
                           Summary summary) {
  // Ties keep the order the positions came in, so callers pass them ascending to get input order.
  // The summary is asked for only when the key counts are equal.
  std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
    const auto& rowA = rows[static_cast<size_t>(a)];
    const auto& rowB = rows[static_cast<size_t>(b)];
    if (rowA.keys.size() != rowB.keys.size()) return rowA.keys.size() < rowB.keys.size();
    return summary(a) < summary(b);
  });
}

// The trigger text is passed in because the callers word it differently: the general summary uses
// the table's form, the effect and impact summaries the conflict form.
QString summaryWithTrigger(const QString& trigger, const FlatKeysAndActionRow& row) {
  const ActionListPresentation presentation(row.action);
  QString text = trigger + QStringLiteral(" -> ") + presentation.kindText;
  if (auto target = presentation.targetText()) text += QStringLiteral(": ") + *target;
  return text;
}

}  // namespace

QString keyBindingSummaryText(const FlatKeysAndActionRow& row) {
  return summaryWithTrigger(triggerTableText(row), row);
}

// The row need not be an element of the list. An edited copy is not paired with its stored self,
// because runsBefore rejects equal identifiers.
std::vector<ShortcutPrefixActionEffect> ShortcutPrefixActionEffect::effects(
    const FlatKeysAndActionRow& row, const std::vector<FlatKeysAndActionRow>& rows) {
  std::vector<int> positions;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (runsBefore(rows[i], row)) positions.push_back(static_cast<int>(i));
  }
  detail::LazyRowTexts summaries(rows, keyBindingSummaryText);
  sortByKeysThenSummary(positions, rows, [&](int i) -> const QString& { return summaries.at(i); });
  std::vector<ShortcutPrefixActionEffect> result;
  result.reserve(positions.size());
  for (int i : positions) result.push_back({rows[static_cast<size_t>(i)]});
  return result;
}

QHash<QUuid, std::vector<ShortcutPrefixActionEffect>> ShortcutPrefixActionEffect::effectsByRowID(
    const std::vector<FlatKeysAndActionRow>& rows) {
  // A prefix of a row shares its leader and has exactly one of its key
  // prefixes, so only those buckets are looked at.
  const detail::LeaderKeyPathIndex index(rows);
  detail::LazyRowTexts summaries(rows, keyBindingSummaryText);
  QHash<QUuid, std::vector<ShortcutPrefixActionEffect>> result;
  for (size_t r = 0; r < rows.size(); ++r) {
    const FlatKeysAndActionRow& row = rows[r];
    std::vector<int> positions;
    // The size is unsigned, so an empty key list would wrap around in the subtraction below.
    // Stopping one key short skips equal key lists, which runsBefore would reject: three keys look
    // up prefixes of at most two.
    if (!row.keys.empty()) {
      index.forEachPrefixRow(static_cast<int>(r), row.keys.size() - 1, [&](size_t, int p) {
        if (runsBefore(rows[static_cast<size_t>(p)], row)) positions.push_back(p);
      });
    }
    // Rows that no prefix runs before get no entry, so a missing key in the result means an empty
    // list.
    if (positions.empty()) continue;
    // Restores input order whatever order the index reported the rows in, so that ties come out as
    // they do in effects().
    std::sort(positions.begin(), positions.end());
    sortByKeysThenSummary(positions, rows, [&](int i) -> const QString& { return summaries.at(i); });
    std::vector<ShortcutPrefixActionEffect> effects;
    effects.reserve(positions.size());
    for (int p : positions) effects.push_back({rows[static_cast<size_t>(p)]});
    // A later row with the same identifier replaces the earlier list.
    result.insert(row.id, std::move(effects));
  }
  return result;
}

QString ShortcutPrefixActionEffect::prefixKeyBindingSummaryText() const {
  return summaryWithTrigger(conflictTriggerText(prefixRow), prefixRow);
}

QString ShortcutPrefixActionEffect::tooltipText() const {
  const ActionListPresentation presentation(prefixRow.action);
  QStringList lines{
      localized("Prefix action runs first"),
      localized("Before this shortcut runs, the prefix action runs first and keeps listening for the rest of this "
                "shortcut."),
      localized("Shortcut: %1").arg(conflictTriggerText(prefixRow)),
      localized("Action: %1").arg(presentation.kindText),
  };
  // The target and detail lines appear only when the action has them, so the number of lines
  // varies.
  if (auto target = presentation.targetText()) lines << localized("Target: %1").arg(*target);
  if (presentation.detailText) lines << localized("Detail: %1").arg(*presentation.detailText);
  lines << localized("Scope: %1").arg(scopeDisplayText(prefixRow.applicationScope));
  return lines.join(QLatin1Char('\n'));
}

// The mirror of effects(): here the given row is the prefix. If it is disabled, has no hold leader
// or is no branch action, each pair fails and the result is empty.
std::vector<ShortcutPrefixActionImpact> ShortcutPrefixActionImpact::impacts(
    const FlatKeysAndActionRow& row, const std::vector<FlatKeysAndActionRow>& rows) {
  std::vector<int> positions;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (runsBefore(row, rows[i])) positions.push_back(static_cast<int>(i));
  }
  detail::LazyRowTexts summaries(rows, keyBindingSummaryText);
  sortByKeysThenSummary(positions, rows, [&](int i) -> const QString& { return summaries.at(i); });
  std::vector<ShortcutPrefixActionImpact> result;
  result.reserve(positions.size());
  for (int i : positions) result.push_back({rows[static_cast<size_t>(i)]});
  return result;
}

QString ShortcutPrefixActionImpact::longerKeyBindingSummaryText() const {
  return summaryWithTrigger(conflictTriggerText(longerRow), longerRow);
}

QString HoldContinuationOption::id() const {
  return storageIndex ? QString::number(*storageIndex) : QStringLiteral("root");
}

// The position in the list equals the depth, with the top level at 0; selectedOption indexes by
// that. The stored index counts back from the end: with three keys, depths 1, 2 and 3 store -3, -2
// and -1. The names pile up, so each label shows the whole path so far.
std::vector<HoldContinuationOption> HoldContinuationOption::options(const std::vector<int>& keys) {
  std::vector<HoldContinuationOption> result;
  result.push_back({std::nullopt, localized("Return to top level")});
  const int count = static_cast<int>(keys.size());
  QStringList names;
  for (int i = 1; i <= count; ++i) {
    names << displayString(keys[static_cast<size_t>(i - 1)]);
    result.push_back({i - count - 1, localized("Keep listening after %1").arg(names.join(QLatin1Char(' ')))});
  }
  return result;
}

std::optional<HoldContinuationOption> HoldContinuationOption::selectedOption(std::optional<int> rawIndex,
                                                                             const std::vector<int>& keys) {
  const auto all = options(keys);
  if (!rawIndex) return all.front();
  const int count = static_cast<int>(keys.size());
  // Negative indices count from the end and others are taken as a depth: with three keys, -1 gives
  // 3 and 2 stays 2. The option returned carries the negative form, so a raw 2 comes back as -2. A
  // depth outside 0 to 3, such as 4, falls back to the top level.
  const int depth = *rawIndex < 0 ? *rawIndex + count + 1 : *rawIndex;
  if (depth < 0 || depth > count) return all.front();
  return all[static_cast<size_t>(depth)];
}

QString ShortcutKeyAvailability::helpText(Status status) {
  switch (status) {
    case Status::available: return localized("Available. This key can be used as the next trigger key.");
    case Status::prefix: return localized("Available, but this key is also a prefix for existing longer shortcuts.");
    case Status::used: return localized("This key is already used by an enabled shortcut.");
    case Status::reserved: return localized("This key is reserved by Orvane's global Search Trigger.");
    case Status::conflict: return localized("This key would conflict with an enabled shortcut.");
  }
  return {};
}

bool KeyBindingShortcutUpdatePresentationPolicy::shouldRevealUpdatedRow(const FlatKeysAndActionRow& from,
                                                                        const FlatKeysAndActionRow& to) {
  // Only a new leader or new keys count as a reason to reveal the row; a change of scope or action
  // alone does not.
  return !(from.leaderKey == to.leaderKey) || from.keys != to.keys;
}

}  // namespace editor
