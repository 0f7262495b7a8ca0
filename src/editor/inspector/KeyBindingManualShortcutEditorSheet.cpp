/*
 * Edits the shortcut draft through callbacks on its controls and redraws itself from the shared
 * editing state. A callback changes that state and then calls notifyChanged, which either tells
 * the owner or refreshes the sheet directly. The constructor makes just the scroll area and the
 * buttons; the first refresh that finds a row builds the rest. Later refreshes compare the keys,
 * keyboard inputs and findings with those last drawn and rebuild the parts that differ. Closing
 * goes through reject, which cancels the edit once, or through closeWithoutCancelling when the
 * state has already ended it.
 */
#include "editor/inspector/KeyBindingManualShortcutEditorSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/inspector/InspectorSectionView.h"
#include "editor/inspector/KeyBindingShortcutSectionView.h"
#include "editor/list/FindingViews.h"
#include "editor/recording/KeyView.h"
#include "editor/recording/ShortcutAvailabilityKeyboard.h"
#include "model/KeyCodes.h"
#include "platform/UsableScreenArea.h"
#include "ui/InspectorControls.h"
#include "ui/SystemColors.h"

namespace editor {

namespace {

// Two columns of 250 and two gaps of 9 take 518 of the 520 that margins of 20 leave inside the
// 560-wide sheet, so 2 remain for the divider.
constexpr int kColumnWidth = 250;

QLabel* makeBoldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  return label;
}

}  // namespace

