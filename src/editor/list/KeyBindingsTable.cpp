/*
 * Shows key bindings as a table with hand-painted cells, plus two placeholder views with a message
 * and buttons. Rows, findings, sort order and selection enter through the table's setInputs() and
 * are held by the model, from which the delegate paints. Toggling, sorting, selecting and popover
 * choices leave through callbacks; the table does not edit its rows but waits for the next
 * setInputs(). The delegate's zones() computes where the parts of a cell lie, and painting,
 * clicks, keys and tooltips share that result. Column order and widths are the exception: the
 * table manages them itself and saves them to the user defaults.
 */
#include "editor/list/KeyBindingsTable.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/action/ActionDescriptionText.h"
#include "editor/list/BindingRowTexts.h"
#include "editor/list/ListViewKit.h"
#include "model/ActionTexts.h"
#include "platform/UserDefaults.h"
#include "ui/KeyBindingShortcutCapsule.h"
#include "ui/KeyBindingShortcutCapsuleText.h"
#include "ui/Popover.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

namespace {

// Logical column numbers. They must follow the order of KeyBindingsTableColumn::all(), because
// data() uses the same number to index that list and to pick a case here. Dragging a header
// changes the visual order, not these values.
enum ColumnIndex { kKeys = 0, kAction, kTarget, kScope, kStatus };
// Used both for the delegate's size hint and for the fixed section size of the vertical header, so
// the two agree on the height of a row.
constexpr int kRowHeight = 26;
constexpr int kCellInset = 4;

// Looks up a row's findings without copying them. A missing id yields a shared empty vector, so
// callers can test empty() directly. The reference points into the map otherwise, so code that
// outlives the current inputs, such as popover content, has to take a copy.
template <class T>
const std::vector<T>& findings(const QHash<QUuid, std::vector<T>>& map, const QUuid& id) {
  // Static, because the function returns a reference to it; there is one such vector for each
  // finding type T.
  static const std::vector<T> none;
  auto it = map.constFind(id);
  return it == map.cend() ? none : *it;
}

// One-line plain text for a target: the description if there is one, else the text derived from
// the action. HTML is parsed and its whitespace collapsed, so "<p>Open</p><p>Mail</p>" becomes
// "Open Mail". It serves as the accessible text, the painted label when there is no rich document,
// and the width measure for such labels.
QString labelText(const Action& action) {
  if (action.actionDescription && !action.actionDescription->isEmpty()) {
    const auto display = ActionDescriptionText::display(*action.actionDescription);
    if (display.form == ActionDescriptionText::Form::plain) return display.text;
    QTextDocument document;
    document.setHtml(display.text);
    const QString plain = document.toPlainText().simplified();
    // Markup can hold no text at all, such as a lone empty paragraph; plainText() then supplies
    // the label.
    return plain.isEmpty() ? ActionDescriptionText::plainText(*action.actionDescription) : plain;
  }
  return BindingRowTexts::targetDisplayText(action);
}

// The description's HTML as a rich-text document on one line, or none when
// the description is plain (or there is none).
std::unique_ptr<QTextDocument> richLabelDocument(const Action& action, const QFont& font) {
  // A null result tells zones() and paint() to fall back to labelText().
  if (!action.actionDescription || action.actionDescription->isEmpty()) return nullptr;
  const auto display = ActionDescriptionText::display(*action.actionDescription);
  if (display.form != ActionDescriptionText::Form::html) return nullptr;
  auto document = std::make_unique<QTextDocument>();
  document->setDefaultFont(font);
  document->setDocumentMargin(0);
  QTextOption option = document->defaultTextOption();
  // Without wrapping, idealWidth() measures the whole line, and a block splits into several lines
  // only at explicit breaks such as <br>. paintRichLabel() relies on this to detect further lines.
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
  // These values stand in when the block has no laid-out line; otherwise the first line's own
  // metrics replace them below.
  qreal lineTop = blockRect.top();
  qreal lineLeft = blockRect.left();
  qreal lineHeight = QFontMetricsF(document.defaultFont()).height();
  qreal lineWidth = document.idealWidth();
  if (first.layout() && first.layout()->lineCount() > 0) {
    const QTextLine line = first.layout()->lineAt(0);
    lineTop += line.y();
    lineLeft += line.x();
    lineHeight = line.height();
    // The right edge of the text measured from the document's left edge, not just the text's
    // width. The painter is shifted to rect.left() without removing an indent, so the indent uses
    // up space too.
    lineWidth = lineLeft + line.naturalTextWidth();
  }
  // Text is hidden if the first block has a second line or if a later block holds something other
  // than whitespace. Either case calls for an ellipsis even when the first line fits.
  bool more = first.layout() && first.layout()->lineCount() > 1;
  for (QTextBlock block = first.next(); block.isValid() && !more; block = block.next()) {
    more = !block.text().trimmed().isEmpty();
  }
  const QFontMetrics metrics(document.defaultFont());
  const QString ellipsis(QChar(0x2026));
  const bool truncated = more || lineWidth > rect.width();
  const int ellipsisWidth = truncated ? metrics.horizontalAdvance(ellipsis) : 0;
  // Room for the ellipsis is set aside first. With a 100 pixel rect, a 140 pixel line and a 12
  // pixel ellipsis, the text gets min(140, 88) = 88 pixels. A 60 pixel line with more text after
  // it keeps its 60, and the ellipsis follows straight behind it.
  const int textWidth = std::max(0, std::min(static_cast<int>(std::ceil(lineWidth)), rect.width() - ellipsisWidth));
  const qreal top = rect.top() + (rect.height() - lineHeight) / 2.0;

  painter->save();
  // Only the first line shows: the rest is cut above and below it.
  painter->setClipRect(QRectF(rect.left(), top, textWidth, lineHeight));
  // Moves the document so that the top of its first text line lands on `top`, whatever empty
  // blocks or margins come before that line.
  painter->translate(rect.left(), top - lineTop);
  QAbstractTextDocumentLayout::PaintContext context;
  // The palette's text colour applies where the HTML sets no colour of its own.
  context.palette.setColor(QPalette::Text, color);
  // The same strip as the painter's clip above, but in document coordinates, since the painter has
  // been translated by now.
  context.clip = QRectF(0, lineTop, textWidth, lineHeight);
  layout->draw(painter, context);
  painter->restore();
  // The ellipsis is drawn after the restore, because it lies to the right of the clip used for the
  // text and is placed in the untranslated coordinates of `rect`.
  if (truncated) {
    painter->save();
    painter->setPen(color);
    painter->setFont(document.defaultFont());
    painter->drawText(QRect(rect.left() + textWidth, rect.top(), ellipsisWidth + 2, rect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, ellipsis);
    painter->restore();
  }
}

// The side of the square finding badges: the line height of the caption font, so badges grow with
// the widget's font. Without a widget the application font is used.
int badgeSize(const QWidget* widget) {
  return QFontMetrics(styledFont(widget ? widget->font() : QApplication::font(), TextStyle::caption)).height();
}

}  // namespace

// ---- Model

void KeyBindingsTableModel::setInputs(KeyBindingsTableInputs inputs) {
  // Takes one of two paths. If the same ids arrive in the same order, the contents are swapped and
  // reported with dataChanged, which leaves the view's selection, current cell and scroll position
  // alone. Any other change of rows resets the model. The sizes are compared first so that the
  // loop cannot read past the shorter list.
  bool sameRows = inputs.rows.size() == m_inputs.rows.size();
  for (size_t i = 0; sameRows && i < inputs.rows.size(); ++i) sameRows = inputs.rows[i].id == m_inputs.rows[i].id;
  if (sameRows) {
    m_inputs = std::move(inputs);
    // With no rows, index(0, 0) and index(-1, ...) would be invalid, so nothing is emitted.
    // m_indexByID needs no rebuild on this path, as ids and positions are unchanged.
    if (!m_inputs.rows.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    return;
  }
  beginResetModel();
  m_inputs = std::move(inputs);
  // The id lookup is rebuilt between begin and end of the reset, so views that react to the reset
  // already find it matching the rows. If an id occurred twice, the later row would win.
  m_indexByID.clear();
  m_indexByID.reserve(static_cast<qsizetype>(m_inputs.rows.size()));
  for (size_t i = 0; i < m_inputs.rows.size(); ++i) m_indexByID.insert(m_inputs.rows[i].id, static_cast<int>(i));
  endResetModel();
}

int KeyBindingsTableModel::rowCount(const QModelIndex& parent) const {
  // A flat table: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : static_cast<int>(m_inputs.rows.size());
}

int KeyBindingsTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(KeyBindingsTableColumn::all().size());
}

QVariant KeyBindingsTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto& r = row(index.row());
  const auto& column = KeyBindingsTableColumn::all()[static_cast<size_t>(index.column())];
  switch (role) {
    case Qt::DisplayRole:
      // The delegate paints cells without reading this text. It still matters to Qt's own code,
      // which uses the display role for type-to-search and for the width part of the size hint.
      return KeyBindingSortDescriptor{column.sortColumn, true}.text(r);
    case Qt::AccessibleTextRole:
      switch (index.column()) {
        case kKeys: return ui::KeyBindingShortcutCapsuleText::leaderKeyAndTriggerKeysHelpText(r.leaderKey, r.keys);
        case kAction: return ActionListPresentation(r.action).kindText;
        case kTarget: return labelText(r.action);
        case kScope: return scopeHelpText(r.applicationScope);
        case kStatus: return BindingRowTexts::enabledAccessibilityLabel(r);
      }
      return {};
    case Qt::CheckStateRole:
      // The Enabled toggle as a screen reader reads and flips it.
      if (index.column() == kStatus) return r.enabled ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::AccessibleDescriptionRole:
      if (index.column() == kStatus) return r.enabled ? localized("On") : localized("Off");
      // The findings are drawn as badges inside the cell, so a description is added here when the
      // row has a conflict of either kind.
      if (index.column() == kKeys) {
        // The conflict button's label, as the painted cell has no widget.
        const auto& conflicts = findings(m_inputs.conflictsByRowID, r.id);
        const auto& holds = findings(m_inputs.holdLeaderTapBehaviorConflictsByRowID, r.id);
        if (!conflicts.empty() || !holds.empty()) return FindingTexts::cellConflictsAccessibilityLabel(conflicts, holds);
      }
      return {};
    default:
      return {};
  }
}

