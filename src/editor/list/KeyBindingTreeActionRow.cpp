/*
 * Shows one binding as a title line with badges, a kind line, a metadata line and a scope badge.
 * The constructor builds the fixed widgets, and setValues then refills them and adds or removes
 * the finding badges, so one row can serve many updates. Clicks and menu commands go out through
 * the shared handler table with the item stored last. The selected and focus flags feed
 * paintEvent, and a changed selection is also announced to accessibility.
 */
#include "editor/list/KeyBindingTreeActionRow.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/list/BindingRowTexts.h"
#include "editor/list/KeyBindingTreeAccessible.h"
#include "editor/list/KeyBindingTreeRowMetrics.h"
#include "editor/list/ListViewKit.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

using namespace tree_rows;

namespace {

QLabel* symbolLabel(QWidget* parent, int size) {
  auto* label = new QLabel(parent);
  label->setFixedSize(size, size);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

void setSymbol(QLabel* label, const QString& name, const QColor& color, int glyph) {
  label->setPixmap(ui::symbolPixmap(name, color, QSize(glyph, glyph), label->devicePixelRatioF()));
}

}  // namespace

// Builds the widgets without content; setValues has to run before the row shows or reports a
// binding. The handler table is shared, and its entries are tested for being set before the row
// calls them.
KeyBindingTreeActionRow::KeyBindingTreeActionRow(std::shared_ptr<const KeyBindingTreeRowActions> actions,
                                                 QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(5, 2, 5, 2);
  column->setSpacing(1);
  m_titleLine = new QWidget(this);
  auto* title = new QHBoxLayout(m_titleLine);
  title->setContentsMargins(0, 0, 0, 0);
  title->setSpacing(6);
  m_primary = styledLabel(QString(), TextStyle::body, TextTone::primary, m_titleLine);
  m_primary->setObjectName(QStringLiteral("primary"));
  m_accessory = symbolLabel(m_titleLine, 14);
  m_branch = symbolLabel(m_titleLine, 14);
  m_branch->setToolTip(localized("Has nested shortcuts"));
  m_branch->setAccessibleName(localized("Has nested shortcuts"));
  m_paused = symbolLabel(m_titleLine, 14);
  m_paused->setToolTip(localized("Disabled"));
  m_paused->setAccessibleName(localized("Disabled"));
  title->addWidget(m_primary);
  title->addWidget(m_accessory);
  title->addWidget(m_branch);
  title->addWidget(m_paused);
  // This stretch has to stay the last item of the title line, because setValues places the
  // conflict badge relative to the end.
  title->addStretch(1);
  m_titleLine->setFixedHeight(titleLineHeight(font()));
  column->addWidget(m_titleLine);
  m_kind = styledLabel(QString(), TextStyle::caption, TextTone::secondary, this);
  m_kind->setObjectName(QStringLiteral("kind"));
  m_kind->setFixedHeight(captionLineHeight(font()));
  column->addWidget(m_kind);
  m_metadata = new QLabel(this);
  m_metadata->setObjectName(QStringLiteral("metadata"));
  m_metadata->setTextFormat(Qt::RichText);
  m_metadata->setFont(styledFont(font(), TextStyle::caption));
  m_metadata->setFixedHeight(captionLineHeight(font()));
  column->addWidget(m_metadata);
  m_scope = new KeyBindingTreeScopeBadge(this);
  m_scope->setFixedHeight(scopeLineHeight(font()));
  column->addWidget(m_scope);
  column->addStretch(1);

  m_duplicate = new QAction(localized("Duplicate Key Binding"), this);
  m_delete = new QAction(localized("Delete Key Binding"), this);
  // The item is read when the action fires, not when it is connected, so the same action follows
  // the row through later setValues calls.
  connect(m_duplicate, &QAction::triggered, this, [this] {
    if (m_actions->duplicateRow) m_actions->duplicateRow(m_item.row);
  });
  connect(m_delete, &QAction::triggered, this, [this] {
    if (m_actions->deleteRow) m_actions->deleteRow(m_item.row);
  });
}

QList<QAction*> KeyBindingTreeActionRow::contextMenuActions() const { return {m_duplicate, m_delete}; }

// Refills the row in place and can be called any number of times. The item is stored first because
// the menu actions read it, and the announcement comes last so that a listener finds the new
// selection and texts.
void KeyBindingTreeActionRow::setValues(const KeyBindingTreePresentation::ActionItem& item,
                                        const std::vector<ShortcutConflict>& conflicts,
                                        const std::vector<HoldLeaderTapBehaviorConflict>& holdConflicts,
                                        const std::vector<ShortcutPrefixActionEffect>& prefixActionEffects,
                                        bool isSelected, bool canEditKeyBindings) {
  m_item = item;
  // Compared before m_selected is overwritten; otherwise a change could not be detected at the
  // end.
  const bool selectionChanged = m_selected != isSelected;
  m_selected = isSelected;
  m_canEdit = canEditKeyBindings;
  const auto& row = item.row;
  setObjectName(QStringLiteral("key-binding-tree-action-") + upperUuidText(row.id));
  auto* title = static_cast<QHBoxLayout*>(m_titleLine->layout());

  // Badges are kept while they have findings, so an open popover survives.
  if (!prefixActionEffects.empty()) {
    if (!m_prefixBadge) {
      m_prefixBadge = new KeyBindingPrefixActionBadge(prefixActionEffects, prefixActionBadgeIdentifier(row.id),
                                                      m_actions->prefixActionHandler, m_titleLine);
      // Index 0 puts this badge before the title text.
      title->insertWidget(0, m_prefixBadge);
    } else {
      m_prefixBadge->setEffects(prefixActionEffects);
    }
  } else if (m_prefixBadge) {
    // The QPointer becomes null when the badge is deleted, so the next call with effects builds a
    // new one.
    delete m_prefixBadge;
  }
  const QString primary = BindingRowTexts::primaryText(row.action);
  m_primary->setText(primary);
  const QColor secondary = toneColor(palette(), TextTone::secondary);
  // Taking the glyph size from the caption font's ascent lets the branch and pause symbols follow
  // the row's font size.
  const int glyph = QFontMetrics(styledFont(font(), TextStyle::caption)).ascent();
  if (auto accessory = BindingRowTexts::accessorySymbol(row.action)) {
    setSymbol(m_accessory, accessory->systemImageName, secondary, 11);
    m_accessory->setToolTip(accessory->helpText);
    m_accessory->setAccessibleName(accessory->helpText);
    m_accessory->show();
  } else {
    m_accessory->hide();
  }
  setSymbol(m_branch, QStringLiteral("point.3.connected.trianglepath.dotted"), secondary, glyph);
  m_branch->setVisible(item.isBranchAction);
  setSymbol(m_paused, QStringLiteral("pause.circle"), secondary, glyph);
  m_paused->setVisible(!row.enabled);
  // Either kind of finding is enough to keep the badge; it goes away when both lists are empty.
  if (!conflicts.empty() || !holdConflicts.empty()) {
    if (!m_conflictBadge) {
      m_conflictBadge = new KeyBindingConflictBadge(row, conflicts, holdConflicts, m_actions->conflictActionHandler,
                                                    m_titleLine);
      // Inserts just before the stretch. The four fixed labels and the stretch make a count of 5,
      // so the badge goes to index 4, after the pause symbol; with a prefix badge present the
      // count is 6 and the index 5.
      title->insertWidget(title->count() - 1, m_conflictBadge);
    } else {
      m_conflictBadge->setFindings(conflicts, holdConflicts);
    }
  } else if (m_conflictBadge) {
    delete m_conflictBadge;
  }

  const QString kindText = ActionListPresentation(row.action).kindText;
  // Rich text carries the tone: a label's own palette is not kept by every
  // style once the row is re-parented into the outline.
  m_kind->setTextFormat(Qt::RichText);
  // The kind text is escaped because the label parses it as HTML; a literal "<" would otherwise
  // start a tag.
  m_kind->setText(QStringLiteral("<span style=\"color:%1\">%2</span>")
                      .arg(secondary.name(QColor::HexArgb), kindText.toHtmlEscaped()));
  // The line is dropped when it would only repeat the title, and the layout then gives its space
  // to what follows.
  m_kind->setVisible(kindText != primary);

  const QStringList items = BindingRowTexts::metadataItems(item);
  QStringList html;
  const QString dot = QStringLiteral("<span style=\"color:%1\">&nbsp;·&nbsp;</span>")
                          .arg(toneColor(palette(), TextTone::tertiary).name(QColor::HexArgb));
  // Escaping comes before the join, so the separators keep their markup while the texts lose
  // theirs: "A<B" is shown as written, and the dot between two texts still gets its tertiary
  // color.
  for (const QString& text : items) html << text.toHtmlEscaped();
  m_metadata->setText(QStringLiteral("<span style=\"color:%1\">%2</span>")
                          .arg(secondary.name(QColor::HexArgb), html.join(dot)));
  // The tooltip joins the unescaped texts, so it holds the plain characters and not HTML entities.
  m_metadata->setToolTip(items.join(QStringLiteral(" · ")));
  m_metadata->setVisible(!items.isEmpty());
  m_scope->setScope(row.applicationScope);

  m_duplicate->setEnabled(canEditKeyBindings);
  m_delete->setEnabled(canEditKeyBindings);
  setAccessibleName(BindingRowTexts::accessibilityText(item));
  setAccessibleDescription(BindingRowTexts::accessibilityDescription(prefixActionEffects));
  // Sent after m_selected and the accessible name are set, since the accessible interface reads
  // isSelected() from this row when asked.
  if (selectionChanged) announceSelectedStateChange(this);
  update();
}

void KeyBindingTreeActionRow::setShowsFocus(bool shows) {
  // Returning on an unchanged value spares a repaint.
  if (shows == m_showsFocus) return;
  m_showsFocus = shows;
  update();
}

void KeyBindingTreeActionRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 3, 3);
  // The clip also applies to the selection fill and the separator, which would otherwise run into
  // the rounded corners.
  painter.setClipPath(clip);
  if (m_selected) painter.fillRect(rect(), ui::SystemColors::withAlpha(ui::SystemColors::accent(palette()), 0.12));
  paintSeparator(painter, this, 0, height() - 1);
  // Drawn last, so the focus frame lies over the fill and the separator.
  if (m_showsFocus) paintKeyboardFocusFrame(painter, QRectF(rect()), ui::SystemColors::accent(palette()));
}

void KeyBindingTreeActionRow::mousePressEvent(QMouseEvent* event) {
  // Other buttons do nothing here. The event is not ignored, so the press does not travel on to
  // the parent widget.
  if (event->button() != Qt::LeftButton) return;
  // Editing is ended before the selection moves, so the endEditing handler still runs against the
  // old selection.
  if (m_actions->endEditing) m_actions->endEditing();
  if (m_actions->selectRow) m_actions->selectRow(m_item.row, event->modifiers());
}

void KeyBindingTreeActionRow::contextMenuEvent(QContextMenuEvent* event) {
  // The menu lives on the stack while exec blocks. It borrows the two actions, which stay owned by
  // the row and are reused the next time. Opening it does not select the row: the commands act on
  // this row's item whatever is selected.
  QMenu menu(this);
  menu.addAction(m_duplicate);
  menu.addSeparator();
  menu.addAction(m_delete);
  menu.exec(event->globalPos());
}

}  // namespace editor
