#pragma once
// An action row of the outline: badges, title, metadata line and scope badge,
// updated in place so an open popover or a hover survives the window's updates.
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "editor/list/FindingViews.h"
#include "editor/list/KeyBindingOutlineCoordinator.h"
#include "editor/list/KeyBindingTreeRowActions.h"
#include "editor/list/KeyBindingTreeScopeBadge.h"

class QAction;

namespace editor {

class KeyBindingTreeActionRow : public QWidget {
 public:
  KeyBindingTreeActionRow(std::shared_ptr<const KeyBindingTreeRowActions> actions, QWidget* parent = nullptr);
  void setValues(const KeyBindingTreePresentation::ActionItem& item, const std::vector<ShortcutConflict>& conflicts,
                 const std::vector<HoldLeaderTapBehaviorConflict>& holdConflicts,
                 const std::vector<ShortcutPrefixActionEffect>& prefixActionEffects, bool isSelected,
                 bool canEditKeyBindings);
  const KeyBindingTreePresentation::ActionItem& item() const { return m_item; }
  KeyBindingConflictBadge* conflictBadge() const { return m_conflictBadge; }
  KeyBindingPrefixActionBadge* prefixBadge() const { return m_prefixBadge; }
  QLabel* primaryLabel() const { return m_primary; }
  QLabel* kindLabel() const { return m_kind; }
  QLabel* metadataLabel() const { return m_metadata; }
  bool isSelected() const { return m_selected; }
  // The keyboard's frame, while the outline has the focus and is on this row.
  void setShowsFocus(bool shows);
  bool showsFocus() const { return m_showsFocus; }
  // The context menu's items, as shown.
  QList<QAction*> contextMenuActions() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  std::shared_ptr<const KeyBindingTreeRowActions> m_actions;
  KeyBindingTreePresentation::ActionItem m_item;
  bool m_selected = false;
  bool m_showsFocus = false;
  bool m_canEdit = false;
  QWidget* m_titleLine;
  QPointer<KeyBindingPrefixActionBadge> m_prefixBadge;
  QLabel* m_primary;
  QLabel* m_accessory;
  QLabel* m_branch;
  QLabel* m_paused;
  QPointer<KeyBindingConflictBadge> m_conflictBadge;
  QLabel* m_kind;
  QLabel* m_metadata;
  KeyBindingTreeScopeBadge* m_scope;
  QAction* m_duplicate;
  QAction* m_delete;
};

}  // namespace editor