Qt::ItemFlags KeyBindingsTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  // Checkable only while editing is allowed, the same condition that setData() tests.
  if (index.isValid() && index.column() == kStatus && m_inputs.canEditKeyBindings) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

bool KeyBindingsTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // The path by which Qt, for example its accessibility support, flips the Enabled state. The
  // model does not store the new value; it hands the request to the handler, and the changed row
  // is expected back through setInputs().
  if (!index.isValid() || index.column() != kStatus || role != Qt::CheckStateRole) return false;
  if (!m_inputs.canEditKeyBindings || !m_setEnabled) return false;
  // A copy, because the handler may lead to setInputs(), which replaces the rows while the call is
  // still running.
  const auto r = row(index.row());
  const bool enabled = value.toInt() == Qt::Checked;
  // Setting the value a row already has counts as success but does not bother the handler. A
  // partially checked value is not Qt::Checked and so means off.
  if (enabled != r.enabled) m_setEnabled(r, enabled);
  return true;
}

QVariant KeyBindingsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  const auto& column = KeyBindingsTableColumn::all()[static_cast<size_t>(section)];
  if (role == Qt::DisplayRole) return column.title;
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

// ---- Delegate

KeyBindingsTableDelegate::KeyBindingsTableDelegate(KeyBindingsTableModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_capsule(new ui::KeyBindingShortcutCapsule(LeaderKey(), {})) {
  // The capsule widget is used as a stamp: paint() renders it into a pixmap for one row after
  // another. The attribute keeps it from appearing as a window of its own.
  m_capsule->setAttribute(Qt::WA_DontShowOnScreen);
}

// The capsule is created here without being handed to a parent, so the delegate frees it.
KeyBindingsTableDelegate::~KeyBindingsTableDelegate() { delete m_capsule; }

QSize KeyBindingsTableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Only the width depends on the contents; the height is the fixed row height.
  return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
}

