/*
 * Draws the rows of the key binding outline and turns clicks, menu choices and name edits into the
 * callbacks of a shared KeyBindingTreeRowActions. A node row takes its data in setModel and holds
 * either a group name field, when the node has no actions, or a row for each action, filled
 * through their setValues. Selection and expansion come in with the model; a click reports them
 * and does not change them here. Heights are computed apart from the widgets, so the margins, gaps
 * and hidden lines of the widgets have to agree with the sums in KeyBindingTreeRowMetrics.
 */
#include "editor/list/KeyBindingTreeRows.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/list/BindingRowTexts.h"
#include "editor/list/ListViewKit.h"
#include "model/KeyCodes.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

namespace {

constexpr int kIndicatorWidth = 12;
constexpr int kChipWidth = 24;
constexpr int kLineHeight = 22;
// 12 + 6 + 24 + 6 = 48, the x where a node's name field or action rows begin.
constexpr int kContentLeft = kIndicatorWidth + 6 + kChipWidth + 6;

int spacingOf(const QFont& font, TextStyle style) { return QFontMetrics(styledFont(font, style)).lineSpacing(); }

// The floor of 18 leaves room for the 14 pixel symbols beside the title when the font is small.
int titleLineHeight(const QFont& font) { return std::max(spacingOf(font, TextStyle::body), 18); }
int captionLineHeight(const QFont& font) { return spacingOf(font, TextStyle::caption); }
// The scope badge paints its icons in boxes 18 high, so a lower line would cut them off.
int scopeLineHeight(const QFont& font) { return std::max(captionLineHeight(font), 18); }
int groupNameHeight(const QFont& font) { return std::max(kLineHeight, spacingOf(font, TextStyle::callout) + 4); }

// `right` is an inset from the widget's right edge, not a coordinate: with a width of 300, left 48
// and right 8 the line is 244 long.
void paintSeparator(QPainter& painter, const QWidget* widget, int left, int y, int right = 0) {
  painter.fillRect(QRect(left, y, widget->width() - left - right, 1),
                   ui::SystemColors::withAlpha(ui::SystemColors::separator(widget->palette()), 0.45));
}

QLabel* symbolLabel(QWidget* parent, int size) {
  auto* label = new QLabel(parent);
  label->setFixedSize(size, size);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// The pixmap is made for the label's current pixel ratio and the given color, so a change in
// either shows only after the symbol is set again.
void setSymbol(QLabel* label, const QString& name, const QColor& color, int glyph) {
  label->setPixmap(ui::symbolPixmap(name, color, QSize(glyph, glyph), label->devicePixelRatioF()));
}

// Returns a reference, so the empty result has to outlive the call; the static vector serves both
// a null map and an id without an entry. A found vector stays inside the hash, and the reference
// holds only until the hash is changed.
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
    // The chip has a fixed width of 24, which leaves 22 for the name. A wider name is reduced once
    // to 80 percent, which fits names up to about 27 pixels wide; longer ones are still clipped.
    if (metrics.horizontalAdvance(m_name) > width() - 2) {
      font.setPointSizeF(font.pointSizeF() * 0.8);
    }
    painter.setFont(font);
    painter.setPen(m_highlighted ? accent : toneColor(palette(), TextTone::secondary));
    painter.drawText(rect(), Qt::AlignCenter, m_name);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // The base class is not called, so the press counts as handled and does not go on to the node
    // row.
    if (event->button() == Qt::LeftButton && m_clicked) m_clicked();
  }

 private:
  std::function<void()> m_clicked;
  QString m_name;
  bool m_highlighted = false;
};

}  // namespace

// ---- Metrics

int KeyBindingTreeRowMetrics::sectionHeight(const QFont& font) {
  // The final 1 is the separator that the header paints on its last pixel row; the 8 is space
  // around the title. A caption 16 high gives a header of 25.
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
  // These two conditions stand in for the visibility of the kind and metadata labels in
  // KeyBindingTreeActionRow::setValues. Change them together, or a row gets an empty strip or too
  // little height for its labels.
  if (described || BindingRowTexts::outlineVisibleTargetText(action)) height += 1 + caption;
  if (!item.row.enabled || (item.continuationText && !item.continuationText->isEmpty())) height += 1 + caption;
  height += 1 + scope;
  // The 4 is the action row's top and bottom margin of 2 each. With title 18, caption 14 and scope
  // 18, a row with one optional line is 18 + 15 + 19 + 4 = 56 high.
  return std::max(kLineHeight, height + 4);
}

