/*
 * Answers the reverse question to ShortcutPrefixActionEffect: given a branch row, which longer
 * bindings does its action run before. Matching positions are gathered, sorted by keys and then
 * summary, and only then turned into copies of the rows.
 */
#include "editor/ShortcutPrefixActionImpact.h"

#include <algorithm>

#include "editor/ShortcutConflictPredicates.h"
#include "editor/ConflictIndex.h"
#include "editor/ConflictRowTexts.h"
#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "model/KeyCodes.h"

namespace editor {

std::vector<ShortcutPrefixActionImpact> ShortcutPrefixActionImpact::impacts(
    const FlatKeysAndActionRow& row, const std::vector<FlatKeysAndActionRow>& rows) {
  std::vector<int> positions;
  for (size_t i = 0; i < rows.size(); ++i) {
    // The given row is the first argument here; swapping the two would list its prefixes instead.
    if (runsBefore(row, rows[i])) positions.push_back(static_cast<int>(i));
  }
  detail::LazyRowTexts summaries(rows, keyBindingSummaryText);
  detail::sortByKeysThenSummary(positions, rows, [&](int i) -> const QString& { return summaries.at(i); });
  std::vector<ShortcutPrefixActionImpact> result;
  result.reserve(positions.size());
  for (int i : positions) result.push_back({rows[static_cast<size_t>(i)]});
  return result;
}

QString ShortcutPrefixActionImpact::longerKeyBindingSummaryText() const {
  return detail::summaryWithTrigger(conflictTriggerText(longerRow), longerRow);
}

}  // namespace editor
