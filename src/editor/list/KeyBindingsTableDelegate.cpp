/*
 * Lays out and paints the cells of the key bindings table. zones() works out where the parts of a
 * Shortcut, Target or Enabled cell sit, and paint() draws into those same rectangles, so a change
 * of layout belongs in zones(); Action and Scope cells are laid out while painting. Shortcuts are
 * drawn by a single capsule widget that is never shown: it is loaded with a row's keys, measured,
 * then rendered into a pixmap. Rows are looked up in m_model by the index's row number, so indexes
 * must belong to that model.
 */
#include "editor/list/KeyBindingsTableDelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/action/ActionDescriptionText.h"
#include "editor/list/BindingRowTexts.h"
#include "editor/list/KeyBindingsTableCells.h"
#include "editor/list/ListViewKit.h"
#include "model/ActionTexts.h"
#include "ui/KeyBindingShortcutCapsule.h"
#include "ui/KeyBindingShortcutCapsuleText.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

using namespace table_cells;

namespace {

constexpr int kCellInset = 4;

// The description's HTML as a rich-text document on one line, or none when
// the description is plain (or there is none).
std::unique_ptr<QTextDocument> richLabelDocument(const Action& action, const QFont& font) {
  if (!action.actionDescription || action.actionDescription->isEmpty()) return nullptr;
  const auto display = ActionDescriptionText::display(*action.actionDescription);
  if (display.form != ActionDescriptionText::Form::html) return nullptr;
  auto document = std::make_unique<QTextDocument>();
  document->setDefaultFont(font);
  // The default margin would shift the text and be counted in idealWidth(), which zones() uses as
  // the label's width.
  document->setDocumentMargin(0);
  QTextOption option = document->defaultTextOption();
  // Without wrapping, a long paragraph stays one line and is cut by the painter instead of flowing
  // onto a second line.
  option.setWrapMode(QTextOption::NoWrap);
  document->setDefaultTextOption(option);
  document->setHtml(display.text);
  return document;
}

// Paints a rich-text label in one line of `rect`: the first line of text,
// vertically centred, clipped at the end with an ellipsis when more follows.
void paintRichLabel(QPainter* painter, const QRect& rect, QTextDocument& document, const QColor& color) {
  if (rect.width() <= 0) return;
  // The first block that holds text (HTML may open with empty blocks).
  QTextBlock first = document.firstBlock();
  while (first.isValid() && first.text().trimmed().isEmpty() && first.next().isValid()) first = first.next();
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  const QRectF blockRect = layout->blockBoundingRect(first);
  qreal lineTop = blockRect.top();
  qreal lineLeft = blockRect.left();
  // Height and width start from the font and the whole document, for a block that has no laid-out
  // line; the line's own values replace them below.
  qreal lineHeight = QFontMetricsF(document.defaultFont()).height();
  qreal lineWidth = document.idealWidth();
  if (first.layout() && first.layout()->lineCount() > 0) {
    const QTextLine line = first.layout()->lineAt(0);
    lineTop += line.y();
    lineLeft += line.x();
    lineHeight = line.height();
    // Measured from the document's left edge, not from the start of the text, because painting
    // also begins at that edge. A line indented by 10 with 50 of text needs 60.
    lineWidth = lineLeft + line.naturalTextWidth();
  }
  // With wrapping off, a second line in the same block comes from a line break inside it. Later
  // blocks count only when they hold more than white space.
  bool more = first.layout() && first.layout()->lineCount() > 1;
  for (QTextBlock block = first.next(); block.isValid() && !more; block = block.next()) {
    more = !block.text().trimmed().isEmpty();
  }
  const QFontMetrics metrics(document.defaultFont());
  const QString ellipsis(QChar(0x2026));
  const bool truncated = more || lineWidth > rect.width();
  const int ellipsisWidth = truncated ? metrics.horizontalAdvance(ellipsis) : 0;
  // Room for the ellipsis is taken off first. In a 100 wide rectangle with a 12 wide ellipsis, a
  // 150 wide line is cut at 88; a 60 wide line with more text after it keeps its 60, and the
  // ellipsis follows directly.
  const int textWidth = std::max(0, std::min(static_cast<int>(std::ceil(lineWidth)), rect.width() - ellipsisWidth));
  const qreal top = rect.top() + (rect.height() - lineHeight) / 2.0;

  painter->save();
  // Only the first line shows: the rest is cut above and below it.
  painter->setClipRect(QRectF(rect.left(), top, textWidth, lineHeight));
  // Moves the document so that the chosen line, which may lie below empty blocks, lands on the
  // centred top.
  painter->translate(rect.left(), top - lineTop);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette.setColor(QPalette::Text, color);
  // This clip is in document coordinates, hence lineTop where the painter's clip above used top.
  context.clip = QRectF(0, lineTop, textWidth, lineHeight);
  layout->draw(painter, context);
  painter->restore();
  if (truncated) {
    painter->save();
    painter->setPen(color);
    painter->setFont(document.defaultFont());
    painter->drawText(QRect(rect.left() + textWidth, rect.top(), ellipsisWidth + 2, rect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, ellipsis);
    painter->restore();
  }
}

// The metrics of a plain label as the cell paints it: the widget's font on
// the widget's device. The label's room is measured and its text elided
// with these same metrics, so a label is cut only where the room is short.
QFontMetricsF labelMetrics(const QFont& font, const QWidget* widget) {
  return widget ? QFontMetricsF(font, widget) : QFontMetricsF(font);
}

// The side of the square badges: the caption font's height, so they grow with the widget's font.
int badgeSize(const QWidget* widget) {
  return QFontMetrics(styledFont(widget ? widget->font() : QApplication::font(), TextStyle::caption)).height();
}

}  // namespace

// The capsule is created without a parent, so this object owns it and the destructor must delete
// it.
KeyBindingsTableDelegate::KeyBindingsTableDelegate(KeyBindingsTableModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_capsule(new ui::KeyBindingShortcutCapsule(LeaderKey(), {})) {
  m_capsule->setAttribute(Qt::WA_DontShowOnScreen);
}

KeyBindingsTableDelegate::~KeyBindingsTableDelegate() { delete m_capsule; }

// Keeps the base class's width but fixes the height, so that tall or multi-line content can't
// change a row's height.
QSize KeyBindingsTableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
}

void KeyBindingsTableDelegate::showShortcut(const FlatKeysAndActionRow& row) const {
  // Both zones() and paint() call this, so the second call for a row ends here. The cache is empty
  // at first, which makes the first row load in any case. It holds only while nothing else sets
  // the capsule's shortcut.
  if (m_capsuleShortcut && m_capsuleShortcut->first == row.leaderKey && m_capsuleShortcut->second == row.keys) return;
  m_capsule->setShortcut(row.leaderKey, row.keys);
  m_capsuleShortcut.emplace(row.leaderKey, row.keys);
}

// Parts the row doesn't have keep a null rectangle, which paint() tests for the badges and the
// application icon. x moves right past each part that is present: with a cell starting at 100 and
// 13 wide badges, they sit at 104 and 121 and the capsule at 138.
KeyBindingCellZones KeyBindingsTableDelegate::zones(const QRect& cell, const QModelIndex& index,
                                                    const QWidget* widget) const {
  KeyBindingCellZones zones;
  const auto& inputs = m_model->inputs();
  const auto& row = m_model->row(index.row());
  const int badge = badgeSize(widget);
  const int midY = cell.center().y();
  int x = cell.left() + kCellInset;
  switch (index.column()) {
    case kKeys: {
      if (!findings(inputs.prefixActionEffectsByRowID, row.id).empty()) {
        zones.prefixBadge = QRect(x, midY - badge / 2, badge, badge);
        x += badge + 4;
      }
      if (!findings(inputs.conflictsByRowID, row.id).empty() ||
          !findings(inputs.holdLeaderTapBehaviorConflictsByRowID, row.id).empty()) {
        zones.conflictButton = QRect(x, midY - badge / 2, badge, badge);
        x += badge + 4;
      }
      showShortcut(row);
      const QSize size = m_capsule->sizeHint();
      // The capsule gets its full size even when the column is narrower; paint() clips it.
      zones.capsule = QRect(QPoint(x, midY - size.height() / 2), size);
      break;
    }
    case kTarget: {
      if (hintTargetApplicationPath(row.action.kind)) {
        zones.targetIcon = QRect(x, midY - 8, 16, 16);
        x += 16 + 6;
      }
      int right = cell.right() - kCellInset;
      if (BindingRowTexts::accessorySymbol(row.action)) {
        const QFont font = widget ? widget->font() : QApplication::font();
        const auto rich = richLabelDocument(row.action, font);
        // Rounded up so that the label's rectangle is never a fraction too narrow for its text,
        // which would elide a label that fits.
        const int labelWidth = static_cast<int>(std::ceil(
            rich ? rich->idealWidth() : labelMetrics(font, widget).horizontalAdvance(labelText(row.action))));
        // The accessory follows the label but stops at the right edge. With x at 104 and right at
        // 295, a 50 wide label puts it at 160 and keeps its 50; a 300 wide one puts it at 279 and
        // is left 169.
        const int accessoryLeft = std::min(x + labelWidth + 6, right - 16);
        zones.targetAccessory = QRect(accessoryLeft, midY - 8, 16, 16);
        right = accessoryLeft - 6;
      }
      zones.targetLabel = QRect(x, cell.top(), std::max(0, right - x), cell.height());
      break;
    }
    case kStatus: {
      const int size = 16;
      zones.toggle = QRect(cell.center().x() - size / 2, midY - size / 2, size, size);
      break;
    }
    default:
      break;
  }
  return zones;
}

// The base class would flip a checkable cell itself on a click or Space, on top of the table's own
// handling.
bool KeyBindingsTableDelegate::editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&,
                                           const QModelIndex&) {
  // The table handles clicks and keys on its cells itself (clickAt, Space).
  return false;
}

