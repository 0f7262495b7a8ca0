#include "editor/KeyBindingDerivations.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <algorithm>

#include "editor/KeyBindingFilter.h"
#include "editor/KeyBindingPresentation.h"

namespace editor {

QString KeyBindingSortDescriptor::text(const FlatKeysAndActionRow& row) const {
  switch (column) {
    case Column::enabled: return enabledTableText(row);
    case Column::trigger: return triggerTableText(row);
    case Column::action: return actionTableText(row);
    case Column::target: return targetTableText(row);
    case Column::scope: return scopeTableText(row);
  }
  return {};
}

std::vector<FlatKeysAndActionRow> sortedRows(const std::vector<FlatKeysAndActionRow>& rows,
                                             const std::vector<KeyBindingSortDescriptor>& sortOrder) {
  if (sortOrder.empty() || rows.size() < 2) return rows;
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(true);
  // Each row's column texts are built once: collation keys, or the texts
  // themselves for a plain comparison.
  std::vector<std::vector<QCollatorSortKey>> keys(sortOrder.size());
  std::vector<std::vector<QString>> texts(sortOrder.size());
  for (size_t d = 0; d < sortOrder.size(); ++d) {
    const auto& descriptor = sortOrder[d];
    const bool plain = descriptor.comparison == KeyBindingSortDescriptor::Comparison::plain;
    for (const auto& row : rows) {
      if (plain) {
        texts[d].push_back(descriptor.text(row));
      } else {
        keys[d].push_back(collator.sortKey(descriptor.text(row)));
      }
    }
  }
  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    for (size_t d = 0; d < sortOrder.size(); ++d) {
      const bool plain = sortOrder[d].comparison == KeyBindingSortDescriptor::Comparison::plain;
      const int c = plain ? texts[d][a].compare(texts[d][b]) : keys[d][a].compare(keys[d][b]);
      if (c != 0) return sortOrder[d].ascending ? c < 0 : c > 0;
    }
    return false;
  });
  std::vector<FlatKeysAndActionRow> result;
  result.reserve(rows.size());
  for (size_t i : order) result.push_back(rows[i]);
  return result;
}

std::vector<FlatKeysAndActionRow> KeyBindingAppScopeContextPresentation::exactRows(
    const std::vector<FlatKeysAndActionRow>& rows, const std::optional<ApplicationScope>& scope) {
  if (!scope) return rows;
  std::vector<FlatKeysAndActionRow> result;
  for (const auto& row : rows) {
    if (row.applicationScope == *scope) result.push_back(row);
  }
  return result;
}

std::vector<FlatKeysAndActionRow> KeyBindingAppScopeContextPresentation::alsoActiveRows(
    const std::vector<FlatKeysAndActionRow>& rows, const std::optional<ApplicationScope>& scope) {
  if (!scope || !scope->isOnly() || scope->paths.isEmpty()) return {};
  const QSet<QString>& context = scope->paths;
  std::vector<FlatKeysAndActionRow> result;
  for (const auto& row : rows) {
    const ApplicationScope& own = row.applicationScope;
    bool active = false;
    if (own.isOnly()) {
      active = own.paths != context && own.paths.intersects(context);
    } else {
      active = std::any_of(context.begin(), context.end(), [&](const QString& p) { return !own.paths.contains(p); });
    }
    if (active) result.push_back(row);
  }
  return result;
}

KeyBindingDerivations KeyBindingDerivations::make(const std::optional<std::vector<FlatKeysAndActionRow>>& rows,
                                                  const QString& searchText,
                                                  const std::vector<KeyBindingSortDescriptor>& sortOrder,
                                                  const std::optional<ApplicationScope>& appScope,
                                                  const std::vector<KeyBindingGroupMetadata>& groupMetadata,
                                                  const QString& alsoActiveNodeIDScope) {
  static const std::vector<FlatKeysAndActionRow> noRows;
  const std::vector<FlatKeysAndActionRow>& allRows = rows ? *rows : noRows;
  KeyBindingDerivations result;

  // The conflict maps always cover every row, visible or not.
  result.conflictsByRowID = ShortcutConflict::conflictsByRowID(allRows);
  for (auto it = result.conflictsByRowID.begin(); it != result.conflictsByRowID.end();) {
    auto& list = it.value();
    list.erase(std::remove_if(list.begin(), list.end(), [](const ShortcutConflict& c) { return c.isBranchKind(); }),
               list.end());
    it = list.empty() ? result.conflictsByRowID.erase(it) : std::next(it);
  }
  result.holdLeaderTapBehaviorConflictsByRowID = HoldLeaderTapBehaviorConflict::conflictsByRowID(allRows);
  for (auto it = result.holdLeaderTapBehaviorConflictsByRowID.begin();
       it != result.holdLeaderTapBehaviorConflictsByRowID.end();) {
    it = it.value().empty() ? result.holdLeaderTapBehaviorConflictsByRowID.erase(it) : std::next(it);
  }
  result.prefixActionEffectsByRowID = ShortcutPrefixActionEffect::effectsByRowID(allRows);

  const std::vector<FlatKeysAndActionRow>* alsoActiveSource = &noRows;
  if (rows) {
    if (const auto expression = KeyBindingFilterExpression::from(searchText)) {
      std::vector<FlatKeysAndActionRow> searched;
      for (const auto& row : *rows) {
        if (expression->matches(row)) searched.push_back(row);
      }
      result.searchedRows = std::move(searched);
    } else {
      result.searchedRows = *rows;
    }
    result.filteredRows =
        sortedRows(KeyBindingAppScopeContextPresentation::exactRows(*result.searchedRows, appScope), sortOrder);
    alsoActiveSource = &*result.searchedRows;
  }
  result.alsoActiveRows =
      sortedRows(KeyBindingAppScopeContextPresentation::alsoActiveRows(*alsoActiveSource, appScope), sortOrder);
  result.treePresentation =
      KeyBindingTreePresentation(result.filteredRows ? *result.filteredRows : noRows, groupMetadata, QString());
  result.alsoActiveTreePresentation =
      KeyBindingTreePresentation(result.alsoActiveRows, groupMetadata, alsoActiveNodeIDScope);
  return result;
}

}  // namespace editor