void KeyBindingsTableDelegate::showShortcut(const FlatKeysAndActionRow& row) const {
  // The single capsule is shared by the rows, so the shortcut it currently shows is remembered and
  // setShortcut() is skipped when nothing changed. In paint(), zones() has already loaded the
  // row's shortcut, and the second call ends here.
  if (m_capsuleShortcut && m_capsuleShortcut->first == row.leaderKey && m_capsuleShortcut->second == row.keys) return;
  m_capsule->setShortcut(row.leaderKey, row.keys);
  m_capsuleShortcut.emplace(row.leaderKey, row.keys);
}

KeyBindingCellZones KeyBindingsTableDelegate::zones(const QRect& cell, const QModelIndex& index,
                                                    const QWidget* widget) const {
  // Computes the rectangles of a cell's parts in the coordinates of `cell`. Parts that do not
  // exist keep a null QRect, which contains no point, so callers can hit-test them without
  // checking the column or the findings again. A change to the layout here moves what is drawn and
  // what reacts together.
  KeyBindingCellZones zones;
  const auto& inputs = m_model->inputs();
  const auto& row = m_model->row(index.row());
  const int badge = badgeSize(widget);
  const int midY = cell.center().y();
  int x = cell.left() + kCellInset;
  switch (index.column()) {
    case kKeys: {
      // Parts are placed from the left, each moving x past itself and a gap of 4. For a cell at 0
      // with 14 pixel badges, the prefix badge sits at 4, the conflict badge at 22 and the capsule
      // at 40. Without findings the capsule starts at 4.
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
      zones.capsule = QRect(QPoint(x, midY - size.height() / 2), size);
      break;
    }
    case kTarget: {
      if (hintTargetApplicationPath(row.action.kind)) {
        zones.targetIcon = QRect(x, midY - 8, 16, 16);
        x += 16 + 6;
      }
      // The accessory follows the label closely but stops at the cell's right edge. In a cell from
      // 0 to 199 with an icon, x is 26 and right is 195. An 80 pixel label puts the accessory at
      // 112; a 300 pixel label pins it at 179 and leaves the label 173 - 26 = 147 pixels.
      int right = cell.right() - kCellInset;
      if (BindingRowTexts::accessorySymbol(row.action)) {
        const QFont font = widget ? widget->font() : QApplication::font();
        // Measured with the same widget font that paint() uses, so the accessory ends up next to
        // the text as drawn.
        const auto rich = richLabelDocument(row.action, font);
        const int labelWidth = rich ? static_cast<int>(std::ceil(rich->idealWidth()))
                                    : QFontMetrics(font).horizontalAdvance(labelText(row.action));
        const int accessoryLeft = std::min(x + labelWidth + 6, right - 16);
        zones.targetAccessory = QRect(accessoryLeft, midY - 8, 16, 16);
        right = accessoryLeft - 6;
      }
      // In a very narrow column `right` can fall left of x; the width is then 0 rather than
      // negative.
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

// The status cells are flagged as checkable, and the base class would answer a click or Space on
// them by calling setData(). Together with the table's own handling, one click would request the
// change twice.
bool KeyBindingsTableDelegate::editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&,
                                           const QModelIndex&) {
  // The table handles clicks and keys on its cells itself (clickAt, Space).
  return false;
}

void KeyBindingsTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  const QWidget* widget = option.widget;
  const QPalette& palette = option.palette;
  const auto& inputs = m_model->inputs();
  const auto& row = m_model->row(index.row());
  const QRect cell = option.rect;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // The layout is the one used for hit-testing; the cases below fill these rectangles and do not
  // place badges, icons or the toggle anew.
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
        const auto& conflicts = findings(inputs.conflictsByRowID, row.id);
        const auto& holds = findings(inputs.holdLeaderTapBehaviorConflictsByRowID, row.id);
        // One badge stands for both kinds of conflict. A single blocking finding among them is
        // enough to give it the blocking symbol and colour.
        const auto severity = FindingTexts::hasBlockingConflicts(conflicts, holds) ? FindingSeverity::blocking
                                                                                   : FindingSeverity::warning;
        painter->drawPixmap(z.conflictButton, ui::symbolPixmap(FindingTexts::symbolName(severity),
                                                               severityColor(palette, severity),
                                                               z.conflictButton.size(), dpr));
      }
      // The capsule is not part of the table's widget tree, so palette and font are passed on by
      // hand before it is rendered.
      m_capsule->setPalette(palette);
      m_capsule->setFont(font);
      showShortcut(row);
      m_capsule->resize(z.capsule.size());
      // The pixmap is sized in device pixels and then given the ratio. An 80 by 20 capsule at a
      // ratio of 2 uses 160 by 40 pixels and still covers 80 by 20 on the table, with sharp edges.
      QPixmap capsule(z.capsule.size() * dpr);
      capsule.setDevicePixelRatio(dpr);
      capsule.fill(Qt::transparent);
      // Rendering with DrawChildren alone leaves out the widget's window background. Together with
      // the transparent fill, this lets the row's background show around the capsule.
      m_capsule->render(&capsule, QPoint(), QRegion(), QWidget::DrawChildren);
      painter->save();
      // A shortcut wider than its column is cut 2 pixels before the cell's right edge instead of
      // running into the next cell.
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
        painter->save();
        painter->setOpacity(0.86);
        // targetIcon is set only when zones() found a path for this action kind, so the optional
        // holds a value here.
        iconForPath(*hintTargetApplicationPath(row.action.kind)).paint(painter, z.targetIcon);
        painter->restore();
      }
      painter->setPen(primary);
      if (auto rich = richLabelDocument(row.action, font)) {
        paintRichLabel(painter, z.targetLabel, *rich, primary);
      } else {
        painter->drawText(z.targetLabel, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(labelText(row.action), Qt::ElideRight,
                                                            z.targetLabel.width()));
      }
      if (auto accessory = BindingRowTexts::accessorySymbol(row.action)) {
        // The 16 pixel zone is the area that answers with a tooltip; the symbol itself is inset by
        // 2 on each side and drawn at 12 by 12.
        const QRect icon = z.targetAccessory.adjusted(2, 2, -2, -2);
        painter->drawPixmap(icon, ui::symbolPixmap(accessory->systemImageName, ui::SystemColors::tertiaryLabel(palette),
                                                   icon.size(), dpr));
      }
      break;
    }
    case kScope: {
      const auto& scope = row.applicationScope;
      int x = cell.left() + kCellInset;
      const int top = cell.center().y() - 9;
      // Each icon takes an 18 pixel slot, with the 16 pixel image inset by 1, plus a gap of 4. For
      // a cell at 0 the images start at 5, 27, 49 and so on.
      for (const QString& path : scopePreviewPaths(scope)) {
        iconForPath(path).paint(painter, QRect(x + 1, top + 1, 16, 16));
        if (scope.kind == ApplicationScope::Kind::allBut) {
          // The minus mark that shows an "all but" scope. Its 8 pixel square starts 12 pixels into
          // the slot and ends at 20, so it overhangs the icon's lower right corner and reaches
          // halfway into the gap.
          const QRectF mark(x + 18 - 7 + 2 - 1, top + 18 - 7 + 2 - 1, 8, 8);
          painter->setPen(Qt::NoPen);
          painter->setBrush(ui::SystemColors::controlBackground(palette));
          // A disc in the background colour lies under the symbol, so the application icon does
          // not show through it. It is half a pixel smaller on each side to stay hidden behind the
          // symbol's rim.
          painter->drawEllipse(mark.adjusted(0.5, 0.5, -0.5, -0.5));
          painter->drawPixmap(mark.toRect(), ui::symbolPixmap(QStringLiteral("minus.circle.fill"),
                                                               ui::SystemColors::red(palette), QSize(8, 8), dpr));
        }
        x += 18 + 4;
      }
      // x now stands just after the last icon and its gap, which is where the text for the scopes
      // not previewed begins.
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
      // The checkbox is drawn by the widget's style, with no real button behind it. Without edit
      // rights it lacks State_Enabled and takes the palette's disabled colours, but still shows
      // whether the binding is on.
      box.state = (row.enabled ? QStyle::State_On : QStyle::State_Off) |
                  (inputs.canEditKeyBindings ? QStyle::State_Enabled : QStyle::State_None);
      box.palette = palette;
      if (!inputs.canEditKeyBindings) box.palette.setCurrentColorGroup(QPalette::Disabled);
      QStyle* style = widget ? widget->style() : QApplication::style();
      style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
      break;
    }
  }
  painter->restore();
}

