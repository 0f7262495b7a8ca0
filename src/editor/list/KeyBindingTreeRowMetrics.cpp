/*
 * Computes row heights for the outline from a font alone, so rows can be placed before their
 * widgets exist. The constructor measures the line heights once. For an action, actionRowHeight
 * adds up the lines it needs, and nodeRowHeight adds those sums for a node or falls back to the
 * group name height when it has no actions.
 */
#include "editor/list/KeyBindingTreeRowMetrics.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "editor/list/BindingRowTexts.h"
#include "editor/list/ListViewKit.h"
#include "ui/SystemColors.h"

namespace editor {

namespace tree_rows {

namespace {

int spacingOf(const QFont& font, TextStyle style) { return QFontMetrics(styledFont(font, style)).lineSpacing(); }

}  // namespace

int titleLineHeight(const QFont& font) { return std::max(spacingOf(font, TextStyle::body), 18); }
int captionLineHeight(const QFont& font) { return spacingOf(font, TextStyle::caption); }
int scopeLineHeight(const QFont& font) { return std::max(captionLineHeight(font), 18); }
int groupNameHeight(const QFont& font) { return std::max(kLineHeight, spacingOf(font, TextStyle::callout) + 4); }

void paintSeparator(QPainter& painter, const QWidget* widget, int left, int y, int right) {
  painter.fillRect(QRect(left, y, widget->width() - left - right, 1),
                   ui::SystemColors::withAlpha(ui::SystemColors::separator(widget->palette()), 0.45));
}

}  // namespace tree_rows

using namespace tree_rows;

int KeyBindingTreeRowMetrics::sectionHeight(const QFont& font) {
  return QFontMetrics(styledFont(font, TextStyle::caption, QFont::DemiBold)).height() + 8 + 1;
}

KeyBindingTreeRowMetrics::KeyBindingTreeRowMetrics(const QFont& font)
    : title(titleLineHeight(font)),
      caption(captionLineHeight(font)),
      scope(scopeLineHeight(font)),
      groupName(groupNameHeight(font)),
      section(sectionHeight(font)) {}

int KeyBindingTreeRowMetrics::actionRowHeight(const KeyBindingTreePresentation::ActionItem& item) const {
  int height = title;
  const Action& action = item.row.action;
  // The kind line shows only when the title is not the kind text itself.
  const bool described = action.actionDescription && !action.actionDescription->isEmpty();
  // Each optional line costs its caption height plus the 1 pixel gap above it. With title 18,
  // caption 14 and scope 18, a row with neither optional line is 18 + 19 + 4 = 41 high, and one
  // with both is 71.
  if (described || BindingRowTexts::outlineVisibleTargetText(action)) height += 1 + caption;
  if (!item.row.enabled || (item.continuationText && !item.continuationText->isEmpty())) height += 1 + caption;
  height += 1 + scope;
  return std::max(kLineHeight, height + 4);
}

int KeyBindingTreeRowMetrics::nodeRowHeight(const TreeNode& node) const {
  int content = 0;
  if (node.actions.empty()) {
    content = groupName + 1;
  } else {
    for (const auto& item : node.actions) content += actionRowHeight(item);
    // Gaps of 2 go between rows only, so two rows of 41 make 84, and the closing 2 makes 86.
    content += 2 * static_cast<int>(node.actions.size() - 1);
  }
  return std::max(kLineHeight, content) + 2;
}

}  // namespace editor
