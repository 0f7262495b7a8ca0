/*
 * Describes one prefix action by holding a copy of its row, so a result does not depend on the
 * list it was computed from. Identity is that of the shorter row, not of the binding it affects.
 */
#pragma once
#include <QHash>
#include <QString>
#include <QUuid>
#include <vector>

#include "model/ApplicationScope.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

namespace editor {

// A shorter branch action that runs on the way to a binding.
struct ShortcutPrefixActionEffect {
  FlatKeysAndActionRow prefixRow;

  QUuid id() const { return prefixRow.id; }
  static std::vector<ShortcutPrefixActionEffect> effects(const FlatKeysAndActionRow& row,
                                                         const std::vector<FlatKeysAndActionRow>& rows);
  // Keyed by the id of the longer row; the list holds its prefixes.
  static QHash<QUuid, std::vector<ShortcutPrefixActionEffect>> effectsByRowID(
      const std::vector<FlatKeysAndActionRow>& rows);

  QString prefixKeyBindingSummaryText() const;
  QString tooltipText() const;

  bool operator==(const ShortcutPrefixActionEffect&) const = default;
};

}  // namespace editor
