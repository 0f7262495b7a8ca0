#pragma once
// The decisions behind the key-bindings outline, apart from any widget: the
// outline items built from the tree presentation, what each update of the
// window does to the outline (full reload only when the tree's shape
// changed, rows refreshed in place otherwise, one node reloaded when one
// node was toggled, with that node kept where it was on screen), expansion
// kept equal to the window's collapsed set, scrolling the selection and the
// window's scroll target into view, clicks with Shift and Command, and the
// disclosure hit box. The outline itself is reached through
// KeyBindingOutlineSurface, which the widget implements and tests fake.
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "editor/KeyBindingConflicts.h"
#include "editor/KeyBindingTreePresentation.h"

namespace editor {

using TreeNode = KeyBindingTreePresentation::Node;
using TreeSection = KeyBindingTreePresentation::Section;

// Everything the window passes to the outline on each update.
struct KeyBindingOutlineInputs {
  KeyBindingTreePresentation presentation;
  QSet<QString> collapsedNodeIDs;
  std::function<void(const TreeNode&)> toggleNode;
  QHash<QUuid, std::vector<ShortcutConflict>> conflictsByRowID;
  QHash<QUuid, std::vector<HoldLeaderTapBehaviorConflict>> holdLeaderTapBehaviorConflictsByRowID;
  QHash<QUuid, std::vector<ShortcutPrefixActionEffect>> prefixActionEffectsByRowID;
  QSet<QUuid> selectedRowIDs;
  std::optional<QString> selectedNodeID;
  std::optional<QUuid> scrollTargetRowID;
  bool canEditKeyBindings = false;
  std::function<void(const QSet<QUuid>&)> selectRows;
  std::function<void(const TreeNode&)> selectNode;
  std::function<void(const QUuid&)> noteScrollTargetHandled;
  std::function<void(const FlatKeysAndActionRow&)> duplicateRow;
  std::function<void(const FlatKeysAndActionRow&)> deleteRow;
  std::function<void(const LeaderKey&, const std::vector<int>&, const QString&)> updateGroupName;
  std::function<void(ShortcutConflictAction, const FlatKeysAndActionRow&)> conflictActionHandler;
  std::function<void(const FlatKeysAndActionRow&)> prefixActionHandler;
};

// One outline row: a section or a node. Its identity is what the outline
// tracks, so content updates keep the object and its children. The content
// refers to a section or node of the presentation the coordinator keeps:
// copying every node for its row took longer than a turn with 100,000
// bindings.
class OutlineItem {
 public:
  struct SectionContent {
    const TreeSection& section;
  };
  struct NodeContent {
    const TreeNode& node;
    LeaderKey leaderKey;
  };
  using Content = std::variant<SectionContent, NodeContent>;

  explicit OutlineItem(Content content) : m_content(std::move(content)) {}

  static std::unique_ptr<OutlineItem> section(const TreeSection& section);
  static std::unique_ptr<OutlineItem> node(const TreeNode& node, const LeaderKey& leaderKey);

  const Content& content() const { return m_content; }
  const SectionContent* sectionContent() const { return std::get_if<SectionContent>(&m_content); }
  const NodeContent* nodeContent() const { return std::get_if<NodeContent>(&m_content); }
  const std::vector<std::unique_ptr<OutlineItem>>& children() const { return m_children; }
  // The bindings drawn in this row (none for a section).
  std::vector<QUuid> actionIDs() const;
  // A stable key of the row: the node id, or the section's leader key.
  QString rowKey() const;
  // Takes the other item's content, then its children's, pairwise by position.
  void updateContent(const OutlineItem& other);