// ---- Table

CustomizableKeyBindingsTable::CustomizableKeyBindingsTable(platform::UserDefaults* defaults,
                                                           KeyBindingsTableCallbacks callbacks, QWidget* parent)
    : QTableView(parent),
      m_defaults(defaults),
      m_callbacks(std::move(callbacks)),
      m_model(new KeyBindingsTableModel(this)),
      m_delegate(new KeyBindingsTableDelegate(m_model, this)) {
  // The delegate is constructed from the model, so the class has to declare m_model before
  // m_delegate; members are initialised in the order of declaration.
  setObjectName(QStringLiteral("key-bindings-table"));
  setAccessibleName(localized("Key Bindings"));
  // Changes requested through the model's setData() end in the same callback as clicks and the
  // Space key.
  m_model->setEnabledHandler([this](const FlatKeysAndActionRow& row, bool enabled) {
    if (m_callbacks.setEnabled) m_callbacks.setEnabled(row, enabled);
  });
  setModel(m_model);
  setItemDelegate(m_delegate);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setAlternatingRowColors(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setContextMenuPolicy(Qt::NoContextMenu);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  viewport()->setMouseTracking(true);
  applySelectionPalette();

  QHeaderView* header = horizontalHeader();
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setSortIndicatorShown(true);
  header->setContextMenuPolicy(Qt::NoContextMenu);  // no way to hide a column
  // Takes the header's own minimum out of play, so that the lower limit of a column comes from
  // clampedWidth().
  header->setMinimumSectionSize(1);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Has to come after setModel(), since the header has no sections to move or resize before that,
  // and comes before the signals are connected. Without a defaults store, decode() is given no
  // value.
  applyCustomization(KeyBindingsTableColumnCustomization::decode(
      m_defaults ? m_defaults->dataValue(KeyBindingsTableColumnCustomization::kUserDefaultsKey) : std::nullopt));
  connect(header, &QHeaderView::sectionMoved, this, [this] {
    if (!m_adjustingColumns) saveCustomization();
  });
  connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int newSize) {
    // Resizes made by the table's own code also arrive here; the flag tells them apart from a drag
    // by the user.
    if (m_adjustingColumns) return;
    const auto& column = KeyBindingsTableColumn::all()[static_cast<size_t>(logical)];
    const int clamped = column.clampedWidth(newSize);
    if (clamped != newSize) {
      // Correcting the width from inside this handler triggers sectionResized again. The flag
      // makes that nested call return at once, and the outer call then saves the corrected width a
      // single time. If a drag gave 40 and the column clamped it to 60, then 60 is what gets
      // saved.
      m_adjustingColumns = true;
      horizontalHeader()->resizeSection(logical, clamped);
      m_adjustingColumns = false;
    }
    saveCustomization();
  });
  connect(header, &QHeaderView::sectionClicked, this, [this](int logical) { headerClicked(logical); });
}

