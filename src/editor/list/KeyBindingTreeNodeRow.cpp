/*
 * Shows one trigger key with a disclosure triangle and, beside it, either an editable group name
 * or the rows of the actions bound to it. setModel is the entry point: it stores the model,
 * updates the chip and button, matches action rows to bindings by id, then positions the content
 * by hand. The chip and button call the shared handlers with the node of the current model. The
 * triangle and the focus frame are painted here, not by child widgets.
 */
#include "editor/list/KeyBindingTreeNodeRow.h"

#include <QMouseEvent>
#include <QPainter>

#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/list/BindingRowTexts.h"
#include "editor/list/KeyBindingTreeAccessible.h"
#include "editor/list/KeyBindingTreeRowMetrics.h"
#include "editor/list/ListViewKit.h"
#include "model/KeyCodes.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

using namespace tree_rows;

namespace {

// Treats a missing map and a missing id alike, as no findings. The empty vector is static so that
// the returned reference stays valid after the call.
template <class T>
const std::vector<T>& findingsOf(const QHash<QUuid, std::vector<T>>* map, const QUuid& id) {
  static const std::vector<T> none;
  if (!map) return none;
  auto it = map->constFind(id);
  return it == map->cend() ? none : *it;
}

// The trigger key's chip: selects the node on a click.
class TriggerChip : public QWidget {
 public:
  TriggerChip(QWidget* parent, std::function<void()> clicked) : QWidget(parent), m_clicked(std::move(clicked)) {
    setFixedSize(kChipWidth, kLineHeight);
    setCursor(Qt::PointingHandCursor);
  }
  void setValues(const QString& name, bool highlighted) {
    m_name = name;
    m_highlighted = highlighted;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = ui::SystemColors::accent(palette());
    if (m_highlighted) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(ui::SystemColors::withAlpha(accent, 0.12));
      painter.drawRoundedRect(rect(), 3, 3);
    }
    QFont font = monospacedFont(this->font(), TextStyle::callout, QFont::DemiBold);
    QFontMetrics metrics(font);
    // Leaves one pixel on either side. A name that is too wide is drawn at 80 percent, so 12
    // points become 9.6; the smaller text is not measured again.
    if (metrics.horizontalAdvance(m_name) > width() - 2) {
      font.setPointSizeF(font.pointSizeF() * 0.8);
    }
    painter.setFont(font);
    painter.setPen(m_highlighted ? accent : toneColor(palette(), TextTone::secondary));
    painter.drawText(rect(), Qt::AlignCenter, m_name);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && m_clicked) m_clicked();
  }

 private:
  std::function<void()> m_clicked;
  QString m_name;
  bool m_highlighted = false;
};

}  // namespace

KeyBindingTreeNodeRow::KeyBindingTreeNodeRow(std::shared_ptr<const KeyBindingTreeRowActions> actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
  // The handler reads m_model at the time of the click, so setModel can change the node without
  // connecting anything again.
  m_chip = new TriggerChip(this, [this] {
    if (m_actions->selectNode && m_model.node) m_actions->selectNode(*m_model.node);
  });
  m_chip->move(kIndicatorWidth + 6, 1);
  m_disclosure = new QToolButton(this);
  m_disclosure->setAutoRaise(true);
  // Clicking the triangle must not take the keyboard focus from the outline, whose keys move
  // between rows.
  m_disclosure->setFocusPolicy(Qt::NoFocus);
  // The button is an invisible click area with a tooltip; paintEvent draws the triangle that shows
  // through it.
  m_disclosure->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  m_disclosure->setGeometry(0, 1, 24, kLineHeight);
  connect(m_disclosure, &QToolButton::clicked, this, [this] {
    if (m_actions->toggleDisclosure && m_model.node) m_actions->toggleDisclosure(*m_model.node);
  });
}