 private:
  Content m_content;
  std::vector<std::unique_ptr<OutlineItem>> m_children;
};

// The outline control as the coordinator drives it.
class KeyBindingOutlineSurface {
 public:
  virtual ~KeyBindingOutlineSurface() = default;
  virtual void reloadData() = 0;
  virtual void reloadItem(OutlineItem* item) = 0;  // with its children
  virtual void expandItem(OutlineItem* item) = 0;
  virtual void collapseItem(OutlineItem* item) = 0;
  virtual bool isItemExpanded(const OutlineItem* item) const = 0;
  virtual int rowForItem(const OutlineItem* item) const = 0;  // -1 when not shown
  virtual OutlineItem* itemAtRow(int row) const = 0;
  virtual int numberOfRows() const = 0;
  virtual int rowAtPoint(QPointF point) const = 0;
  virtual QRectF rectOfRow(int row) const = 0;
  virtual QRectF cellFrameOfRow(int row) const = 0;
  virtual int levelForRow(int row) const = 0;
  virtual bool isFlipped() const { return true; }
  virtual double indentationPerLevel() const { return 18; }
  virtual void layoutNow() = 0;
  virtual void scrollRowToVisible(int row) = 0;
  // The scroll view around the outline, when there is one.
  virtual bool hasScrollView() const = 0;
  virtual QPointF clipOrigin() const = 0;
  virtual void scrollClipTo(QPointF origin) = 0;
  virtual void reflectScrolledClipView() = 0;
  virtual double documentHeight() const = 0;
  virtual double clipHeight() const = 0;
  virtual void sizeLastColumnToFit() {}
  // Gives the row's existing view its current values; false when the row has
  // no view loaded (none is created).
  virtual bool refreshRowIfLoaded(int row) = 0;
  // The rows that may have a view loaded (all rows unless the outline knows
  // better); refreshes visit only these.
  virtual std::vector<int> loadedRowCandidates() const {
    std::vector<int> rows(static_cast<size_t>(numberOfRows()));
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
    return rows;
  }
  virtual void noteHeightOfRowsChanged(const std::vector<int>& rows) = 0;
  // Ends text editing in the window (a group name being renamed commits).
  virtual void endEditing() = 0;
};

// The values a row view is built from.
struct OutlineSectionRowModel {
  QString title;
  bool isSelectedLeader = false;
};

struct OutlineNodeRowModel {
  // The node of the outline item; valid while the item lives (until the
  // next full reload, which hands the row a new model).
  const TreeNode* node = nullptr;
  LeaderKey leaderKey;
  std::optional<FlatKeysAndActionRow> selectedRow;
  bool isSelected = false;
  bool isExpanded = true;
  const QHash<QUuid, std::vector<ShortcutConflict>>* conflictsByRowID = nullptr;
  const QHash<QUuid, std::vector<HoldLeaderTapBehaviorConflict>>* holdLeaderTapBehaviorConflictsByRowID = nullptr;
  const QHash<QUuid, std::vector<ShortcutPrefixActionEffect>>* prefixActionEffectsByRowID = nullptr;
  QSet<QUuid> selectedRowIDs;
  bool canEditKeyBindings = false;
};

class KeyBindingOutlineCoordinator {
 public:
  enum class CursorKind { action, node };
  struct CursorKey {
    CursorKind kind = CursorKind::action;
    QUuid actionID;
    QString nodeID;
    bool operator==(const CursorKey&) const = default;
  };
  // What the last configure() did to the outline (for tests and benchmarks).
  enum class Road { fullReload, refresh, singleNodeReload };

  KeyBindingOutlineCoordinator() = default;
  KeyBindingOutlineCoordinator(const KeyBindingOutlineCoordinator&) = delete;
  KeyBindingOutlineCoordinator& operator=(const KeyBindingOutlineCoordinator&) = delete;

  // The outline goes away before the coordinator in some hosts.
  void setSurface(KeyBindingOutlineSurface* surface) { m_surface = surface; }

  void configure(const KeyBindingOutlineInputs& inputs);
  // Takes the presentation over rather than copying it.
  void configure(KeyBindingOutlineInputs&& inputs);
  std::optional<Road> lastRoad() const { return m_lastRoad; }

