/*
 * Describes one longer binding by a copy of its row, which also supplies the identity. The branch
 * row it was computed for is not kept, so the caller has to remember that itself.
 */
#pragma once
#include <QString>
#include <QUuid>
#include <vector>

#include "model/ApplicationScope.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

namespace editor {

// A longer binding that a branch action runs before.
struct ShortcutPrefixActionImpact {
  FlatKeysAndActionRow longerRow;

  QUuid id() const { return longerRow.id; }
  static std::vector<ShortcutPrefixActionImpact> impacts(const FlatKeysAndActionRow& row,
                                                         const std::vector<FlatKeysAndActionRow>& rows);

  QString longerKeyBindingSummaryText() const;

  bool operator==(const ShortcutPrefixActionImpact&) const = default;
};

}  // namespace editor