void CustomizableKeyBindingsTable::applySelectionPalette() {
  // Selected rows take the accent at a low opacity over the text background,
  // keeping their text colours, as the outline does.
  const QPalette source = parentWidget() ? parentWidget()->palette() : QApplication::palette();
  // Starts from the parent's palette rather than the table's own. The table's palette already
  // carries the tint of an earlier call, so colours taken from it would not be the original ones.
  QPalette palette = source;
  const QColor base = ui::SystemColors::textBackground(source);
  const QColor accent = ui::SystemColors::accent(source);
  const double a = 0.12;
  // A plain per-channel mix that yields an opaque colour. Over a white background, an accent
  // channel of 0 gives 0.88 and one of 1 stays at 1, so the tint remains light.
  const QColor tint = QColor::fromRgbF(base.redF() * (1 - a) + accent.redF() * a, base.greenF() * (1 - a) + accent.greenF() * a,
                                       base.blueF() * (1 - a) + accent.blueF() * a);
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Highlight, tint);
    palette.setColor(group, QPalette::HighlightedText, source.color(group, QPalette::Text));
  }
  palette.setColor(QPalette::Base, base);
  // setPalette() makes Qt send a PaletteChange to changeEvent(), which would call this method
  // again without end. The flag breaks that loop.
  m_settingPalette = true;
  setPalette(palette);
  m_settingPalette = false;
  // The delegate paints the prefix badge in the accent colour, so it is updated together with the
  // tint.
  m_delegate->setAccent(accent);
}

void CustomizableKeyBindingsTable::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  // A new parent matters as well as a new palette, because the selection colours are derived from
  // the parent's palette.
  if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !m_settingPalette) {
    applySelectionPalette();
  }
}

void CustomizableKeyBindingsTable::applyCustomization(const KeyBindingsTableColumnCustomization& customization) {
  // Keeps the moves and resizes below from being saved one by one as if the user had made them.
  m_adjustingColumns = true;
  QHeaderView* header = horizontalHeader();
  for (size_t position = 0; position < customization.entries.size(); ++position) {
    const auto& entry = customization.entries[position];
    int logical = -1;
    for (size_t i = 0; i < KeyBindingsTableColumn::all().size(); ++i) {
      if (KeyBindingsTableColumn::all()[i].identifier == entry.identifier) logical = static_cast<int>(i);
    }
    // A saved entry whose identifier matches no current column is skipped.
    if (logical < 0) continue;
    // Columns are put in place from left to right. With A B C on screen and C A B saved, moving C
    // to 0 already gives C A B, and the next two moves change nothing. The visual index is looked
    // up anew each time, because earlier moves shift the other sections.
    header->moveSection(header->visualIndex(logical), static_cast<int>(position));
    header->resizeSection(logical, entry.width);
  }
  m_adjustingColumns = false;
}

