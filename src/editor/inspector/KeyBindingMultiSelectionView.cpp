/*
 * Shows a summary of several selected bindings from a single Inputs value and passes clicks back
 * through the callbacks in it. The constructor builds the fixed widgets once; setInputs replaces
 * the whole value and refresh copies it into them. The list of shortcuts is the part built on
 * demand: rebuildList records which rows are to be listed and starts a new generation, then
 * appendListedRows adds their widgets in batches through zero-delay timers. m_listed,
 * m_listedTotal and m_listGeneration tie the two together, so they have to change as one.
 */
#include "editor/inspector/KeyBindingMultiSelectionView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "common/KeyNames.h"
#include "editor/inspector/MultipleSelectionSummary.h"
#include "editor/inspector/InspectorSectionView.h"
#include "ui/InspectorControls.h"
#include "ui/KeyBindingShortcutCapsule.h"
#include "ui/MixedStateCheckbox.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

namespace {

class SeparatorLine : public QWidget {
 public:
  explicit SeparatorLine(QWidget* parent = nullptr) : QWidget(parent) {
    setFixedHeight(1);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), ui::SystemColors::separator(palette()));
  }
};

// One line, cut with "…" at the end when it does not fit.
class ElidedCaption : public QLabel {
 public:
  ElidedCaption(const QString& text, QWidget* parent) : QLabel(parent), m_full(text) {
    setFont(ui::captionFont(font()));
    useSecondaryColor(this);
    setToolTip(text);
    setAccessibleName(text);
    // Ignored keeps the text's own width out of the layout, so a long caption cannot widen the
    // inspector, and the text set in resizeEvent cannot feed back into the width it was cut for.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(1);
  }

 protected:
  // Cuts from m_full rather than from the text on show, so widening the view brings back
  // characters that a narrower width had removed.
  void resizeEvent(QResizeEvent* event) override {
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    QLabel::resizeEvent(event);
  }

 private:
  QString m_full;
};

QString backspaceShortcutText() {
  return common::shortcutText(common::kCtrlModifierFlag, QStringLiteral("Backspace"));
}

}  // namespace

KeyBindingMultiSelectionView::KeyBindingMultiSelectionView(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);

  m_title = new QLabel(this);
  QFont headline = m_title->font();
  headline.setWeight(QFont::DemiBold);
  m_title->setFont(headline);
  column->addWidget(m_title);

  auto* actions = new QWidget(this);
  auto* actionsLayout = new QVBoxLayout(actions);
  actionsLayout->setContentsMargins(0, 0, 0, 0);
  actionsLayout->setSpacing(8);
  m_checkbox = new ui::MixedStateCheckbox(tr("Selected enabled"), actions);
  m_checkbox->setObjectName(QStringLiteral("key-binding-inspector-selected-enabled-checkbox"));
  m_checkbox->setToolTip(tr("Toggle enabled state for selected key bindings"));
  m_checkbox->setMinimumSize(128, 24);
  // The callback is looked up in m_inputs at the click, so a later setInputs takes effect without
  // connecting anything again. An empty callback makes the click do nothing.
  m_checkbox->action = [this] {
    if (m_inputs.toggleSelectedEnabledState) m_inputs.toggleSelectedEnabledState();
  };
  actionsLayout->addWidget(m_checkbox, 0, Qt::AlignLeft);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  m_delete = new QPushButton(ui::symbolIcon(QStringLiteral("trash")), tr("Delete"), actions);
  m_delete->setObjectName(QStringLiteral("key-binding-inspector-delete-selected-button"));
  m_delete->setToolTip(MultipleSelectionSummary::deleteHelpText());
  m_delete->setAutoDefault(false);
  connect(m_delete, &QPushButton::clicked, this, [this] {
    // The permission is tested here as well as through the button's enabled state in refresh, so
    // deletion does not depend on the last redraw.
    if (m_inputs.canEditKeyBindings && m_inputs.deleteSelectedRows) m_inputs.deleteSelectedRows();
  });
  m_deleteBadge = new ui::KeyboardHintBadge(backspaceShortcutText(), m_delete);
  m_export = new QPushButton(ui::symbolIcon(QStringLiteral("square.and.arrow.up")), tr("Export"), actions);
  m_export->setObjectName(QStringLiteral("key-binding-inspector-export-selected-button"));
  m_export->setToolTip(tr("Export selected key bindings"));
  m_export->setAutoDefault(false);
  connect(m_export, &QPushButton::clicked, this, [this] {
    if (m_inputs.exportSelectedRows) m_inputs.exportSelectedRows();
  });
  buttons->addWidget(m_delete);
  buttons->addWidget(m_export);
  buttons->addStretch(1);
  actionsLayout->addLayout(buttons);
  actionsLayout->addWidget(new SeparatorLine(actions));
  column->addWidget(actions);

  m_allSelected = makeSecondaryCaption(MultipleSelectionSummary::allSelectedText(), false, this);
  m_allSelected->setObjectName(QStringLiteral("key-binding-inspector-all-selected-summary"));
  column->addWidget(m_allSelected);
  m_list = new QWidget(this);
  m_list->setObjectName(QStringLiteral("key-binding-inspector-selected-shortcuts"));
  auto* listLayout = new QVBoxLayout(m_list);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(0);
  column->addWidget(m_list);
  column->addStretch(1);
  // Has to stay last: refresh uses the widgets created above without null checks.
  refresh();
}

