#pragma once
// Paints the list table's cells (the shortcut capsule with its badges, the
// action kind, the Target with its icon and rich description, the scope and
// the Enabled toggle) and says where each part of a cell is.
#include <QColor>
#include <QRect>
#include <QStyledItemDelegate>
#include <optional>
#include <utility>
#include <vector>

#include "editor/list/KeyBindingsTableModel.h"

namespace ui {
class KeyBindingShortcutCapsule;
}

namespace editor {

// Where the parts of a cell are, for painting, clicks and tooltips.
struct KeyBindingCellZones {
  QRect prefixBadge, conflictButton, capsule;       // Shortcut
  QRect targetIcon, targetLabel, targetAccessory;   // Target
  QRect toggle;                                     // Enabled
};

class KeyBindingsTableDelegate : public QStyledItemDelegate {
 public:
  explicit KeyBindingsTableDelegate(KeyBindingsTableModel* model, QObject* parent = nullptr);
  ~KeyBindingsTableDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  KeyBindingCellZones zones(const QRect& cell, const QModelIndex& index, const QWidget* widget) const;
  // The palette's accent before the table tints its selection colour.
  void setAccent(const QColor& accent) { m_accent = accent; }

 private:
  // Puts the row's shortcut in the capsule unless it shows it already.
  void showShortcut(const FlatKeysAndActionRow& row) const;

  QColor m_accent;
  KeyBindingsTableModel* m_model;
  ui::KeyBindingShortcutCapsule* m_capsule;
  mutable std::optional<std::pair<LeaderKey, std::vector<int>>> m_capsuleShortcut;
};

}  // namespace editor
