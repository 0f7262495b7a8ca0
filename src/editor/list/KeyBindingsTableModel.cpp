/*
 * Turns the window's rows into the cells' text and check states, and carries a flip of the Enabled
 * column back out. setInputs replaces all the stored inputs at once and decides whether views hear
 * of changed data or of a full reset; data, flags and setData then read that one stored copy. An
 * edit never alters a stored row here: it goes to the handler, and the cell shows the new state
 * once setInputs brings rows that have it.
 */
#include "editor/list/KeyBindingsTableModel.h"

#include <algorithm>

#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/list/BindingRowTexts.h"
#include "editor/list/KeyBindingsTableCells.h"
#include "ui/KeyBindingShortcutCapsuleText.h"

namespace editor {

using namespace table_cells;

void KeyBindingsTableModel::setInputs(KeyBindingsTableInputs inputs) {
  bool sameRows = inputs.rows.isSharedWith(m_inputs.rows);
  // The sizes must match first, as std::equal reads as many old rows as there are new ones and
  // would run past a shorter old list.
  if (!sameRows && inputs.rows.size() == m_inputs.rows.size()) {
    sameRows = std::equal(inputs.rows.begin(), inputs.rows.end(), m_inputs.rows.begin(),
                          [](const auto& a, const auto& b) { return a.id == b.id; });
  }
  // With the same ids in the same order, m_indexByID still holds and views can keep their
  // selection and current cell, which a reset would drop.
  if (sameRows) {
    m_inputs = std::move(inputs);
    if (!m_inputs.rows.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    return;
  }
  beginResetModel();
  m_inputs = std::move(inputs);
  m_indexByID.clear();
  m_indexByID.reserve(static_cast<qsizetype>(m_inputs.rows.size()));
  // With a repeated id the last row wins: ids A, B, A leave A at 2.
  for (size_t i = 0; i < m_inputs.rows.size(); ++i) m_indexByID.insert(m_inputs.rows[i].id, static_cast<int>(i));
  endResetModel();
}

int KeyBindingsTableModel::rowCount(const QModelIndex& parent) const {
  // The table is flat, so a valid parent, being a cell, has no rows under it.
  return parent.isValid() ? 0 : static_cast<int>(m_inputs.rows.size());
}

int KeyBindingsTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(KeyBindingsTableColumn::all().size());
}

QVariant KeyBindingsTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto& r = row(index.row());
  const auto& column = KeyBindingsTableColumn::all()[static_cast<size_t>(index.column())];
  switch (role) {
    case Qt::DisplayRole:
      return KeyBindingSortDescriptor{column.sortColumn, true}.text(r);
    case Qt::AccessibleTextRole:
      switch (index.column()) {
        case kKeys: return ui::KeyBindingShortcutCapsuleText::leaderKeyAndTriggerKeysHelpText(r.leaderKey, r.keys);
        case kAction: return ActionListPresentation(r.action).kindText;
        case kTarget: return labelText(r.action);
        case kScope: return scopeHelpText(r.applicationScope);
        case kStatus: return BindingRowTexts::enabledAccessibilityLabel(r);
      }
      return {};
    case Qt::CheckStateRole:
      // The Enabled toggle as a screen reader reads and flips it.
      if (index.column() == kStatus) return r.enabled ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::AccessibleDescriptionRole:
      if (index.column() == kStatus) return r.enabled ? localized("On") : localized("Off");
      if (index.column() == kKeys) {
        // The conflict button's label, as the painted cell has no widget.
        const auto& conflicts = findings(m_inputs.conflictsByRowID, r.id);
        const auto& holds = findings(m_inputs.holdLeaderTapBehaviorConflictsByRowID, r.id);
        if (!conflicts.empty() || !holds.empty()) return FindingTexts::cellConflictsAccessibilityLabel(conflicts, holds);
      }
      return {};
    default:
      return {};
  }
}

Qt::ItemFlags KeyBindingsTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (index.isValid() && index.column() == kStatus && m_inputs.canEditKeyBindings) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

bool KeyBindingsTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != kStatus || role != Qt::CheckStateRole) return false;
  if (!m_inputs.canEditKeyBindings || !m_setEnabled) return false;
  // This is a copy, not a reference: the handler may lead to setInputs, which replaces the rows
  // while `r` is still in use.
  const auto r = row(index.row());
  const bool enabled = value.toInt() == Qt::Checked;
  // Asking for the state the row already has succeeds without calling the handler.
  if (enabled != r.enabled) m_setEnabled(r, enabled);
  return true;
}

QVariant KeyBindingsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  const auto& column = KeyBindingsTableColumn::all()[static_cast<size_t>(section)];
  if (role == Qt::DisplayRole) return column.title;
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

}  // namespace editor
