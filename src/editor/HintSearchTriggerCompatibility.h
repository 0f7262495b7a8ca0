#pragma once
#include <optional>
#include <vector>

#include "model/ApplicationScope.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

namespace editor {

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

}  // namespace editor