// Mirrors layoutContent: content starts at y 1, action rows are 2 apart and 1 pixel stays free at
// the bottom. Two rows of 41 end at 85, and the result is 86.
int KeyBindingTreeRowMetrics::nodeRowHeight(const TreeNode& node) const {
  int content = 0;
  if (node.actions.empty()) {
    // The extra 1 is the separator that the node row paints directly under the name field.
    content = groupName + 1;
  } else {
    for (const auto& item : node.actions) content += actionRowHeight(item);
    content += 2 * static_cast<int>(node.actions.size() - 1);
  }
  return std::max(kLineHeight, content) + 2;
}

// ---- Section header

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
  // Centers the bar, 10 high, in the area above the separator: a header 25 high gives 12 - 5 = 7,
  // so the bar covers 7 to 16.
  const int barTop = (height() - 1) / 2 - 5;
  if (m_model.isSelectedLeader) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::SystemColors::accent(palette()));
    painter.drawRoundedRect(QRectF(2, barTop, 2, 10), 1, 1);
  }
  painter.setFont(styledFont(font(), TextStyle::caption, QFont::DemiBold));
  painter.setPen(toneColor(palette(), m_model.isSelectedLeader ? TextTone::primary : TextTone::secondary));
  // The text starts at 9, after the bar's inset and width and a gap of 5, whether or not the bar
  // is drawn, so titles stay aligned when the selected leader changes.
  painter.drawText(QRect(2 + 2 + 5, 0, width() - 9 - 8, height() - 1), Qt::AlignLeft | Qt::AlignVCenter, m_model.title);
  paintSeparator(painter, this, 0, height() - 1);
}

// ---- Scope badge

KeyBindingTreeScopeBadge::KeyBindingTreeScopeBadge(QWidget* parent) : QWidget(parent) {}

void KeyBindingTreeScopeBadge::setScope(const ApplicationScope& scope) {
  m_scope = scope;
  m_text = scopeDisplayText(scope);
  setToolTip(scopeHelpText(scope));
  setAccessibleName(scopeHelpText(scope));
  // sizeHint depends on both the scope and its text, so the layout has to be told to ask for it
  // again.
  updateGeometry();
  update();
}

QSize KeyBindingTreeScopeBadge::sizeHint() const {
  const QFont caption = styledFont(font(), TextStyle::caption);
  return QSize(static_cast<int>(BindingRowTexts::scopeBadgeIconWidth(m_scope)) + 4 +
                   QFontMetrics(caption).horizontalAdvance(m_text),
               scopeLineHeight(font()));
}

void KeyBindingTreeScopeBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int top = (height() - 18) / 2;
  int x = 0;
  const qreal dpr = devicePixelRatioF();
  // Each icon is 16 wide in an 18 pixel box, and boxes start 22 apart. The mark for an excluding
  // scope reaches x + 20, past its box but still short of the next icon.
  for (const QString& path : scopePreviewPaths(m_scope)) {
    iconForPath(path).paint(&painter, QRect(x + 1, top + 1, 16, 16));
    if (m_scope.kind == ApplicationScope::Kind::allBut) {
      const QRectF mark(x + 12, top + 12, 8, 8);
      painter.setPen(Qt::NoPen);
      // A disc in the background color separates the minus symbol from the icon below it. It is
      // half a pixel smaller on each side so that it does not show around the symbol.
      painter.setBrush(ui::SystemColors::controlBackground(palette()));
      painter.drawEllipse(mark.adjusted(0.5, 0.5, -0.5, -0.5));
      painter.drawPixmap(mark.toRect(), ui::symbolPixmap(QStringLiteral("minus.circle.fill"), ui::SystemColors::red(palette()),
                                                         QSize(8, 8), dpr));
    }
    x += 22;
  }
  const QFont caption = styledFont(font(), TextStyle::caption);
  painter.setFont(caption);
  painter.setPen(toneColor(palette(), TextTone::secondary));
  if (auto overflow = scopeOverflowText(m_scope)) {
    painter.drawText(QRect(x, 0, 18, height()), Qt::AlignLeft | Qt::AlignVCenter, *overflow);
  }
  // The text start comes from scopeBadgeIconWidth, as in sizeHint, and not from the x reached
  // above. That width therefore has to cover the icons and the overflow text, or they run into the
  // scope text.
  const int textLeft = static_cast<int>(BindingRowTexts::scopeBadgeIconWidth(m_scope)) + 4;
  painter.drawText(QRect(textLeft, 0, width() - textLeft, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(caption).elidedText(m_text, Qt::ElideRight, width() - textLeft));
}

