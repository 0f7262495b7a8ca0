/*
 * Decides which Search Trigger to store at start-up without taking a key that an enabled binding
 * already uses. A persisted choice wins; otherwise the first available candidate is stored, or "no
 * trigger" when both are taken.
 */
#include "editor/HintSearchTriggerCompatibility.h"

#include <algorithm>

#include "model/KeyCodes.h"

namespace editor {

bool HintSearchTriggerCompatibility::isReservedTriggerAvailable(int keyCode,
                                                                const std::vector<FlatKeysAndActionRow>& rows) {
  const auto allowed = availableHintSearchTriggerKeyCodes();
  if (std::find(allowed.begin(), allowed.end(), keyCode) == allowed.end()) return false;
  // Any position in a row's keys counts, not just the first. Disabled rows do not block a key.
  return std::none_of(rows.begin(), rows.end(), [keyCode](const FlatKeysAndActionRow& row) {
    return row.enabled && std::find(row.keys.begin(), row.keys.end(), keyCode) != row.keys.end();
  });
}

HintSearchTriggerCompatibility::MigrationDecision HintSearchTriggerCompatibility::migrationDecision(
    bool hasPersistedValue, const std::vector<FlatKeysAndActionRow>& rows) {
  if (hasPersistedValue) return MigrationDecision::keepPersistedValue();
  for (int candidate : {44, 41}) {
    if (isReservedTriggerAvailable(candidate, rows)) return MigrationDecision::storeKeyCode(candidate);
  }
  return MigrationDecision::storeKeyCode(std::nullopt);
}

}  // namespace editor