void KeyBindingMultiSelectionView::setInputs(Inputs inputs) {
  m_inputs = std::move(inputs);
  refresh();
}

void KeyBindingMultiSelectionView::refresh() {
  const int count = int(m_inputs.selectedRows.size());
  m_title->setText(MultipleSelectionSummary::title(count));
  m_checkbox->setState(MultipleSelectionSummary::checkboxState(m_inputs.selectedEnabledState));
  m_checkbox->setEnabled(
      MultipleSelectionSummary::checkboxEnabled(m_inputs.selectedEnabledState, m_inputs.canEditKeyBindings));
  m_delete->setEnabled(m_inputs.canEditKeyBindings);
  m_deleteBadge->setActive(m_inputs.hintsActive);
  // The badge sits over the button's trailing edge; give it room.
  m_delete->setContentsMargins(0, 0, m_inputs.hintsActive ? 10 : 0, 0);
  const bool allSelected = MultipleSelectionSummary::allSelected(m_inputs.selectedRows.size(), m_inputs.rowCount);
  m_allSelected->setVisible(allSelected);
  m_list->setVisible(!allSelected);
  // While everything is selected the hidden list keeps its old rows. When it is needed again,
  // rebuildList finds out by comparison whether they still fit.
  if (!allSelected) rebuildList();
}

void KeyBindingMultiSelectionView::rebuildList() {
  // A few hundred rows of widgets are all a person reads here; a paste of
  // thousands of bindings selects them all, and widgets for each would hold
  // the window for minutes.
  constexpr size_t kListedRows = 200;
  // The full count is kept beside the capped one. With 1250 rows selected, total is 1250 and count
  // is 200, and the difference becomes the closing "1050 more" caption.
  const size_t total = m_inputs.selectedRows.size();
  const size_t count = std::min(total, kListedRows);
  // The window refreshes at every change; building and laying out these
  // widgets again for the same rows held it for a second after a paste.
  if (total == m_listedTotal && m_listed.size() == count &&
      std::equal(m_listed.begin(), m_listed.end(), m_inputs.selectedRows.begin())) {
    // Leaving the generation alone here also lets batches that are still being added for these
    // rows run to their end.
    return;
  }
  // A copy of the rows, because later batches run from timers and m_inputs may have been replaced
  // by then.
  m_listed.assign(m_inputs.selectedRows.begin(), m_inputs.selectedRows.begin() + std::ptrdiff_t(count));
  m_listedTotal = total;
  // Batches still queued for the previous rows carry the old number and return without adding
  // anything.
  ++m_listGeneration;
  auto* layout = static_cast<QVBoxLayout*>(m_list->layout());
  // takeAt hands over the layout item but not its widget, which remains a child of m_list and must
  // be deleted separately.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  appendListedRows(0, m_listGeneration);
}

// Adds the rows from index from onward, then queues itself for the rest. With 45 rows the calls
// cover 0 to 19, 20 to 39 and 40 to 44. The generation test comes before m_listed is read, since
// from refers to the rows of that generation.
void KeyBindingMultiSelectionView::appendListedRows(size_t from, quint64 generation) {
  if (generation != m_listGeneration) return;  // listed anew meanwhile
  // A few rows per turn of the event loop: the first ones show at once, and
  // the window answers while the rest are built.
  constexpr size_t kRowsPerTurn = 20;
  auto* layout = static_cast<QVBoxLayout*>(m_list->layout());
  const size_t count = m_listed.size();
  const size_t end = std::min(count, from + kRowsPerTurn);
  for (size_t i = from; i < end; ++i) {
    const auto& row = m_listed[i];
    auto* entry = new QWidget(m_list);
    entry->setObjectName(QStringLiteral("key-binding-inspector-selected-shortcut-") +
                         row.id.toString(QUuid::WithoutBraces));
    auto* entryLayout = new QVBoxLayout(entry);
    entryLayout->setContentsMargins(0, 6, 0, 6);
    entryLayout->setSpacing(3);
    entryLayout->addWidget(new ui::KeyBindingShortcutCapsule(row.leaderKey, row.keys, entry), 0, Qt::AlignLeft);
    entryLayout->addWidget(new ElidedCaption(MultipleSelectionSummary::detailText(row), entry));
    layout->addWidget(entry);
    // Compared with the total, not with the listed count: row 200 of 1250 gets a line because the
    // "more" caption follows it, while the last of 45 rows gets none.
    if (i + 1 < m_listedTotal) layout->addWidget(new SeparatorLine(m_list));
  }
  if (end < count) {
    // With this as the timer's context, a batch still waiting when the view is destroyed is
    // dropped.
    QTimer::singleShot(0, this, [this, end, generation] { appendListedRows(end, generation); });
    return;
  }
  // Reached by the last batch alone, because earlier ones return above, so the caption is added
  // once and below the rows.
  if (m_listedTotal > count) {
    layout->addWidget(new ElidedCaption(tr("%n more", nullptr, int(m_listedTotal - count)), m_list));
  }
}

}  // namespace editor
