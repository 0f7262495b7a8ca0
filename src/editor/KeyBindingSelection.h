#pragma once
// Selection rules of the key-bindings editor that do not depend on a view:
// the binding a single-binding command acts on, Shift-click ranges in the
// outline, and the selection after a deletion.
#include <QSet>
#include <QUuid>
#include <optional>
#include <vector>

#include "model/FlatKeysAndActionRow.h"

namespace editor {

struct KeyBindingSingleSelectionResolver {
  // The row with the one selected id; nothing for no or several ids.
  static std::optional<FlatKeysAndActionRow> sourceRow(const std::vector<FlatKeysAndActionRow>& rows,
                                                       const QSet<QUuid>& selectedIDs);
};

struct KeyBindingTreeSelectionResolver {
  std::vector<QUuid> visibleRowIDs;  // display order

  // The selection after a Shift-click; nothing when the clicked row is not
  // visible (the click then resolves like one without Shift).
  std::optional<QSet<QUuid>> rangeSelection(const QSet<QUuid>& currentSelection, std::optional<QUuid> anchorID,
                                            const QUuid& clickedID, bool preservesExistingSelection) const;
};

struct KeyBindingDeletionSelectionResolver {
  std::vector<QUuid> visibleRowIDs;  // display order

  // The selection once `deleting` is gone: the surviving selected rows, or
  // the next visible row after the deleted ones, or the one before them.
  QSet<QUuid> selection(const QSet<QUuid>& currentSelection, const QSet<QUuid>& deleting) const;
};

}  // namespace editor