KeyBindingsTableColumnCustomization CustomizableKeyBindingsTable::columnCustomization() const {
  // Entries are listed in visual order, so an entry's place in the list is the column's position
  // on screen. applyCustomization() reads them back the same way.
  KeyBindingsTableColumnCustomization customization;
  const QHeaderView* header = horizontalHeader();
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    customization.entries.push_back(
        {KeyBindingsTableColumn::all()[static_cast<size_t>(logical)].identifier, header->sectionSize(logical)});
  }
  return customization;
}

void CustomizableKeyBindingsTable::saveCustomization() {
  // Without a defaults store, the layout lasts as long as the table does.
  if (m_defaults) m_defaults->setValue(KeyBindingsTableColumnCustomization::kUserDefaultsKey, columnCustomization().encode());
}

void CustomizableKeyBindingsTable::headerClicked(int logical) {
  const auto column = KeyBindingsTableColumn::all()[static_cast<size_t>(logical)].sortColumn;
  // Works on a copy and reports it; the table does not sort anything itself. The new order takes
  // effect when sorted rows come back through setInputs().
  std::vector<KeyBindingSortDescriptor> order = m_model->inputs().sortOrder;
  // Clicking the leading sort column reverses it. Another column moves to the front, ascending,
  // while the rest stay behind it to break ties: with A descending then B ascending, a click on B
  // gives B ascending then A descending. The erase keeps a column from being listed twice.
  if (!order.empty() && order.front().column == column) {
    order.front().ascending = !order.front().ascending;
  } else {
    std::erase_if(order, [column](const KeyBindingSortDescriptor& d) { return d.column == column; });
    order.insert(order.begin(), KeyBindingSortDescriptor{column, true});
  }
  if (m_callbacks.sortOrderChanged) m_callbacks.sortOrderChanged(order);
}

void CustomizableKeyBindingsTable::setInputs(KeyBindingsTableInputs inputs) {
  // The model is updated first, because showSelection() below looks rows up in it. The argument
  // has been moved from after this line, so the rest reads the model's copy.
  m_model->setInputs(std::move(inputs));
  const KeyBindingsTableInputs& kept = m_model->inputs();
  if (!kept.sortOrder.empty()) {
    // The arrow is set from the leading entry of the given sort order, so it reflects what the
    // rows are sorted by and not merely the last header click. If no column matches, it goes to
    // column 0.
    int logical = 0;
    for (size_t i = 0; i < KeyBindingsTableColumn::all().size(); ++i) {
      if (KeyBindingsTableColumn::all()[i].sortColumn == kept.sortOrder.front().column) logical = static_cast<int>(i);
    }
    horizontalHeader()->setSortIndicator(logical, kept.sortOrder.front().ascending ? Qt::AscendingOrder
                                                                                    : Qt::DescendingOrder);
  }
  // Applied on every update, because a model reset clears the view's selection.
  showSelection(kept.selectedRowIDs);
  viewport()->update();
}

void CustomizableKeyBindingsTable::showSelection(const QSet<QUuid>& ids) {
  QItemSelection selection;
  for (const QUuid& id : ids) {
    const int row = m_model->indexOf(id);
    // Ids without a row are passed over, for example when a selected binding is not among the rows
    // given.
    if (row >= 0) selection.select(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
  }
  // select() calls selectionChanged() before it returns. The flag keeps a selection that came from
  // the inputs from being reported back as the user's choice.
  m_applyingSelection = true;
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  m_applyingSelection = false;
}

void CustomizableKeyBindingsTable::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QTableView::selectionChanged(selected, deselected);
  if (m_applyingSelection || !m_callbacks.selectedRowIDsChanged) return;
  QSet<QUuid> ids;
  // selectedRows() returns one index per fully selected row, not one per cell. The complete set is
  // reported, not just what changed.
  for (const QModelIndex& index : selectionModel()->selectedRows()) ids.insert(m_model->row(index.row()).id);
  m_callbacks.selectedRowIDsChanged(ids);
}

std::optional<QUuid> CustomizableKeyBindingsTable::conflictPopoverRowID() const {
  // m_popoverRowID is shared by both popovers and keeps its value after they close, so it counts
  // here only while the conflict popover is open.
  return m_conflictPopover.isPresented() ? m_popoverRowID : std::nullopt;
}

// Closes both popovers and, unless the click was on the row whose `popover`
// is open (which only closes it), anchors a fresh one over the zone.
bool CustomizableKeyBindingsTable::anchorPopover(const QUuid& rowID, const QRect& zone,
                                                 const FindingPopoverToggle& popover) {
  // Has to be worked out before the popovers are closed, as closing changes isPresented().
  const bool sameRow = m_popoverRowID == rowID && popover.isPresented();
  m_conflictPopover.close();
  m_prefixPopover.close();
  if (sameRow) return false;
  // The previous anchor is deleted only after the popovers that may hang from it have been closed.
  delete m_popoverAnchor;
  m_popoverAnchor = new QWidget(viewport());
  // The anchor covers the badge exactly. Letting mouse events through means a second click on the
  // badge still reaches the table and closes the popover.
  m_popoverAnchor->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_popoverAnchor->setGeometry(zone);
  m_popoverAnchor->show();
  m_popoverRowID = rowID;
  return true;
}

