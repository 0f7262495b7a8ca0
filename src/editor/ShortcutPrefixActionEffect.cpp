/*
 * Finds the shorter bindings whose actions run on the way to a longer one, and words them for
 * display. One entry point answers for a single row by testing the whole list; the other answers
 * for all rows at once and uses an index to narrow the candidates before the same runsBefore test.
 * Both collect positions first, sort those, and copy the rows out last, so sort texts can be
 * looked up by position.
 */
#include "editor/ShortcutPrefixActionEffect.h"

#include <QStringList>
#include <algorithm>

#include "editor/ShortcutConflictPredicates.h"
#include "editor/ConflictIndex.h"
#include "editor/ConflictRowTexts.h"
#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "model/KeyCodes.h"

namespace editor {

std::vector<ShortcutPrefixActionEffect> ShortcutPrefixActionEffect::effects(
    const FlatKeysAndActionRow& row, const std::vector<FlatKeysAndActionRow>& rows) {
  std::vector<int> positions;
  for (size_t i = 0; i < rows.size(); ++i) {
    // The argument order carries the direction: the candidate prefix comes first, the row being
    // asked about second.
    if (runsBefore(rows[i], row)) positions.push_back(static_cast<int>(i));
  }
  detail::LazyRowTexts summaries(rows, keyBindingSummaryText);
  detail::sortByKeysThenSummary(positions, rows, [&](int i) -> const QString& { return summaries.at(i); });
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
    // The size is unsigned, so without this check an empty row would wrap around to a huge length
    // in the subtraction below.
    if (!row.keys.empty()) {
      // A row of three keys passes 2 here, since a shorter binding can have at most two of them.
      index.forEachPrefixRow(static_cast<int>(r), row.keys.size() - 1, [&](size_t, int p) {
        if (runsBefore(rows[static_cast<size_t>(p)], row)) positions.push_back(p);
      });
    }
    // Rows without a prefix action get no entry, so callers must treat an absent id as an empty
    // list.
    if (positions.empty()) continue;
    // Restores list order first, so the next sort starts from the same ascending positions as in
    // effects().
    std::sort(positions.begin(), positions.end());
    detail::sortByKeysThenSummary(positions, rows, [&](int i) -> const QString& { return summaries.at(i); });
    std::vector<ShortcutPrefixActionEffect> effects;
    effects.reserve(positions.size());
    for (int p : positions) effects.push_back({rows[static_cast<size_t>(p)]});
    // A later row with the same identifier replaces the earlier list.
    result.insert(row.id, std::move(effects));
  }
  return result;
}

QString ShortcutPrefixActionEffect::prefixKeyBindingSummaryText() const {
  return detail::summaryWithTrigger(conflictTriggerText(prefixRow), prefixRow);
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
  // Target and detail are optional, so the list ends up with five to seven entries.
  if (auto target = presentation.targetText()) lines << localized("Target: %1").arg(*target);
  if (presentation.detailText) lines << localized("Detail: %1").arg(*presentation.detailText);
  lines << localized("Scope: %1").arg(scopeDisplayText(prefixRow.applicationScope));
  return lines.join(QLatin1Char('\n'));
}

}  // namespace editor