// ---- Action row

KeyBindingTreeActionRow::KeyBindingTreeActionRow(std::shared_ptr<const KeyBindingTreeRowActions> actions,
                                                 QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
  auto* column = new QVBoxLayout(this);
  // The vertical margins of 2 and the spacing of 1 are the 4 and the 1s that actionRowHeight adds;
  // changing them here alone makes rows too high or too low.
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
  // The stretch stays the last item, which setValues relies on when it inserts the conflict badge
  // at count() - 1.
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
  // The handlers read m_item when the action is triggered, so a row that has been given another
  // item by setValues acts on the current one.
  connect(m_duplicate, &QAction::triggered, this, [this] {
    if (m_actions->duplicateRow) m_actions->duplicateRow(m_item.row);
  });
  connect(m_delete, &QAction::triggered, this, [this] {
    if (m_actions->deleteRow) m_actions->deleteRow(m_item.row);
  });
}

QList<QAction*> KeyBindingTreeActionRow::contextMenuActions() const { return {m_duplicate, m_delete}; }

// Brings the whole row up to date and may be called again on the same widget. Lines without
// content are hidden, and a hidden label takes neither height nor spacing in the column, which is
// what actionRowHeight counts on.
void KeyBindingTreeActionRow::setValues(const KeyBindingTreePresentation::ActionItem& item,
                                        const std::vector<ShortcutConflict>& conflicts,
                                        const std::vector<HoldLeaderTapBehaviorConflict>& holdConflicts,
                                        const std::vector<ShortcutPrefixActionEffect>& prefixActionEffects,
                                        bool isSelected, bool canEditKeyBindings) {
  m_item = item;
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
      // Index 0 puts this badge before the title text, while the conflict badge goes after the
      // symbols.
      title->insertWidget(0, m_prefixBadge);
    } else {
      m_prefixBadge->setEffects(prefixActionEffects);
    }
  } else if (m_prefixBadge) {
    delete m_prefixBadge;
  }
  const QString primary = BindingRowTexts::primaryText(row.action);
  m_primary->setText(primary);
  const QColor secondary = toneColor(palette(), TextTone::secondary);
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
  if (!conflicts.empty() || !holdConflicts.empty()) {
    if (!m_conflictBadge) {
      m_conflictBadge = new KeyBindingConflictBadge(row, conflicts, holdConflicts, m_actions->conflictActionHandler,
                                                    m_titleLine);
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
  // The text is escaped because the label reads it as HTML; a name with an angle bracket would
  // otherwise be taken for markup. Passing both values in one arg call keeps a percent sequence in
  // the text from being replaced, and HexArgb keeps the tone's transparency.
  m_kind->setText(QStringLiteral("<span style=\"color:%1\">%2</span>")
                      .arg(secondary.name(QColor::HexArgb), kindText.toHtmlEscaped()));
  m_kind->setVisible(kindText != primary);

  const QStringList items = BindingRowTexts::metadataItems(item);
  QStringList html;
  const QString dot = QStringLiteral("<span style=\"color:%1\">&nbsp;·&nbsp;</span>")
                          .arg(toneColor(palette(), TextTone::tertiary).name(QColor::HexArgb));
  for (const QString& text : items) html << text.toHtmlEscaped();
  m_metadata->setText(QStringLiteral("<span style=\"color:%1\">%2</span>")
                          .arg(secondary.name(QColor::HexArgb), html.join(dot)));
  // The tooltip holds the same items as unescaped text without colors, which also helps when the
  // label is too narrow to show them all.
  m_metadata->setToolTip(items.join(QStringLiteral(" · ")));
  m_metadata->setVisible(!items.isEmpty());
  m_scope->setScope(row.applicationScope);

  // The context menu shows these same action objects, so disabling them here is what blocks both
  // commands in it.
  m_duplicate->setEnabled(canEditKeyBindings);
  m_delete->setEnabled(canEditKeyBindings);
  setAccessibleName(BindingRowTexts::accessibilityText(item, prefixActionEffects));
  update();
}

void KeyBindingTreeActionRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The clip rounds the ends of the separator as well as the corners of the selection fill.
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 3, 3);
  painter.setClipPath(clip);
  if (m_selected) painter.fillRect(rect(), ui::SystemColors::withAlpha(ui::SystemColors::accent(palette()), 0.12));
  paintSeparator(painter, this, 0, height() - 1);
}

void KeyBindingTreeActionRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Editing ends before the selection is reported, so an open name edit is finished while the old
  // selection still stands.
  if (m_actions->endEditing) m_actions->endEditing();
  if (m_actions->selectRow) m_actions->selectRow(m_item.row, event->modifiers());
}

void KeyBindingTreeActionRow::contextMenuEvent(QContextMenuEvent* event) {
  // The menu borrows the two actions, which belong to the row, so destroying the menu at the end
  // of the block leaves them in place for the next time.
  QMenu menu(this);
  menu.addAction(m_duplicate);
  menu.addSeparator();
  menu.addAction(m_delete);
  menu.exec(event->globalPos());
}

// ---- Group name

KeyBindingTreeGroupNameField::KeyBindingTreeGroupNameField(std::shared_ptr<const KeyBindingTreeRowActions> actions,
                                                           QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_display = styledLabel(QString(), TextStyle::callout, TextTone::primary, this);
  m_editor = new QLineEdit(this);
  m_editor->setFont(styledFont(font(), TextStyle::callout));
  m_editor->setFrame(false);
  m_editor->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; padding: 0px; }"));
  // The filter is needed because focus loss and presses in the line edit go to that child and not
  // to this widget.
  m_editor->installEventFilter(this);
  layout->addWidget(m_display, 1);
  layout->addWidget(m_editor, 1);
  m_editor->hide();
  setCursor(Qt::IBeamCursor);
  // textEdited fires for the user's typing but not for setText, so refresh can fill the editor
  // without writing back into the draft.
  connect(m_editor, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.setDraftName(text); });
  connect(m_editor, &QLineEdit::returnPressed, this, [this] { commitAndStopEditing(); });
}

void KeyBindingTreeGroupNameField::setValues(const TreeNode& node, const LeaderKey& leaderKey, bool canEditKeyBindings) {
  // Its own copy without the subtree: the field needs the path and the name.
  m_node.sectionID = node.sectionID;
  m_node.path = node.path;
  m_node.keyCode = node.keyCode;
  m_node.groupName = node.groupName;
  m_node.subtreeActionCount = node.subtreeActionCount;
  // Callbacks get this full node, since m_node lacks its children and actions. The pointer is not
  // owned: the node has to stay alive until the next setValues.
  m_source = &node;
  m_leaderKey = leaderKey;
  m_canEdit = canEditKeyBindings;
  setObjectName(QStringLiteral("key-binding-tree-group-name-") + node.id());
  m_state.setStoredName(node.groupName);
  refresh();
}