// Needs a model with a node, which is dereferenced without a check. The model keeps the node by
// pointer for later clicks and painting, so the node must live until it is replaced by another
// setModel call.
void KeyBindingTreeNodeRow::setModel(const OutlineNodeRowModel& model) {
  // Has to precede the assignment, which overwrites the old selection.
  const bool selectionChanged = m_model.isSelected != model.isSelected;
  m_model = model;
  const auto& node = *model.node;
  const QString id = node.id();
  const QString keyName = displayString(node.keyCode);
  // Read as the row shows it: the shortcut so far, then the group's name.
  FlatKeysAndActionRow path;
  path.leaderKey = model.leaderKey;
  path.keys = node.path;
  setAccessibleName(node.groupName && !node.groupName->isEmpty()
                        ? QStringLiteral("%1, %2").arg(triggerSpokenText(path), *node.groupName)
                        : triggerSpokenText(path));
  m_inSelectedPath = BindingRowTexts::isInSelectedPath(model.selectedRow, model.leaderKey, node.path);
  // The chip is highlighted for the selected node and also for nodes on the way to the selected
  // row, so the whole key sequence stands out.
  static_cast<TriggerChip*>(m_chip)->setValues(keyName, model.isSelected || m_inSelectedPath);
  m_chip->setObjectName(QStringLiteral("key-binding-tree-trigger-") + id);
  m_chip->setAccessibleName(localized("Trigger %1").arg(keyName));
  const bool hasChildren = !node.children.empty();
  // A leaf has nothing to open, so its button is hidden and can't be clicked.
  m_disclosure->setVisible(hasChildren);
  m_disclosure->setObjectName(QStringLiteral("key-binding-tree-disclosure-") + id);
  m_disclosure->setToolTip(model.isExpanded ? localized("Collapse branch") : localized("Expand branch"));
  m_disclosure->setAccessibleName(model.isExpanded ? localized("Collapse %1 branch").arg(keyName)
                                                   : localized("Expand %1 branch").arg(keyName));

  // A node without actions shows the name field in place of action rows; the two kinds of content
  // are not shown together.
  if (node.actions.empty()) {
    for (auto& [rowID, row] : m_actionRows) delete row;
    m_actionRows.clear();
    if (!m_groupName) {
      m_groupName = new KeyBindingTreeGroupNameField(m_actions, this);
      m_groupName->show();
    }
    m_groupName->setValues(node, model.leaderKey, model.canEditKeyBindings);
  } else {
    delete m_groupName;
    // Rows are kept by binding id and updated in place.
    std::vector<std::pair<QUuid, KeyBindingTreeActionRow*>> rows;
    // Matches the new items with the existing rows. If A and B were shown and B and C are wanted,
    // B's widget is taken over and updated, C gets a new one, and A is left in the old list to be
    // deleted.
    for (const auto& item : node.actions) {
      KeyBindingTreeActionRow* row = nullptr;
      for (auto& entry : m_actionRows) {
        if (entry.first == item.row.id && entry.second) {
          row = entry.second;
          // Clearing the entry marks the row as taken, which keeps the cleanup below from deleting
          // it.
          entry.second = nullptr;
        }
      }
      if (!row) {
        row = new KeyBindingTreeActionRow(m_actions, this);
        row->show();
      }
      row->setValues(item, findingsOf(model.conflictsByRowID, item.row.id),
                     findingsOf(model.holdLeaderTapBehaviorConflictsByRowID, item.row.id),
                     findingsOf(model.prefixActionEffectsByRowID, item.row.id),
                     model.selectedRowIDs.contains(item.row.id), model.canEditKeyBindings);
      rows.emplace_back(item.row.id, row);
    }
    // Taken entries are null here and deleting null does nothing, so this removes just the rows
    // whose bindings are gone.
    for (auto& entry : m_actionRows) delete entry.second;
    m_actionRows = std::move(rows);
  }
  // No QLayout manages the children, and new content need not change this widget's size, so
  // resizeEvent can't be relied on to place them.
  layoutContent();
  // The accessible interface reads the selection from model(), so m_model must already hold the
  // new value.
  if (selectionChanged) announceSelectedStateChange(this);
  update();
}

void KeyBindingTreeNodeRow::setShowsFocus(bool shows) {
  if (shows == m_showsFocus) return;
  m_showsFocus = shows;
  update();
}

KeyBindingTreeActionRow* KeyBindingTreeNodeRow::actionRow(const QUuid& id) const {
  for (const auto& [rowID, row] : m_actionRows) {
    if (rowID == id) return row;
  }
  return nullptr;
}

// The rows come in the order of the node's actions, since setModel rebuilds the list in that
// order.
std::vector<KeyBindingTreeActionRow*> KeyBindingTreeNodeRow::actionRows() const {
  std::vector<KeyBindingTreeActionRow*> rows;
  for (const auto& entry : m_actionRows) rows.push_back(entry.second);
  return rows;
}

// Stacks the content from y = 1 with a gap of 2 between rows: heights of 40 and 56 put the rows at
// 1 and 43. The width is held at zero or more while the widget is narrower than its margins.
void KeyBindingTreeNodeRow::layoutContent() {
  const int width = std::max(0, this->width() - kContentLeft - 8);
  int y = 1;
  if (m_groupName) {
    m_groupName->setGeometry(kContentLeft, y, width, groupNameHeight(font()));
  }
  for (const auto& [rowID, row] : m_actionRows) {
    // The height is computed from the item the row holds, so setValues must have run on the row
    // before it is laid out.
    const int height = KeyBindingTreeRowMetrics(font()).actionRowHeight(row->item());
    row->setGeometry(kContentLeft, y, width, height);
    y += height + 2;
  }
}

void KeyBindingTreeNodeRow::resizeEvent(QResizeEvent*) { layoutContent(); }

void KeyBindingTreeNodeRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_model.node && !m_model.node->children.empty()) {
    const QString name = m_model.isExpanded ? QStringLiteral("arrowtriangle.down.fill")
                                            : QStringLiteral("arrowtriangle.right.fill");
    const QRect frame(0, 1, kIndicatorWidth, kLineHeight);
    // QRect::center() rounds down for even sizes, and the added 1 makes up for it. In a frame 14
    // wide the center is 6, so the glyph starts at 3 and covers 3 to 10, leaving 3 pixels on both
    // sides.
    const QRect glyph(frame.center().x() - 4 + 1, frame.center().y() - 4 + 1, 8, 8);
    painter.drawPixmap(glyph, ui::symbolPixmap(name, toneColor(palette(), TextTone::secondary), QSize(8, 8),
                                               devicePixelRatioF()));
  }
  // Action rows draw their own separators, so one is needed here just for the name field.
  if (m_groupName) paintSeparator(painter, this, kContentLeft, 1 + groupNameHeight(font()), 8);
  if (m_showsFocus) {
    // The frame surrounds the name field's line or, with action rows, the chip's line alone,
    // leaving one pixel above and below.
    const int height = m_groupName ? 2 + groupNameHeight(font()) : kLineHeight + 2;
    // The frame starts 4 pixels left of the chip and ends 8 pixels before the right edge, where
    // the content ends too.
    paintKeyboardFocusFrame(painter, QRectF(kIndicatorWidth + 2, 0, width() - kIndicatorWidth - 10, height),
                            ui::SystemColors::accent(palette()));
  }
}

}  // namespace editor