void CustomizableKeyBindingsTable::openConflictPopover(int row, const QRect& zone) {
  const auto r = m_model->row(row);
  if (!anchorPopover(r.id, zone, m_conflictPopover)) return;
  const auto& inputs = m_model->inputs();
  // Copies on purpose: findings() returns references into the model's inputs, and setInputs() may
  // replace those while the popover is open. The content function captures the copies.
  const auto conflicts = findings(inputs.conflictsByRowID, r.id);
  const auto holds = findings(inputs.holdLeaderTapBehaviorConflictsByRowID, r.id);
  // anchorPopover() has just closed this popover, so toggle() opens it.
  m_conflictPopover.toggle(m_popoverAnchor, [this, conflicts, holds](std::function<void()> close) {
    return makeConflictPopoverContent(conflicts, holds, std::move(close),
                                      [this](ShortcutConflictAction action, const FlatKeysAndActionRow& other) {
                                        if (m_callbacks.shortcutConflictActionHandler) {
                                          m_callbacks.shortcutConflictActionHandler(action, other);
                                        }
                                      });
  });
}

void CustomizableKeyBindingsTable::openPrefixPopover(int row, const QRect& zone) {
  const auto r = m_model->row(row);
  if (!anchorPopover(r.id, zone, m_prefixPopover)) return;
  // Copied for the same reason as the conflicts above, since the popover can outlast the current
  // inputs.
  const auto effects = findings(m_model->inputs().prefixActionEffectsByRowID, r.id);
  m_prefixPopover.toggle(m_popoverAnchor, [this, effects](std::function<void()> close) {
    return makePrefixActionPopoverContent(effects, std::move(close), [this](const FlatKeysAndActionRow& other) {
      if (m_callbacks.prefixActionHandler) m_callbacks.prefixActionHandler(other);
    });
  });
}

void CustomizableKeyBindingsTable::clickAt(const QPoint& point) {
  const QModelIndex index = indexAt(point);
  if (!index.isValid()) return;
  // visualRect() and the click point are both in viewport coordinates, so the zones can be tested
  // directly. Zones missing from this cell are null and fall through.
  const KeyBindingCellZones z = m_delegate->zones(visualRect(index), index, this);
  if (z.prefixBadge.contains(point)) {
    openPrefixPopover(index.row(), z.prefixBadge);
  } else if (z.conflictButton.contains(point)) {
    openConflictPopover(index.row(), z.conflictButton);
  } else if (z.toggle.contains(point) && m_model->inputs().canEditKeyBindings && m_callbacks.setEnabled) {
    // The row is copied, because the callback may replace the rows before it returns.
    const auto row = m_model->row(index.row());
    m_callbacks.setEnabled(row, !row.enabled);
  }
}

bool CustomizableKeyBindingsTable::activateCellFromKeyboard(int key) {
  // Acts on the current row, whichever column is current. The result says whether the key was
  // used; on false, keyPressEvent() passes it on to the base class.
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return false;
  const int row = current.row();
  const auto& inputs = m_model->inputs();
  const auto& r = m_model->row(row);
  if (key == Qt::Key_Space) {
    // The Enabled column's toggle, as a click on it.
    if (!inputs.canEditKeyBindings || !m_callbacks.setEnabled) return false;
    m_callbacks.setEnabled(r, !r.enabled);
    return true;
  }
  // The Shortcut column's badges: the conflicts first, then what the prefix's action does.
  scrollTo(m_model->index(row, kKeys));
  // The rectangle is read after the scroll above, so the popover is anchored where the Shortcut
  // cell now stands.
  const QModelIndex keys = m_model->index(row, kKeys);
  const KeyBindingCellZones z = m_delegate->zones(visualRect(keys), keys, this);
  if (!z.conflictButton.isNull()) {
    openConflictPopover(row, z.conflictButton);
    return true;
  }
  if (!z.prefixBadge.isNull()) {
    openPrefixPopover(row, z.prefixBadge);
    return true;
  }
  return false;
}

void CustomizableKeyBindingsTable::keyPressEvent(QKeyEvent* event) {
  // Keeps just these four modifiers, so that others, such as the keypad flag, do not spoil the
  // comparisons below.
  const auto modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                               Qt::MetaModifier);
  const bool plainSpace = event->key() == Qt::Key_Space && modifiers == Qt::NoModifier;
  const bool menuKey = (event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
                       (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
  // Ignoring auto-repeat keeps a held Space key from flipping the binding on and off. Space with a
  // modifier is left to the base class, which uses it for selection.
  if ((plainSpace || menuKey) && !event->isAutoRepeat()) {
    if (activateCellFromKeyboard(plainSpace ? Qt::Key_Space : Qt::Key_Menu)) {
      event->accept();
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

void CustomizableKeyBindingsTable::mouseReleaseEvent(QMouseEvent* event) {
  // The base class finishes its own mouse handling first, so a callback or popover started by
  // clickAt() does not interrupt it.
  QTableView::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) clickAt(event->position().toPoint());
}

QString CustomizableKeyBindingsTable::toolTipAt(const QPoint& point) const {
  // An empty result means no tooltip. The Shortcut and target columns answer per zone, the scope
  // column for its whole cell, and the other columns not at all.
  const QModelIndex index = indexAt(point);
  if (!index.isValid()) return {};
  const auto& inputs = m_model->inputs();
  const auto& row = m_model->row(index.row());
  const KeyBindingCellZones z = m_delegate->zones(visualRect(index), index, this);
  switch (index.column()) {
    case kKeys:
      if (z.prefixBadge.contains(point)) return FindingTexts::prefixActionTooltipText(findings(inputs.prefixActionEffectsByRowID, row.id));
      if (z.conflictButton.contains(point)) {
        return FindingTexts::conflictTooltipText(findings(inputs.conflictsByRowID, row.id),
                                                 findings(inputs.holdLeaderTapBehaviorConflictsByRowID, row.id));
      }
      if (z.capsule.contains(point)) return ui::KeyBindingShortcutCapsuleText::leaderKeyAndTriggerKeysHelpText(row.leaderKey, row.keys);
      return {};
    case kTarget:
      if (z.targetIcon.contains(point)) return hintTargetApplicationPath(row.action.kind).value_or(QString());
      // The zone is set only when the action has an accessory symbol, so the optional holds a
      // value here.
      if (z.targetAccessory.contains(point)) return BindingRowTexts::accessorySymbol(row.action)->helpText;
      if (z.targetLabel.contains(point)) return BindingRowTexts::targetHelpText(row.action);
      return {};
    case kScope:
      return scopeHelpText(row.applicationScope);
    default:
      return {};
  }
}

bool CustomizableKeyBindingsTable::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = toolTipAt(help->pos());
    if (text.isEmpty()) {
      // Moving to a spot without text takes down a tooltip left over from the previous spot.
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), text, viewport());
    }
    return true;
  }
  return QTableView::viewportEvent(event);
}