// Shows the label or the editor according to m_state, so it has to run after each change of the
// editing state. Without a stored name, the label shows the hint in the secondary tone.
void KeyBindingTreeGroupNameField::refresh() {
  const bool named = m_node.groupName && !m_node.groupName->isEmpty();
  const QString hint = m_node.fallbackPrefixHintText();
  m_display->setText(named ? *m_node.groupName : hint);
  QPalette palette = m_display->palette();
  palette.setColor(QPalette::WindowText, toneColor(this->palette(), named ? TextTone::primary : TextTone::secondary));
  m_display->setPalette(palette);
  m_editor->setPlaceholderText(hint);
  // setText moves the cursor to the end and drops the selection and undo history, so it is skipped
  // when the text already matches; otherwise a model update would disturb typing.
  if (m_editor->text() != m_state.draftName()) m_editor->setText(m_state.draftName());
  m_display->setVisible(!m_state.isEditing());
  m_editor->setVisible(m_state.isEditing());
  setAccessibleName(named ? *m_node.groupName : hint);
}

// Selects the node first, even when the name cannot be edited, and then tries to open the editor.
// The state is asked again after beginEditing because it may decline, and then the label stays.
void KeyBindingTreeGroupNameField::click() {
  if (m_actions->selectNode) m_actions->selectNode(m_source ? *m_source : m_node);
  if (m_state.isEditing()) return;
  m_state.beginEditing(m_canEdit);
  if (!m_state.isEditing()) return;
  refresh();
  // Focus on the next turn, once the field is shown.
  QTimer::singleShot(0, m_editor, [editor = QPointer<QLineEdit>(m_editor)] {
    if (editor) editor->setFocus(Qt::OtherFocusReason);
  });
}

void KeyBindingTreeGroupNameField::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) click();
}

