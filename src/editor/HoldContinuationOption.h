#pragma once
#include <QString>
#include <optional>
#include <vector>

#include "model/ApplicationScope.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

namespace editor {

// Where a hold-leader binding keeps listening after its action.
struct HoldContinuationOption {
  std::optional<int> storageIndex;  // absent: back to the top level
  QString title;

  // "root" or the decimal storage index.
  QString id() const;

  // "Return to top level", then one "Keep listening after …" per key prefix.
  static std::vector<HoldContinuationOption> options(const std::vector<int>& keys);
  static std::optional<HoldContinuationOption> selectedOption(std::optional<int> rawIndex,
                                                              const std::vector<int>& keys);

  bool operator==(const HoldContinuationOption&) const = default;
};

}  // namespace editor