  // ---- Data source and delegate
  const std::vector<std::unique_ptr<OutlineItem>>& rootItems() const { return m_rootItems; }
  // Roots for no item; none for a collapsed node; else the item's children.
  std::vector<OutlineItem*> children(const OutlineItem* item) const;
  static bool isExpandable(const OutlineItem* item) { return item && !item->children().empty(); }
  static bool isGroupItem(const OutlineItem* item) { return item && item->sectionContent(); }
  bool shouldExpand(const OutlineItem* item);
  bool shouldCollapse(const OutlineItem* item);

  // ---- Row views
  OutlineSectionRowModel sectionRowModel(const OutlineItem& item) const;
  OutlineNodeRowModel nodeRowModel(const OutlineItem& item) const;
  const KeyBindingOutlineInputs& callbacks() const { return m_inputs; }

  // ---- Input from the rows and the outline
  // A click on a binding; Shift ranges, Command (Control) toggles.
  void selectRow(const FlatKeysAndActionRow& row, Qt::KeyboardModifiers modifiers);
  // A node row's own disclosure control.
  void toggleDisclosure(const TreeNode& node);
  // A click on the disclosure box of a row.
  bool toggleDisclosure(int row);
  // The disclosure hit test of a mouse-down at `point` (outline coordinates).
  bool handleDisclosureClick(QPointF point);

  static QRectF disclosureHitBox(const QRectF& cellFrame, const QRectF& rowRect, int level, bool flipped,
                                 double indentationPerLevel);
  static std::vector<int> disclosureCandidateRows(int rowAtPoint, int rowCount);
  static std::optional<QString> singleToggledNodeID(const std::optional<QSet<QString>>& from,
                                                    const QSet<QString>& to);

  // The keyboard's place in the outline: the selected node, else the one
  // selected binding; none with no selection or several bindings selected.
  std::optional<CursorKey> cursor() const;

  // ---- State (read by tests)
  const std::optional<FlatKeysAndActionRow>& selectedActionRow() const { return m_selectedActionRow; }
  std::optional<QUuid> selectionAnchorID() const { return m_selectionAnchorID; }
  bool suppressesCollapseCallbacks() const { return m_suppressCollapseCallbacks; }
  OutlineItem* nodeItem(const QString& nodeID) const;
  OutlineItem* actionItem(const QUuid& rowID) const;

 private:
  std::vector<std::unique_ptr<OutlineItem>> makeRootItems(const KeyBindingTreePresentation& presentation) const;
  // Drops the lookups by id, made again when first asked for.
  void rebuildActionLookup();
  void syncRootItemContent(const KeyBindingTreePresentation& presentation);
  void reloadKeepingScrollPosition(bool scrollTargetPending);
  void synchronizeExpansion();
  void synchronizeExpansion(OutlineItem* item);
  void refreshVisibleRows();
  void preservingRowAnchor(OutlineItem* item, const std::function<void()>& updates);
  void scrollCursorIntoViewIfChanged();
  void scrollToTargetIfNeeded(const std::optional<QUuid>& target);
  void scrollItemToVisible(OutlineItem* item);

  KeyBindingOutlineSurface* m_surface = nullptr;
  std::vector<std::unique_ptr<OutlineItem>> m_rootItems;
  KeyBindingOutlineInputs m_inputs;
  std::optional<FlatKeysAndActionRow> m_selectedActionRow;
  // Made when first asked for: 100,000 bindings take a while to look up by id.
  mutable std::optional<QHash<QUuid, OutlineItem*>> m_actionItemByID;
  mutable std::optional<QHash<QString, OutlineItem*>> m_nodeItemByID;
  // What the items refer to, and the presentations before it that row
  // views may still hold nodes of (until every row view got its values again).
  std::shared_ptr<const KeyBindingTreePresentation> m_configuredPresentation;
  std::vector<std::shared_ptr<const KeyBindingTreePresentation>> m_heldPresentations;
  std::optional<QSet<QString>> m_configuredCollapsedNodeIDs;
  bool m_suppressCollapseCallbacks = false;
  std::optional<CursorKey> m_lastScrolledCursor;
  std::optional<QUuid> m_selectionAnchorID;
  std::optional<Road> m_lastRoad;
};

}  // namespace editor