// ---- Empty states

namespace {

// Fills the view with the same text background colour that the table uses as its base. The palette
// is read at each paint, so a palette change shows at the next repaint.
void paintTextBackground(QWidget* widget) {
  QPainter painter(widget);
  painter.fillRect(widget->rect(), ui::SystemColors::textBackground(widget->palette()));
}

}  // namespace

EmptyKeyBindingsView::EmptyKeyBindingsView(std::function<void()> newBinding, std::function<void()> importKeyBindings,
                                           bool canEditKeyBindings, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("key-bindings-empty"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 16, 24, 16);
  // Equal stretches here and at the end keep the column centred vertically; those around the
  // buttons do the same horizontally.
  outer->addStretch(1);
  auto* column = new QVBoxLayout;
  column->setSpacing(12);
  auto* title = styledLabel(localized("No key bindings"), TextStyle::headline, TextTone::primary, this);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  auto* message = styledLabel(
      localized("Use Add to create a shortcut, or hold your leader key to see available shortcuts."), TextStyle::body,
      TextTone::secondary, this, true);
  message->setAlignment(Qt::AlignCenter);
  column->addWidget(message);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  auto* add = new QPushButton(localized("Add Binding"), this);
  add->setObjectName(QStringLiteral("key-bindings-empty-add"));
  add->setDefault(true);
  // The prominent style: filled with the accent colour.
  const QColor accent = ui::SystemColors::accent(palette());
  // The numbered places are the fill, the darker border and pressed fill, the disabled fill and
  // the disabled text. The last two are translucent and need HexArgb, as plain name() leaves out
  // the alpha value.
  add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %2; border-radius: 5px;"
                                    " padding: 4px 12px; }"
                                    "QPushButton:pressed { background: %2; }"
                                    "QPushButton:disabled { background: %3; color: %4; border-color: %3; }")
                         .arg(accent.name(), accent.darker(115).name(),
                              ui::SystemColors::withAlpha(accent, 0.35).name(QColor::HexArgb),
                              QColor(255, 255, 255, 200).name(QColor::HexArgb)));
  add->setEnabled(canEditKeyBindings);
  // Calling an empty std::function throws, so the click handlers test it first.
  connect(add, &QPushButton::clicked, this, [newBinding] { if (newBinding) newBinding(); });
  auto* import = new QPushButton(localized("Import Key Bindings…"), this);
  import->setObjectName(QStringLiteral("key-bindings-empty-import"));
  import->setEnabled(canEditKeyBindings);
  connect(import, &QPushButton::clicked, this, [importKeyBindings] { if (importKeyBindings) importKeyBindings(); });
  buttons->addWidget(add);
  buttons->addWidget(import);
  buttons->addStretch(1);
  column->addLayout(buttons);
  outer->addLayout(column);
  outer->addStretch(1);
}

void EmptyKeyBindingsView::paintEvent(QPaintEvent*) { paintTextBackground(this); }

NoKeyBindingFilterResultsView::NoKeyBindingFilterResultsView(const QString& title, const QString& message,
                                                             const std::optional<QString>& clearFilterTitle,
                                                             std::function<void()> clearFilter, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("key-bindings-no-results"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 16, 16, 16);
  outer->addStretch(1);
  auto* column = new QVBoxLayout;
  column->setSpacing(10);
  auto* heading = styledLabel(title, TextStyle::headline, TextTone::primary, this);
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  auto* text = styledLabel(message, TextStyle::body, TextTone::secondary, this, true);
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  // The button appears only if a title was given; without one the view is just the two texts.
  if (clearFilterTitle) {
    auto* clear = new QPushButton(*clearFilterTitle, this);
    clear->setObjectName(QStringLiteral("key-bindings-clear-filter"));
    connect(clear, &QPushButton::clicked, this, [clearFilter] { if (clearFilter) clearFilter(); });
    column->addWidget(clear, 0, Qt::AlignHCenter);
  }
  outer->addLayout(column);
  outer->addStretch(1);
}

void NoKeyBindingFilterResultsView::paintEvent(QPaintEvent*) { paintTextBackground(this); }

}  // namespace editor
