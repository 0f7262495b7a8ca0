#pragma once
// The outline rows' sizes: the heights the outline lays rows out with, and
// the layout constants and painting the row widgets share.
#include <QFont>

#include "editor/list/KeyBindingOutlineCoordinator.h"

class QPainter;
class QWidget;

namespace editor {

// Heights the outline lays rows out with before (or without) making them.
struct KeyBindingTreeRowMetrics {
  explicit KeyBindingTreeRowMetrics(const QFont& font);
  static int sectionHeight(const QFont& font);
  int actionRowHeight(const KeyBindingTreePresentation::ActionItem& item) const;
  int nodeRowHeight(const TreeNode& node) const;

  int title, caption, scope, groupName, section;
};

namespace tree_rows {

constexpr int kIndicatorWidth = 12;
constexpr int kChipWidth = 24;
constexpr int kLineHeight = 22;
constexpr int kContentLeft = kIndicatorWidth + 6 + kChipWidth + 6;

int titleLineHeight(const QFont& font);
int captionLineHeight(const QFont& font);
int scopeLineHeight(const QFont& font);
int groupNameHeight(const QFont& font);
// A hairline across a row, from `left` to `right` short of its end.
void paintSeparator(QPainter& painter, const QWidget* widget, int left, int y, int right = 0);

}  // namespace tree_rows

}  // namespace editor
