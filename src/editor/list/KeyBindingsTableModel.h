#pragma once
// The list table's rows (already filtered and sorted by the window) as a Qt
// table model: what each cell shows to a screen reader, and the Enabled
// column's checkable state.
#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <functional>
#include <vector>

#include "editor/KeyBindingDerivations.h"
#include "editor/SharedRows.h"
#include "editor/list/FindingViews.h"
#include "editor/list/KeyBindingsTableColumns.h"

namespace editor {

// What the window passes on each update. The rows are shared with the
// window's derived list, not copied: a later change there makes its own copy.
struct KeyBindingsTableInputs {
  SharedRows rows;
  QSet<QUuid> selectedRowIDs;
  std::vector<KeyBindingSortDescriptor> sortOrder{KeyBindingSortDescriptor{}};
  QHash<QUuid, std::vector<ShortcutConflict>> conflictsByRowID;
  QHash<QUuid, std::vector<HoldLeaderTapBehaviorConflict>> holdLeaderTapBehaviorConflictsByRowID;
  QHash<QUuid, std::vector<ShortcutPrefixActionEffect>> prefixActionEffectsByRowID;
  bool canEditKeyBindings = true;
};

class KeyBindingsTableModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  void setInputs(KeyBindingsTableInputs inputs);
  const KeyBindingsTableInputs& inputs() const { return m_inputs; }
  const FlatKeysAndActionRow& row(int index) const { return m_inputs.rows[static_cast<size_t>(index)]; }
  int indexOf(const QUuid& id) const { return m_indexByID.value(id, -1); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // The Enabled column is checkable while the bindings can be edited; a
  // checked state set from outside (a screen reader) goes to `handler`.
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  void setEnabledHandler(std::function<void(const FlatKeysAndActionRow&, bool)> handler) {
    m_setEnabled = std::move(handler);
  }

 private:
  std::function<void(const FlatKeysAndActionRow&, bool)> m_setEnabled;
  KeyBindingsTableInputs m_inputs;
  QHash<QUuid, int> m_indexByID;
};

}  // namespace editor