// Draws the content only: the base class's paint isn't called, so no cell background or focus mark
// comes from here.
void KeyBindingsTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  const QWidget* widget = option.widget;
  const QPalette& palette = option.palette;
  const auto& inputs = m_model->inputs();
  const auto& row = m_model->row(index.row());
  const QRect cell = option.rect;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const KeyBindingCellZones z = zones(cell, index, widget);
  const qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
  QFont font = widget ? widget->font() : QApplication::font();
  painter->setFont(font);
  const QColor primary = toneColor(palette, TextTone::primary);
  switch (index.column()) {
    case kKeys: {
      if (!z.prefixBadge.isNull()) {
        painter->drawPixmap(z.prefixBadge, ui::symbolPixmap(QStringLiteral("info.circle.fill"),
                                                            m_accent, z.prefixBadge.size(), dpr));
      }
      if (!z.conflictButton.isNull()) {
        // Both kinds of conflict share one badge, so its severity is decided over the two lists
        // together.
        const auto& conflicts = findings(inputs.conflictsByRowID, row.id);
        const auto& holds = findings(inputs.holdLeaderTapBehaviorConflictsByRowID, row.id);
        const auto severity = FindingTexts::hasBlockingConflicts(conflicts, holds) ? FindingSeverity::blocking
                                                                                   : FindingSeverity::warning;
        painter->drawPixmap(z.conflictButton, ui::symbolPixmap(FindingTexts::symbolName(severity),
                                                               severityColor(palette, severity),
                                                               z.conflictButton.size(), dpr));
      }
      m_capsule->setPalette(palette);
      m_capsule->setFont(font);
      showShortcut(row);
      m_capsule->resize(z.capsule.size());
      // Sized in device pixels to stay sharp: a 40 by 18 capsule at a ratio of 2 gets an 80 by 36
      // pixmap, still drawn at 40 by 18.
      QPixmap capsule(z.capsule.size() * dpr);
      capsule.setDevicePixelRatio(dpr);
      // A new pixmap's content is undefined. Clearing it, and rendering without the widget's
      // window background, lets the row show through around the capsule.
      capsule.fill(Qt::transparent);
      m_capsule->render(&capsule, QPoint(), QRegion(), QWidget::DrawChildren);
      painter->save();
      // Keeps a capsule wider than the column from running into the next cell.
      painter->setClipRect(cell.adjusted(0, 0, -2, 0));
      painter->drawPixmap(z.capsule.topLeft(), capsule);
      painter->restore();
      break;
    }
    case kAction: {
      painter->setPen(primary);
      const QRect text = cell.adjusted(kCellInset, 0, -kCellInset, 0);
      painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                        painter->fontMetrics().elidedText(ActionListPresentation(row.action).kindText,
                                                          Qt::ElideRight, text.width()));
      break;
    }
    case kTarget: {
      if (!z.targetIcon.isNull()) {
        // The inner save and restore limit the opacity to the icon; the label after it is drawn at
        // full strength.
        painter->save();
        painter->setOpacity(0.86);
        iconForPath(*hintTargetApplicationPath(row.action.kind)).paint(painter, z.targetIcon);
        painter->restore();
      }
      painter->setPen(primary);
      // Makes the same choice between rich and plain text as zones(), so the label is painted in
      // the form that was measured.
      if (auto rich = richLabelDocument(row.action, font)) {
        paintRichLabel(painter, z.targetLabel, *rich, primary);
      } else {
        painter->drawText(z.targetLabel, Qt::AlignLeft | Qt::AlignVCenter,
                          labelMetrics(font, widget).elidedText(labelText(row.action), Qt::ElideRight,
                                                                z.targetLabel.width()));
      }
      if (auto accessory = BindingRowTexts::accessorySymbol(row.action)) {
        const QRect icon = z.targetAccessory.adjusted(2, 2, -2, -2);
        painter->drawPixmap(icon, ui::symbolPixmap(accessory->systemImageName, ui::SystemColors::tertiaryLabel(palette),
                                                   icon.size(), dpr));
      }
      break;
    }
    case kScope: {
      const auto& scope = row.applicationScope;
      int x = cell.left() + kCellInset;
      // Each icon has an 18 pixel slot centred on the row, with the 16 pixel icon inset by 1.
      const int top = cell.center().y() - 9;
      for (const QString& path : scopePreviewPaths(scope)) {
        iconForPath(path).paint(painter, QRect(x + 1, top + 1, 16, 16));
        if (scope.kind == ApplicationScope::Kind::allBut) {
          // The sums come to x + 12 and top + 12, so the 8 pixel mark covers the icon's lower
          // right corner and reaches 2 pixels past the slot, within the 4 pixel gap before the
          // next one.
          const QRectF mark(x + 18 - 7 + 2 - 1, top + 18 - 7 + 2 - 1, 8, 8);
          painter->setPen(Qt::NoPen);
          // A disc in the background colour goes under the mark to set it off from the icon.
          painter->setBrush(ui::SystemColors::controlBackground(palette));
          painter->drawEllipse(mark.adjusted(0.5, 0.5, -0.5, -0.5));
          painter->drawPixmap(mark.toRect(), ui::symbolPixmap(QStringLiteral("minus.circle.fill"),
                                                               ui::SystemColors::red(palette), QSize(8, 8), dpr));
        }
        x += 18 + 4;
      }
      // Starts where the next icon would, or at the cell's inset when there are no icons.
      if (auto overflow = scopeOverflowText(scope)) {
        painter->setFont(styledFont(font, TextStyle::caption));
        painter->setPen(toneColor(palette, TextTone::secondary));
        painter->drawText(QRect(x, cell.top(), cell.right() - x, cell.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          *overflow);
      }
      break;
    }
    case kStatus: {
      QStyleOptionButton box;
      box.rect = z.toggle;
      box.state = (row.enabled ? QStyle::State_On : QStyle::State_Off) |
                  (inputs.canEditKeyBindings ? QStyle::State_Enabled : QStyle::State_None);
      box.palette = palette;
      // The colour group has to follow the missing State_Enabled, so that a style reading colours
      // from the palette also draws the box as disabled.
      if (!inputs.canEditKeyBindings) box.palette.setCurrentColorGroup(QPalette::Disabled);
      QStyle* style = widget ? widget->style() : QApplication::style();
      style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
      break;
    }
  }
  // Undoes the pen, brush, font and render hint changes of the cases above before the view paints
  // the next cell.
  painter->restore();
}

}  // namespace editor
