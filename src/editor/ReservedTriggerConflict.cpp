/*
 * Finds the bindings whose trigger keys contain the global Search Trigger's key and words the
 * warning for each. One search scans stored rows; the other tests a key list still being edited by
 * placing it in a copy of its row. Both record the first position of the reserved key, which the
 * identifier, the sort order and the path text then use.
 */
#include "editor/ReservedTriggerConflict.h"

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

QString ReservedTriggerConflict::id() const {
  return uuidText(conflictingRow.id) + QStringLiteral("-reserved-") + QString::number(reservedKeyCode) +
         QLatin1Char('-') + QString::number(conflictIndex);
}

std::vector<ReservedTriggerConflict> ReservedTriggerConflict::conflicts(std::optional<int> reservedKeyCode,
                                                                        const std::vector<FlatKeysAndActionRow>& rows,
                                                                        const FlatKeysAndActionRow* excludeThisRow) {
  if (!reservedKeyCode) return {};
  std::vector<ReservedTriggerConflict> result;
  for (const FlatKeysAndActionRow& row : rows) {
    if (isExcludedRow(row, excludeThisRow)) continue;
    const auto hit = std::find(row.keys.begin(), row.keys.end(), *reservedKeyCode);
    if (hit == row.keys.end()) continue;
    // Only the first hit counts, so a row gives at most one conflict: with key 5 reserved, keys 3
    // 5 5 give index 1.
    result.push_back({*reservedKeyCode, row, static_cast<int>(hit - row.keys.begin())});
  }
  std::stable_sort(result.begin(), result.end());
  return result;
}

std::vector<ReservedTriggerConflict> ReservedTriggerConflict::conflictsForCandidate(
    std::optional<int> reservedKeyCode, const std::vector<int>& candidateKeys, const FlatKeysAndActionRow& currentRow) {
  if (!reservedKeyCode) return {};
  const auto hit = std::find(candidateKeys.begin(), candidateKeys.end(), *reservedKeyCode);
  if (hit == candidateKeys.end()) return {};
  // The copy keeps the row's identifier, scope and action and changes only its keys, so the texts
  // describe the shortcut being tried.
  FlatKeysAndActionRow row = currentRow;
  row.keys = candidateKeys;
  return {{*reservedKeyCode, std::move(row), static_cast<int>(hit - candidateKeys.begin())}};
}

bool ReservedTriggerConflict::operator<(const ReservedTriggerConflict& other) const {
  // Enabled rows come first, then those that reach the reserved key earlier. The summary texts are
  // built only when both of these tie.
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
  // A negative index is raised to 0 before the cast, which would otherwise turn it into a huge
  // number. The count is also held to the number of keys: index 1 in keys 3 5 7 gives two names,
  // and an empty key list gives an empty text.
  const size_t count = std::min(conflictingRow.keys.size(), static_cast<size_t>(std::max(conflictIndex, 0)) + 1);
  for (size_t i = 0; i < count; ++i) names << displayString(conflictingRow.keys[i]);
  return names.join(QStringLiteral(" > "));
}

size_t qHash(const ReservedTriggerConflict& conflict, size_t seed) {
  // Mixes the three fields that equality compares; a field added to the type should be considered
  // here too.
  return qHashMulti(seed, conflict.reservedKeyCode, conflict.conflictingRow.rawValue(), conflict.conflictIndex);
}

}  // namespace editor
