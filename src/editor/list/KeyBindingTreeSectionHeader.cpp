/*
 * Draws the header line of one outline section: background, an accent bar when its leader key is
 * the selected one, the title, and a separator along the bottom.
 */
#include "editor/list/KeyBindingTreeSectionHeader.h"

#include <QPainter>

#include "editor/list/KeyBindingTreeRowMetrics.h"
#include "editor/list/ListViewKit.h"
#include "ui/SystemColors.h"

namespace editor {

using namespace tree_rows;

KeyBindingTreeSectionHeader::KeyBindingTreeSectionHeader(QWidget* parent) : QWidget(parent) {}

void KeyBindingTreeSectionHeader::setModel(const OutlineSectionRowModel& model) {
  m_model = model;
  setObjectName(QStringLiteral("key-binding-tree-section-") + model.title);
  setAccessibleName(model.title);
  update();
}

void KeyBindingTreeSectionHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), ui::SystemColors::textBackground(palette()));
  // Centres the 10-pixel bar in the height above the separator: a height of 25 gives 24 / 2 - 5 =
  // 7, so the bar runs from 7 to 17.
  const int barTop = (height() - 1) / 2 - 5;
  if (m_model.isSelectedLeader) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::SystemColors::accent(palette()));
    painter.drawRoundedRect(QRectF(2, barTop, 2, 10), 1, 1);
  }
  painter.setFont(styledFont(font(), TextStyle::caption, QFont::DemiBold));
  painter.setPen(toneColor(palette(), m_model.isSelectedLeader ? TextTone::primary : TextTone::secondary));
  // The text keeps its place whether or not the bar is drawn: 2 inset, 2 bar and 5 gap put it at
  // 9.
  painter.drawText(QRect(2 + 2 + 5, 0, width() - 9 - 8, height() - 1), Qt::AlignLeft | Qt::AlignVCenter, m_model.title);
  paintSeparator(painter, this, 0, height() - 1);
}

}  // namespace editor
