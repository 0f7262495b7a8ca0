#pragma once
// What the list table's model, delegate and view share about its cells: the
// column positions, the row height, one row's findings and the Target text.
#include <QHash>
#include <QString>
#include <QUuid>
#include <vector>

#include "model/Action.h"

namespace editor::table_cells {

enum ColumnIndex { kKeys = 0, kAction, kTarget, kScope, kStatus };
constexpr int kRowHeight = 26;

template <class T>
const std::vector<T>& findings(const QHash<QUuid, std::vector<T>>& map, const QUuid& id) {
  static const std::vector<T> none;
  auto it = map.constFind(id);
  return it == map.cend() ? none : *it;
}

// The Target column's text: the description as plain text, else the target.
QString labelText(const Action& action);

}  // namespace editor::table_cells
