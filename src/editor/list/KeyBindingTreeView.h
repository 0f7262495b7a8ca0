#pragma once
// The key-bindings outline on screen: one section per leader key with its
// header pinned while scrolling, nodes indented per level, and the bindings
// drawn inside their node's row. Rows are laid out from computed heights and
// their widgets made only for what is visible; a row's widget is kept by the
// row's id and updated in place, so refreshes never rebuild it. The
// decisions are the coordinator's; this class is its outline.
#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <memory>
#include <unordered_set>
#include <vector>

#include "editor/list/KeyBindingOutlineCoordinator.h"
#include "editor/list/KeyBindingTreeNodeRow.h"
#include "editor/list/KeyBindingTreeRowMetrics.h"
#include "editor/list/KeyBindingTreeSectionHeader.h"

namespace editor {

class KeyBindingTreeView : public QAbstractScrollArea, public KeyBindingOutlineSurface {
 public:
  explicit KeyBindingTreeView(QWidget* parent = nullptr);
  ~KeyBindingTreeView() override;

  void setInputs(const KeyBindingOutlineInputs& inputs);
  void setInputs(KeyBindingOutlineInputs&& inputs);
  KeyBindingOutlineCoordinator& coordinator() { return m_coordinator; }

  // The widget of a shown row, by the row's key (node id or section key).
  QWidget* rowWidget(const QString& rowKey) const;
  KeyBindingTreeNodeRow* nodeRow(const QString& nodeID) const;
  // The pinned header of the section scrolled past the top.
  KeyBindingTreeSectionHeader* pinnedHeader() const { return m_pinned; }
  int rowWidgetCount() const { return static_cast<int>(m_widgets.size()); }
  // Lays out and makes the visible rows now (the view does it when painted).
  void layoutNow() override;
  // The row the keyboard is on (the selected group's node row, or the one
  // selected binding's action row), when it is shown.
  QWidget* cursorRow() const;

  // ---- KeyBindingOutlineSurface
  void reloadData() override;
  void reloadItem(OutlineItem* item) override;
  void expandItem(OutlineItem* item) override;
  void collapseItem(OutlineItem* item) override;
  bool isItemExpanded(const OutlineItem* item) const override;
  int rowForItem(const OutlineItem* item) const override;
  OutlineItem* itemAtRow(int row) const override;
  int numberOfRows() const override;
  int rowAtPoint(QPointF point) const override;
  QRectF rectOfRow(int row) const override;
  QRectF cellFrameOfRow(int row) const override;
  int levelForRow(int row) const override;
  void scrollRowToVisible(int row) override;
  bool hasScrollView() const override { return true; }
  QPointF clipOrigin() const override;
  void scrollClipTo(QPointF origin) override;
  void reflectScrolledClipView() override;
  double documentHeight() const override;
  double clipHeight() const override;
  bool refreshRowIfLoaded(int row) override;
  std::vector<int> loadedRowCandidates() const override;
  void noteHeightOfRowsChanged(const std::vector<int>& rows) override;
  void endEditing() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct Row {
    OutlineItem* item = nullptr;
    int level = 0;
    int y = 0;
    int height = 0;
  };
  void ensureFlat() const;
  void flatten() const;
  int heightOf(const OutlineItem* item) const;
  void placeRows();
  QWidget* makeWidget(OutlineItem* item);
  void updateWidget(QWidget* widget, const OutlineItem& item);
  void updatePinnedHeader();
  int rowLeft(int row) const;

  KeyBindingOutlineCoordinator m_coordinator;
  std::shared_ptr<KeyBindingTreeRowActions> m_actions;
  std::unordered_set<const OutlineItem*> m_expanded;
  mutable std::vector<Row> m_rows;
  mutable QHash<const OutlineItem*, int> m_rowByItem;
  mutable bool m_dirty = true;
  mutable quint64 m_generation = 0;
  mutable int m_totalHeight = 0;
  mutable std::optional<KeyBindingTreeRowMetrics> m_metrics;
  mutable QFont m_metricsFont;
  QHash<QString, QWidget*> m_widgets;
  // Frames the cursor's row while the outline has the focus and tells a
  // screen reader when the keyboard moved to another row (`again`: also
  // when it did not, as the focus comes back).
  void followCursor(bool again);

  KeyBindingTreeSectionHeader* m_pinned;
  bool m_placing = false;
  std::optional<KeyBindingOutlineCoordinator::CursorKey> m_announcedCursor;
  QPointer<QWidget> m_framedRow;
};

}  // namespace editor