// The picker, keyboard, chips and validation area stay null until refresh has run with a row,
// which matters to callers of their accessors.
KeyBindingManualShortcutEditorSheet::KeyBindingManualShortcutEditorSheet(ShortcutEditingState& state,
                                                                         KeyBindingInspectorActionContext& context,
                                                                         LeaderKeyView::Environment leaderKeyEnvironment,
                                                                         QWidget* parent)
    : QDialog(parent), m_state(state), m_context(context), m_leaderKeyEnvironment(std::move(leaderKeyEnvironment)) {
  setObjectName(QStringLiteral("key-binding-manual-shortcut-editor"));
  setWindowTitle(tr("Manual shortcut editor"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(kWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(14);
  m_content = makeColumn(this, 14);
  // The content scrolls when the conflicts below the keyboard would push the
  // sheet past the screen: Cancel and Save stay on screen.
  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setWidget(m_content);
  m_scroll->viewport()->setAutoFillBackground(false);
  // QScrollArea::setWidget switches this property on for its widget, so it has to be switched off
  // afterwards for the sheet's background to show through.
  m_content->setAutoFillBackground(false);
  layout->addWidget(m_scroll);

  auto* buttons = new QHBoxLayout();
  m_cancel = new QPushButton(tr("Cancel"), this);
  // Push buttons in a dialog are auto-default, so a focused Cancel would otherwise take the Enter
  // key from Save.
  m_cancel->setAutoDefault(false);
  // QDialog::reject is virtual, so the click reaches the override below and cancels the edit.
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  m_save = new QPushButton(tr("Save"), this);
  m_save->setObjectName(QStringLiteral("key-binding-manual-shortcut-save-button"));
  m_save->setDefault(true);
  connect(m_save, &QPushButton::clicked, this, [this] {
    // Row and permission are checked at the click, since the button's enabled state dates from the
    // last refresh. The handler does not close the window itself; that is left to whoever reacts
    // to the change.
    const auto row = m_state.manual().manualShortcutEditorRow();
    if (!row || !m_state.manual().canSaveManualShortcutEdit(*row)) return;
    m_state.manual().saveManualShortcutEdit(*row);
    notifyChanged();
  });
  buttons->addWidget(m_cancel);
  buttons->addStretch(1);
  buttons->addWidget(m_save);
  layout->addLayout(buttons);
}

// The hook replaces the refresh rather than adding to it, so an owner that sets it must call
// refresh for the sheet to follow its own edits.
void KeyBindingManualShortcutEditorSheet::notifyChanged() {
  if (changed) {
    changed();
  } else {
    refresh();
  }
}

void KeyBindingManualShortcutEditorSheet::build() {
  // Set once and not cleared, so the controls are made a single time and later refreshes reuse
  // them.
  m_built = true;
  auto* content = m_content->layout();
  auto* title = new QLabel(tr("Manual shortcut editor"), m_content);
  QFont headline = title->font();
  headline.setWeight(QFont::DemiBold);
  headline.setPointSizeF(headline.pointSizeF() + 1);
  title->setFont(headline);
  auto* heading = makeColumn(m_content, 2);
  heading->layout()->addWidget(title);
  heading->layout()->addWidget(makeSecondaryFootnote(tr("Edit the leader key and trigger keys directly."), heading));
  content->addWidget(heading);

  auto* columns = new QHBoxLayout();
  columns->setSpacing(9);
  auto* leader = makeColumn(m_content, 6);
  leader->setFixedWidth(kColumnWidth);
  leader->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
  leader->layout()->addWidget(makeBoldLabel(tr("Leader key:"), leader));
  leader->layout()->addWidget(
      makeSecondaryFootnote(tr("(the first key you press, by default the spacebar)"), leader));
  // The view gets the draft's leader key at this moment; afterwards changes flow from the view to
  // the draft, and refresh does not write back to it.
  m_leaderView = new LeaderKeyView(
      m_state.draft().shortcutLeaderKey(),
      [this](const LeaderKeyEditorState::Result& result) {
        m_state.draft().leaderKeyEditorReported(result);
        notifyChanged();
      },
      m_leaderKeyEnvironment, leader);
  leader->layout()->addWidget(m_leaderView);
  // QLayout has no addStretch, so the cast relies on makeColumn giving its widget a QVBoxLayout.
  // The stretch keeps the column's contents at the top.
  static_cast<QVBoxLayout*>(leader->layout())->addStretch(1);
  columns->addWidget(leader);
  auto* divider = new QFrame(m_content);
  divider->setFrameShape(QFrame::VLine);
  divider->setFrameShadow(QFrame::Plain);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::WindowText, ui::SystemColors::separator(palette()));
  divider->setPalette(dividerPalette);
  columns->addWidget(divider);
  auto* keys = makeColumn(m_content, 6);
  keys->setFixedWidth(kColumnWidth);
  keys->layout()->addWidget(makeBoldLabel(tr("Action trigger keys:"), keys));
  keys->layout()->addWidget(makeSecondaryFootnote(tr("(one or more keys to press after the leader key)"), keys));
  m_chips = new QWidget(keys);
  m_chips->setObjectName(QStringLiteral("key-binding-manual-shortcut-trigger-keys"));
  auto* chipsLayout = new QHBoxLayout(m_chips);
  chipsLayout->setContentsMargins(0, 0, 0, 0);
  chipsLayout->setSpacing(2);
  keys->layout()->addWidget(m_chips);
  auto* pickerRow = new QHBoxLayout();
  m_picker = new QComboBox(keys);
  m_picker->setObjectName(QStringLiteral("key-binding-manual-shortcut-trigger-key-picker"));
  m_picker->setAccessibleName(tr("Action trigger keys:"));
  m_picker->setMaxVisibleItems(20);
  // Sizes the picker for about ten characters instead of its longest entry, so that it fits beside
  // the delete button in the fixed column.
  m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_picker->setMinimumContentsLength(10);
  // Entry 0 is the placeholder: its invalid data marks it as no key, and refreshKeys supplies its
  // text.
  m_picker->addItem(QString(), QVariant());
  for (const int keyCode : availableMainKeyCodes()) m_picker->addItem(displayString(keyCode), keyCode);
  connect(m_picker, &QComboBox::activated, this, [this](int index) {
    const QVariant code = m_picker->itemData(index);
    // Going back to the placeholder makes the picker act like a menu, and the same key can be
    // added twice in a row. The activated signal comes only from the user, so this call does not
    // run the handler again.
    m_picker->setCurrentIndex(0);
    if (!code.isValid()) return;
    m_state.draft().appendShortcutTriggerKey(code.toInt());
    notifyChanged();
  });
  pickerRow->addWidget(m_picker, 1);
  m_deleteAll = new QPushButton(tr("Delete all keys"), keys);
  m_deleteAll->setObjectName(QStringLiteral("key-binding-manual-shortcut-delete-all-keys-button"));
  // Keeps Enter from deleting the keys when this button has the focus.
  m_deleteAll->setAutoDefault(false);
  m_deleteAll->setFont(ui::captionFont(m_deleteAll->font()));
  connect(m_deleteAll, &QPushButton::clicked, this, [this] {
    m_state.draft().deleteAllShortcutTriggerKeys();
    notifyChanged();
  });
  pickerRow->addWidget(m_deleteAll);
  static_cast<QVBoxLayout*>(keys->layout())->addLayout(pickerRow);
  static_cast<QVBoxLayout*>(keys->layout())->addStretch(1);
  columns->addWidget(keys);
  static_cast<QVBoxLayout*>(content)->addLayout(columns);

  m_keyboard = new ShortcutAvailabilityKeyboard(m_content);
  m_keyboard->setObjectName(QStringLiteral("key-binding-manual-shortcut-keyboard"));
  m_keyboard->setContentAlignment(Qt::AlignHCenter);
  m_keyboard->appendKey = [this](int keyCode) {
    m_state.draft().appendShortcutTriggerKey(keyCode);
    notifyChanged();
  };
  content->addWidget(m_keyboard);

  m_validation = makeColumn(m_content, 8);
  m_validation->setObjectName(QStringLiteral("key-binding-manual-shortcut-validation"));
  content->addWidget(m_validation);
}

// Safe to call repeatedly: without a row it only hides and disables, and with one it brings each
// part up to date before the height is fitted.
void KeyBindingManualShortcutEditorSheet::refresh() {
  const auto row = m_state.manual().manualShortcutEditorRow();
  if (!row) {
    // Without its binding the sheet is empty.
    m_content->setVisible(false);
    m_save->setEnabled(false);
    return;
  }
  if (!m_built) build();
  m_content->setVisible(true);
  refreshKeys();
  const auto inputs = m_state.manual().manualKeyboardInputs(*row);
  // Rebuilding the keys would drop a key that is being pressed.
  if (m_keyboardBuiltFor != std::tuple(inputs, *row, m_context.rows())) {
    m_keyboardBuiltFor = std::tuple(inputs, *row, m_context.rows());
    m_keyboard->setModel(availabilityKeyboardModel(inputs, *row, m_context.rows()));
  }
  m_keyboard->setEnabled(true);
  refreshValidation();
  m_save->setEnabled(m_state.manual().canSaveManualShortcutEdit(*row));
  fitToScreen();
  // Controls just added show on the next turn, and only then count in the
  // content's height: fit again then, or the sheet stays squeezed.
  QTimer::singleShot(0, this, [this] { fitToScreen(); });
}

void KeyBindingManualShortcutEditorSheet::fitToScreen() {
  m_content->adjustSize();
  int wanted = m_content->sizeHint().height();
  // The parent's screen is used because, before it is shown, the sheet may not yet be on the
  // screen where it will open.
  const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
  if (screen) {
    // Room for the window manager's title bar and the buttons below, from
    // the layout (the sheet's own height is not laid out before it shows).
    const QRect available = platform::usableScreenArea(*screen);
    const QMargins margins = layout()->contentsMargins();
    const int buttons = std::max(m_cancel->sizeHint().height(), m_save->sizeHint().height());
    const int chrome = margins.top() + margins.bottom() + layout()->spacing() + buttons + 48;
    // With 30-high buttons the surroundings take 20 + 20 + 14 + 30 + 48 = 132. On 800 usable
    // pixels, content of 900 gets 668 and scrolls, while content of 500 keeps its height. On 250
    // pixels the remaining 118 is raised to the minimum of 160.
    wanted = std::min(wanted, std::max(160, available.height() - chrome));
  }
  m_scroll->setFixedHeight(wanted);
  adjustSize();
  // Before the sheet is visible its frame position is not settled, so only the height is fitted
  // then.
  if (screen && isVisible()) {
    // Grown at the bottom: moved up so that its buttons stay on screen.
    const QRect available = platform::usableScreenArea(*screen);
    QRect frame = frameGeometry();
    if (frame.bottom() > available.bottom()) frame.moveBottom(available.bottom());
    // The top is corrected last, so a frame taller than the usable area keeps its title bar
    // reachable. In an area from 0 to 799, a 600-high frame at 300 ends at 899 and is moved up to
    // 200.
    if (frame.top() < available.top()) frame.moveTop(available.top());
    if (frame.topLeft() != frameGeometry().topLeft()) move(frame.topLeft());
  }
}

void KeyBindingManualShortcutEditorSheet::refreshKeys() {
  const auto& keys = m_state.draft().shortcutTriggerKeys();
  // The placeholder and the delete button are updated before the early return, so they follow the
  // draft even when the chips stay.
  m_picker->setItemText(0, m_state.draft().triggerKeyPickerPlaceholder());
  m_deleteAll->setVisible(!keys.empty());
  // The remembered list starts out empty, just like a draft without keys. The separate flag makes
  // the first pass run anyway, so that the empty chip row gets hidden.
  if (m_keysShown && keys == m_shownKeys) return;
  m_keysShown = true;
  m_shownKeys = keys;
  auto* layout = static_cast<QHBoxLayout*>(m_chips->layout());
  // A chip's own click can lead here through notifyChanged, so the old chips must not be destroyed
  // on the spot.
  clearLayoutLater(layout);
  for (size_t i = 0; i < keys.size(); ++i) {
    // The position tells equal keys apart. It stays right because a changed list rebuilds the
    // chips: after the first of three keys is removed, the former second one gets position 0.
    const int position = int(i);
    layout->addWidget(new KeyView(
        keys[i],
        [this, position] {
          m_state.draft().removeShortcutTriggerKey(position);
          notifyChanged();
        },
        m_chips));
    // A separator follows each key but the last, so three keys have two.
    if (i + 1 < keys.size()) layout->addWidget(new QLabel(QStringLiteral(", "), m_chips));
  }
  layout->addStretch(1);
  m_chips->setVisible(!keys.empty());
}

void KeyBindingManualShortcutEditorSheet::refreshValidation() {
  const auto row = m_state.manual().manualShortcutEditorRow();
  if (!row) return;
  const bool draftPanel = m_context.purpose() == KeyBindingInspectorPurpose::draftPanel;
  // While validation is not to be shown, all four findings are treated as empty, which also clears
  // rows drawn earlier.
  const bool shows = m_state.showsEditorValidation();
  const auto message = shows ? m_state.draft().shortcutValidationMessage() : std::nullopt;
  const auto conflicts = shows ? m_state.draft().currentShortcutConflicts(*row) : std::vector<ShortcutConflict>{};
  const auto holdConflicts =
      shows ? m_state.draft().currentHoldLeaderTapBehaviorConflicts(*row) : std::vector<HoldLeaderTapBehaviorConflict>{};
  const auto reserved = shows ? m_state.draft().currentReservedTriggerConflicts(*row) : std::vector<ReservedTriggerConflict>{};
  const QString joined = findingsSignature(message, conflicts, holdConflicts, reserved);
  // Unchanged findings keep their widgets, so a refresh does not replace a row while its button is
  // being pressed.
  if (joined == m_validationSignature) return;
  m_validationSignature = joined;
  auto* layout = m_validation->layout();
  // The conflict rows' callbacks can lead back here as well, so the same rule holds as for the
  // chips: a row must outlive its own click.
  clearLayoutLater(layout);
  if (message) {
    auto* label = new ui::InspectorValidationMessage(*message, m_validation);
    QFont footnote = label->font();
    // One point smaller, but not below 7: a size of 9 becomes 8, while 7.5 stops at 7.
    footnote.setPointSizeF(std::max(7.0, footnote.pointSizeF() - 1));
    label->setFont(footnote);
    label->setObjectName(QStringLiteral("key-binding-manual-shortcut-validation-message"));
    layout->addWidget(label);
  }
  for (const auto& conflict : conflicts) {
    layout->addWidget(new ShortcutConflictRowView(
        conflict, true,
        [this] {
          // Looks the row up at the click, as the one found during this refresh may be out of date
          // by then.
          if (const auto current = m_state.manual().manualShortcutEditorRow()) m_state.recordShortcutAgain(*current);
          notifyChanged();
        },
        [this, conflict](ShortcutConflictAction, const FlatKeysAndActionRow&) {
          m_state.manual().showManualShortcutConflict(conflict);
          notifyChanged();
        },
        m_validation));
  }
  for (const auto& conflict : holdConflicts) {
    layout->addWidget(new HoldLeaderTapBehaviorConflictRowView(
        conflict, !draftPanel,
        [this, conflict](const FlatKeysAndActionRow&) {
          m_state.manual().showManualHoldLeaderTapBehaviorConflict(conflict);
          notifyChanged();
        },
        m_validation));
  }
  for (const auto& conflict : reserved) {
    // Reserved triggers are only reported here: the row gets an empty callback.
    layout->addWidget(new ReservedTriggerConflictRowView(conflict, false, {}, m_validation));
  }
  // The count is right only if clearing took the old items out of the layout at once, even where
  // their widgets go later.
  m_validation->setVisible(layout->count() > 0);
}

void KeyBindingManualShortcutEditorSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // No control of the sheet starts focused.
  QTimer::singleShot(0, this, [this] {
    if (QWidget* focused = focusWidget()) focused->clearFocus();
    fitToScreen();
  });
}

// Cancel, Escape and the window's close button all end here. The flag is set before the state
// changes because notifyChanged may lead the owner to close the sheet; that nested call then skips
// the cancelling.
void KeyBindingManualShortcutEditorSheet::reject() {
  if (!m_closing) {
    m_closing = true;
    // Passes the row given to setRow, not the one being edited, so setRow has to be called before
    // the sheet can be closed this way.
    m_state.manual().cancelManualShortcutEdit(m_sectionRow);
    notifyChanged();
  }
  QDialog::reject();
}

// The qualified call bypasses the override. The dialog's result is therefore Rejected even after a
// save, so it can't be used to tell whether the edit was kept. The flag is not reset, so an
// instance serves a single edit.
void KeyBindingManualShortcutEditorSheet::closeWithoutCancelling() {
  m_closing = true;
  QDialog::reject();
}

}  // namespace editor
