/*
 * Shows the Search Trigger controls and passes user changes to SearchTriggerSetting. Each change
 * runs the same way: a signal calls the setting, then refresh() redraws the whole row from the
 * resulting state. The widgets therefore never decide what is shown after a change. The picker,
 * checkbox and explanation live as long as the row, whereas the conflict block is thrown away and
 * rebuilt on each refresh.
 */
#include "settings/SearchTriggerSettingView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "editor/list/FindingViews.h"
#include "model/KeyCodes.h"
#include "settings/SettingsRowView.h"
#include "ui/InspectorControls.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace settings {

SearchTriggerSettingView::SearchTriggerSettingView(SettingsContent& content, QWidget* parent)
    : QWidget(parent), m_setting(content) {
  m_picker = new QComboBox(this);
  m_picker->setObjectName(QStringLiteral("hint-search-trigger-key-picker"));
  m_picker->setAccessibleName(tr("Search Trigger"));
  m_picker->setFixedWidth(120);
  // Each item carries its key code as data, so selection and lookup don't depend on the item's
  // position or text.
  for (int code : availableHintSearchTriggerKeyCodes()) m_picker->addItem(displayString(code), code);
  m_never = new QCheckBox(tr("Never"), this);
  m_never->setObjectName(QStringLiteral("hint-search-trigger-never-toggle"));
  m_never->setAccessibleName(tr("Search Trigger: Never"));

  auto* controls = new QHBoxLayout;
  controls->setSpacing(8);
  controls->addWidget(m_picker);
  controls->addWidget(m_never);
  controls->addStretch(1);

  m_explanationIcon = new QLabel(this);
  m_explanationText = footnote({}, this);
  auto* explanation = new QHBoxLayout;
  explanation->setSpacing(4);
  explanation->addWidget(m_explanationIcon, 0, Qt::AlignTop);
  explanation->addWidget(m_explanationText, 1);

  m_layout = new QVBoxLayout;
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(8);
  m_layout->addLayout(controls);
  m_layout->addLayout(explanation);
  // The row's title names the drop-down for a screen reader.
  generalRowTitle(tr("Search Trigger"), this, m_layout)->setBuddy(m_picker);

  // Runs after the layout and widgets exist, since refresh() uses them all, and before the signals
  // are connected.
  refresh();
  // activated comes only from the user's choice, not from setCurrentIndex(), so refreshing the
  // picker cannot select a key again.
  connect(m_picker, &QComboBox::activated, this, [this](int index) {
    m_setting.select(m_picker->itemData(index).toInt());
    refresh();
  });
  // Unlike activated, toggled also fires when code changes the checkbox, which is why refresh()
  // blocks signals.
  connect(m_never, &QCheckBox::toggled, this, [this](bool on) {
    m_setting.setNever(on);
    refresh();
  });
}

void SearchTriggerSettingView::refresh() {
  {
    // Without the blockers, setChecked() could call setNever() and enter refresh() again while it
    // is still running. They end with this scope.
    const QSignalBlocker b1(m_picker), b2(m_never);
    // While the trigger is off, the disabled picker still shows the remembered key. If that key is
    // not in the list, findData() returns -1 and the picker shows no selection.
    m_picker->setCurrentIndex(m_picker->findData(m_setting.activeSelectionValue()));
    m_picker->setEnabled(!m_setting.isNever());
    m_never->setChecked(m_setting.isNever());
  }
  // From the row's own palette: the footnote's is already dimmed.
  QPalette palette = this->palette();
  if (m_setting.isNever()) {
    const QColor orange = ui::SystemColors::orange(palette);
    // Sizes the icon to one line of the explanation text, so it follows the font.
    const int size = m_explanationText->fontMetrics().height();
    m_explanationIcon->setPixmap(ui::symbolPixmap(QStringLiteral("xmark.circle.fill"), orange, QSize(size, size),
                                                  devicePixelRatioF()));
    m_explanationIcon->show();
    palette.setColor(QPalette::WindowText, orange);
    m_explanationText->setText(tr("Search Trigger is off. Hint search will not be available."));
  } else {
    m_explanationIcon->hide();
    palette.setColor(QPalette::WindowText, ui::SystemColors::secondaryLabel(palette));
    m_explanationText->setText(
        tr("This key is reserved at every hint level. Press it while hints are active to enter search mode."));
  }
  m_explanationText->setPalette(palette);

  // Deleting the block also removes it from the layout and destroys its child rows. The pointer is
  // cleared at once because the early return below leaves it null when there are no conflicts.
  delete m_conflicts;
  m_conflicts = nullptr;
  const auto conflicts = m_setting.conflicts();
  if (conflicts.empty()) return;
  m_conflicts = new QWidget(this);
  m_conflicts->setObjectName(QStringLiteral("hint-search-trigger-conflicts"));
  auto* block = new QVBoxLayout(m_conflicts);
  block->setContentsMargins(0, 0, 0, 0);
  block->setSpacing(8);
  block->addWidget(new ui::InspectorValidationMessage(m_setting.conflictSummary(), m_conflicts));
  // At most five rows are built: seven conflicts give five rows, and the label below accounts for
  // the other two.
  const size_t shown = std::min<size_t>(conflicts.size(), SearchTriggerSetting::maximumShownConflicts);
  for (size_t i = 0; i < shown; ++i) {
    // The callback uses this row's m_setting; the conflict row is a child of the block, which is
    // itself a child of this widget.
    block->addWidget(new editor::ReservedTriggerConflictRowView(
        conflicts[i], true, [this](const FlatKeysAndActionRow& row) { m_setting.showKeyBindingRow(row); },
        m_conflicts));
  }
  if (const QString more = m_setting.hiddenConflictsText(); !more.isEmpty()) {
    auto* label = new QLabel(more, m_conflicts);
    label->setObjectName(QStringLiteral("hint-search-trigger-more-conflicts"));
    label->setFont(ui::captionFont(label->font()));
    QPalette secondary = label->palette();
    secondary.setColor(QPalette::WindowText, ui::SystemColors::secondaryLabel(secondary));
    label->setPalette(secondary);
    block->addWidget(label);
  }
  m_layout->addWidget(m_conflicts);
}

}  // namespace settings