// Watches without consuming: the base call lets the line edit still handle its own focus and mouse
// events. A press inside the open editor never reaches mousePressEvent, so the node is selected
// from here.
bool KeyBindingTreeGroupNameField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_editor) {
    if (event->type() == QEvent::FocusOut) commitAndStopEditing();
    if (event->type() == QEvent::MouseButtonPress && m_actions->selectNode) {
      m_actions->selectNode(m_source ? *m_source : m_node);
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Runs for Return and for focus loss, and one can follow the other, as hiding the focused editor
// takes its focus away. wasEditing is read before the state changes, so a call with no edit open
// neither refreshes nor reports a name.
void KeyBindingTreeGroupNameField::commitAndStopEditing() {
  const bool wasEditing = m_state.isEditing();
  const auto name = m_state.commitAndStopEditing();
  if (!wasEditing) return;
  refresh();
  if (name && m_actions->updateGroupName) m_actions->updateGroupName(m_leaderKey, m_node.path, *name);
}

// ---- Node row

KeyBindingTreeNodeRow::KeyBindingTreeNodeRow(std::shared_ptr<const KeyBindingTreeRowActions> actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
  // Both this handler and the disclosure's look up m_model at the time of the click, so they stay
  // right when the row is given another model.
  m_chip = new TriggerChip(this, [this] {
    if (m_actions->selectNode && m_model.node) m_actions->selectNode(*m_model.node);
  });
  m_chip->move(kIndicatorWidth + 6, 1);
  // The button carries no picture; paintEvent draws the arrow on the row, and the transparent
  // style lets it show through.
  m_disclosure = new QToolButton(this);
  m_disclosure->setAutoRaise(true);
  m_disclosure->setFocusPolicy(Qt::NoFocus);
  m_disclosure->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  // The click area is twice as wide as the arrow's 12 pixels. It covers the chip's left edge from
  // 18 to 24, and the button, created later, lies on top there while it is visible.
  m_disclosure->setGeometry(0, 1, 24, kLineHeight);
  connect(m_disclosure, &QToolButton::clicked, this, [this] {
    if (m_actions->toggleDisclosure && m_model.node) m_actions->toggleDisclosure(*m_model.node);
  });
}

// Needs a model with a node, as the pointer is used without a test. Switching between a group and
// a node with actions deletes the widgets of the other kind, so the name field and action rows do
// not exist together.
void KeyBindingTreeNodeRow::setModel(const OutlineNodeRowModel& model) {
  m_model = model;
  const auto& node = *model.node;
  const QString id = node.id();
  const QString keyName = displayString(node.keyCode);
  m_inSelectedPath = BindingRowTexts::isInSelectedPath(model.selectedRow, model.leaderKey, node.path);
  static_cast<TriggerChip*>(m_chip)->setValues(keyName, model.isSelected || m_inSelectedPath);
  m_chip->setObjectName(QStringLiteral("key-binding-tree-trigger-") + id);
  m_chip->setAccessibleName(localized("Trigger %1").arg(keyName));
  const bool hasChildren = !node.children.empty();
  m_disclosure->setVisible(hasChildren);
  m_disclosure->setObjectName(QStringLiteral("key-binding-tree-disclosure-") + id);
  m_disclosure->setToolTip(model.isExpanded ? localized("Collapse branch") : localized("Expand branch"));
  m_disclosure->setAccessibleName(model.isExpanded ? localized("Collapse %1 branch").arg(keyName)
                                                   : localized("Expand %1 branch").arg(keyName));

  if (node.actions.empty()) {
    for (auto& [rowID, row] : m_actionRows) delete row;
    m_actionRows.clear();
    if (!m_groupName) {
      m_groupName = new KeyBindingTreeGroupNameField(m_actions, this);
      // A child created after its parent is already visible stays hidden until it is shown
      // explicitly.
      m_groupName->show();
    }
    m_groupName->setValues(node, model.leaderKey, model.canEditKeyBindings);
  } else {
    // m_groupName is a QPointer and becomes null on deletion, which layoutContent and paintEvent
    // test; deleting it when already null does nothing.
    delete m_groupName;
    // Rows are kept by binding id and updated in place.
    std::vector<std::pair<QUuid, KeyBindingTreeActionRow*>> rows;
    for (const auto& item : node.actions) {
      KeyBindingTreeActionRow* row = nullptr;
      // A reused row is taken out of the old list by setting its entry to null, so the cleanup
      // below deletes only what is left. Going from A, B to B, C keeps B, creates C and deletes A,
      // and the new list follows the order of node.actions.
      for (auto& entry : m_actionRows) {
        if (entry.first == item.row.id && entry.second) {
          row = entry.second;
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
    for (auto& entry : m_actionRows) delete entry.second;
    m_actionRows = std::move(rows);
  }
  // New content may arrive without a change of size, in which case resizeEvent would not place it.
  layoutContent();
  update();
}

KeyBindingTreeActionRow* KeyBindingTreeNodeRow::actionRow(const QUuid& id) const {
  for (const auto& [rowID, row] : m_actionRows) {
    if (rowID == id) return row;
  }
  return nullptr;
}

std::vector<KeyBindingTreeActionRow*> KeyBindingTreeNodeRow::actionRows() const {
  std::vector<KeyBindingTreeActionRow*> rows;
  for (const auto& entry : m_actionRows) rows.push_back(entry.second);
  return rows;
}

// Places the children by hand in the space right of the chip, with 8 free at the right edge: a row
// 300 wide gives them 300 - 48 - 8 = 244. A very narrow row gives 0 instead of a negative width.
void KeyBindingTreeNodeRow::layoutContent() {
  const int width = std::max(0, this->width() - kContentLeft - 8);
  int y = 1;
  if (m_groupName) {
    m_groupName->setGeometry(kContentLeft, y, width, groupNameHeight(font()));
  }
  for (const auto& [rowID, row] : m_actionRows) {
    // The height is computed from the item, not taken from the widget's size hint, so it matches
    // what nodeRowHeight summed. With heights of 41, the rows start at y 1 and 44.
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
    // QRect::center rounds down on an even size, so 1 is added back. The center is (5, 11), the
    // glyph starts at (2, 8), and 2 pixels stay free on both sides of the 12 wide frame.
    const QRect glyph(frame.center().x() - 4 + 1, frame.center().y() - 4 + 1, 8, 8);
    painter.drawPixmap(glyph, ui::symbolPixmap(name, toneColor(palette(), TextTone::secondary), QSize(8, 8),
                                               devicePixelRatioF()));
  }
  // Only a group draws its line here, over the same span as the name field; action rows paint
  // their own separators.
  if (m_groupName) paintSeparator(painter, this, kContentLeft, 1 + groupNameHeight(font()), 8);
}

}  // namespace editor
