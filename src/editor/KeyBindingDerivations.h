#pragma once
// Everything the key-bindings editor window shows, derived in one pass from
// the rows, the quick filter, the sort order, the app-scope context and the
// group names.
#include <QHash>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

#include "editor/KeyBindingConflicts.h"
#include "editor/KeyBindingTreePresentation.h"
#include "model/ApplicationScope.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/KeyGroupNames.h"

namespace editor {

// One sort descriptor of the list table: a column's text, ascending or
// descending, compared as the platform compares names for display
// (case-insensitive, digits by numeric value) or, for `plain`, by the texts'
// code units (the editor window's initial order).
struct KeyBindingSortDescriptor {
  enum class Column { enabled, trigger, action, target, scope };
  enum class Comparison { localizedStandard, plain };
  Column column = Column::trigger;
  bool ascending = true;
  Comparison comparison = Comparison::localizedStandard;

  // The column text of a row (the table's cell text).
  QString text(const FlatKeysAndActionRow& row) const;

  bool operator==(const KeyBindingSortDescriptor&) const = default;
};

// Stable sort by the descriptors in order; the first that orders two rows
// decides. An empty list keeps the input order.
std::vector<FlatKeysAndActionRow> sortedRows(const std::vector<FlatKeysAndActionRow>& rows,
                                             const std::vector<KeyBindingSortDescriptor>& sortOrder);

struct KeyBindingAppScopeContextPresentation {
  // The rows whose scope is exactly `scope` (all rows without a scope).
  static std::vector<FlatKeysAndActionRow> exactRows(const std::vector<FlatKeysAndActionRow>& rows,
                                                     const std::optional<ApplicationScope>& scope);
  // The other rows that also fire in the applications of an `only` scope.
  static std::vector<FlatKeysAndActionRow> alsoActiveRows(const std::vector<FlatKeysAndActionRow>& rows,
                                                          const std::optional<ApplicationScope>& scope);
};

struct KeyBindingDerivations {
  QHash<QUuid, std::vector<ShortcutConflict>> conflictsByRowID;  // without the branch kinds
  QHash<QUuid, std::vector<HoldLeaderTapBehaviorConflict>> holdLeaderTapBehaviorConflictsByRowID;
  QHash<QUuid, std::vector<ShortcutPrefixActionEffect>> prefixActionEffectsByRowID;
  std::optional<std::vector<FlatKeysAndActionRow>> searchedRows;
  std::optional<std::vector<FlatKeysAndActionRow>> filteredRows;
  std::vector<FlatKeysAndActionRow> alsoActiveRows;
  KeyBindingTreePresentation treePresentation;
  KeyBindingTreePresentation alsoActiveTreePresentation;

  static KeyBindingDerivations make(const std::optional<std::vector<FlatKeysAndActionRow>>& rows,
                                    const QString& searchText,
                                    const std::vector<KeyBindingSortDescriptor>& sortOrder,
                                    const std::optional<ApplicationScope>& appScope,
                                    const std::vector<KeyBindingGroupMetadata>& groupMetadata,
                                    const QString& alsoActiveNodeIDScope);
};

}  // namespace editor
