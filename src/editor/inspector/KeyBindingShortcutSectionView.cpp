/*
 * Shows one binding's shortcut and, during an edit, replaces the display box with a live editor
 * holding a recorder, a clickable keyboard and validation messages. User actions change the shared
 * ShortcutEditingState and then call notifyChanged, which leads to refresh, directly or through
 * the owner. refresh compares that state with what is on screen and opens or closes the live
 * editor and the manual sheet to match. m_keyboardClickPending freezes the keyboard between the
 * press that ends a recording and the release that picks a key. Stored signatures and snapshots
 * keep unchanged widgets from being rebuilt.
 */
#include "editor/inspector/KeyBindingShortcutSectionView.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "common/KeyNames.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/inspector/InspectorSectionView.h"
#include "editor/inspector/KeyBindingManualShortcutEditorSheet.h"
#include "editor/list/FindingViews.h"
#include "editor/recording/ShortcutAvailabilityKeyboard.h"
#include "ui/InspectorControls.h"
#include "ui/KeyBindingShortcutCapsule.h"
#include "ui/RoundedCard.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

// Empties a layout, nested ones included, but keeps the layout itself. Widgets are hidden at once
// because deleteLater leaves them in place until control returns to the event loop. Deletion is
// deferred because the call may come from a click handler of one of these very widgets. For a
// nested layout the item is the layout object, so it is emptied first and then deleted with the
// item.
void clearLayoutLater(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      clearLayoutLater(inner);
    }
    delete item;
  }
}

// Combines the keyboard inputs from the editing state with the edited row and the full set of
// rows. inputs.isEnabled is not carried over; refreshLiveEditor applies it to the widget itself.
ShortcutAvailabilityKeyboardModel availabilityKeyboardModel(
    const ShortcutKeyboardInputs& inputs, const FlatKeysAndActionRow& row,
    const std::vector<FlatKeysAndActionRow>& rows) {
  ShortcutAvailabilityKeyboardModel model;
  model.prefixKeys = inputs.prefixKeys;
  model.currentRow = row;
  model.currentLeaderKey = inputs.currentLeaderKey;
  model.candidateHoldContinuationIndexAfterAction = inputs.candidateHoldContinuationIndexAfterAction;
  model.rows = rows;
  model.reservedKeyCode = inputs.reservedKeyCode;
  model.keyRows = ShortcutAvailabilityKeyboardModel::standardKeyRows();
  model.splitLeftKeyCounts = ShortcutAvailabilityKeyboardModel::standardSplitLeftKeyCounts();
  return model;
}

// Reduces the findings to one string, so that callers can tell by a comparison whether their rows
// need rebuilding. The enabled flag is added so that switching a conflicting binding on or off
// counts as a change even if its id stays the same. The \x01 marks a missing message and keeps it
// distinct from an empty one: no message and one enabled conflict with id "a" give "\x01", "a" and
// "1", joined by newlines.
QString findingsSignature(const std::optional<QString>& message, const std::vector<ShortcutConflict>& conflicts,
                          const std::vector<HoldLeaderTapBehaviorConflict>& holdConflicts,
                          const std::vector<ReservedTriggerConflict>& reserved) {
  QStringList signature{message.value_or(QStringLiteral("\x01"))};
  for (const auto& c : conflicts) signature << c.id() << QString::number(c.conflictingRow.enabled);
  for (const auto& c : holdConflicts) signature << c.id() << QString::number(c.conflictingRow.enabled);
  for (const auto& c : reserved) signature << c.id() << QString::number(c.conflictingRow.enabled);
  return signature.join(QLatin1Char('\n'));
}

namespace {

QFont footnoteFont(const QFont& base) {
  QFont font = base;
  // One point smaller, but not below 7: 10 becomes 9, and 7.5 becomes 7. A font sized in pixels
  // reports -1 points and so also ends up at 7.
  font.setPointSizeF(std::max(7.0, base.pointSizeF() - 1));
  return font;
}

ui::InspectorValidationMessage* makeMessage(const QString& text, const QFont& font, const QString& identifier,
                                            QWidget* parent) {
  auto* message = new ui::InspectorValidationMessage(text, parent);
  message->setFont(font);
  message->setObjectName(identifier);
  return message;
}

}  // namespace

// The rounded box that shows the shortcut; a click anywhere on it begins an edit.
class KeyBindingShortcutSectionView::DisplayBox : public QWidget {
 public:
  explicit DisplayBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("key-binding-shortcut-display-control"));
    setCursor(Qt::PointingHandCursor);
  }
  std::function<void()> clicked;
  bool redOutline = false;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // The handler can hide this box by opening the live editor, but must not delete it, because
    // the box is still handling the press.
    if (event->button() == Qt::LeftButton && clicked) clicked();
    event->accept();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    const QColor stroke = redOutline ? ui::SystemColors::red(p)
                                     : ui::SystemColors::withAlpha(ui::SystemColors::separator(p), 0.5);
    ui::paintRoundedRect(painter, rect(), 6, ui::SystemColors::withAlpha(ui::SystemColors::controlBackground(p), 0.55),
                         stroke);
  }
};

// Builds the permanent widgets without filling them: the capsule, trigger text and button title
// stay empty until the first refresh, which setInputs brings about.
KeyBindingShortcutSectionView::KeyBindingShortcutSectionView(ShortcutEditingState& state,
                                                             KeyBindingInspectorActionContext& context,
                                                             ShortcutSectionEnvironment environment, QWidget* parent)
    : QWidget(parent), m_state(state), m_context(context), m_environment(std::move(environment)) {
  setObjectName(QStringLiteral("key-binding-shortcut-section"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(7);

  // Header: title, space, pencil.
  auto* header = new QHBoxLayout();
  header->setSpacing(6);
  auto* title = makeSecondaryCaption(tr("Shortcut"), true, this);
  title->setWordWrap(false);
  header->addWidget(title);
  header->addStretch(1);
  m_pencil = new QToolButton(this);
  m_pencil->setAutoRaise(true);
  m_pencil->setIcon(ui::symbolIcon(QStringLiteral("pencil")));
  m_pencil->setIconSize(QSize(14, 14));
  m_pencil->setToolTip(tr("Edit Shortcut Manually…"));
  m_pencil->setAccessibleName(tr("Edit Shortcut Manually"));
  m_pencil->setObjectName(QStringLiteral("key-binding-shortcut-title-manual-editor-button"));
  connect(m_pencil, &QToolButton::clicked, this, [this] {
    if (!m_context.canEditKeyBindings()) return;
    // Starting the edit changes the state alone. The sheet appears when the refresh that follows
    // finds this row's id in the manual state and refreshSheet creates it.
    m_state.manual().beginManualShortcutEdit(row());
    notifyChanged();
  });
  header->addWidget(m_pencil);
  column->addLayout(header);

  // The shortcut box.
  m_box = new DisplayBox(this);
  m_box->clicked = [this] {
    // Needed because the box goes on taking clicks when editing is not allowed: refreshBox
    // disables the button inside it but changes no more than the cursor of the box itself.
    if (!m_context.canEditKeyBindings()) return;
    m_state.live().beginShortcutEdit(row());
    notifyChanged();
  };
  auto* boxLayout = new QVBoxLayout(m_box);
  boxLayout->setContentsMargins(8, 7, 8, 7);
  boxLayout->setSpacing(5);
  auto* line = new QHBoxLayout();
  line->setSpacing(8);
  auto* keyboardIcon = new QLabel(m_box);
  keyboardIcon->setPixmap(ui::symbolPixmap(QStringLiteral("keyboard"), ui::SystemColors::accent(palette()),
                                           QSize(16, 16), devicePixelRatioF()));
  line->addWidget(keyboardIcon);
  m_capsule = new ui::KeyBindingShortcutCapsule(LeaderKey(), {}, m_box);
  line->addWidget(m_capsule);
  line->addStretch(1);
  line->addSpacing(6);
  m_changeButton = new QPushButton(ui::symbolIcon(QStringLiteral("record.circle")), QString(), m_box);
  m_changeButton->setObjectName(QStringLiteral("key-binding-shortcut-display-change-button"));
  m_changeButton->setAutoDefault(false);
  m_changeButton->setFont(ui::captionFont(m_changeButton->font()));
  connect(m_changeButton, &QPushButton::clicked, this, [this] {
    if (!m_context.canEditKeyBindings()) return;
    m_state.live().beginShortcutEdit(row());
    notifyChanged();
  });
  m_changeBadge =
      new ui::KeyboardHintBadge(common::shortcutText(common::kCtrlModifierFlag, QStringLiteral("1")), m_changeButton);
  line->addWidget(m_changeButton);
  boxLayout->addLayout(line);
  m_triggerText = makeSecondaryCaption(QString(), false, m_box);
  m_triggerText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  boxLayout->addWidget(m_triggerText);
  column->addWidget(m_box);

  // A lasting slot in the column. The live editor is created and deleted inside it, so it always
  // appears between the box and the section messages.
  m_liveHolder = makeColumn(this, 0);
  column->addWidget(m_liveHolder);

  m_saveAttemptMessage =
      makeMessage(QString(), ui::captionFont(font()), QStringLiteral("key-binding-shortcut-section-validation-message"), this);
  column->addWidget(m_saveAttemptMessage);
  m_sectionConflicts = makeColumn(this);
  m_sectionConflicts->setObjectName(QStringLiteral("key-binding-shortcut-section-conflicts"));
  column->addWidget(m_sectionConflicts);
}

// The sheet is a child of this view and its changed callback captures this. Deleting it here,
// rather than leaving it to the base class, means it goes while the members that callback uses
// still exist; disconnecting first keeps its signals from arriving during the teardown.
KeyBindingShortcutSectionView::~KeyBindingShortcutSectionView() {
  if (m_sheet) {
    m_sheet->disconnect(this);
    delete m_sheet;
  }
}

QWidget* KeyBindingShortcutSectionView::displayControl() const { return m_box; }

// The stored row with the draft's unsaved edits applied. Handlers call this when they fire instead
// of capturing a row, so they act on the draft as it is at that moment.
FlatKeysAndActionRow KeyBindingShortcutSectionView::row() const { return m_state.draft().effectiveRow(m_inputs.row); }

// Once changed is set, this view does not redraw itself after an action; the owner has to do that
// from the callback, for example through setInputs.
void KeyBindingShortcutSectionView::notifyChanged() {
  if (changed) {
    changed();
  } else {
    refresh();
  }
}

void KeyBindingShortcutSectionView::setInputs(Inputs inputs) {
  m_inputs = std::move(inputs);
  refresh();
}

void KeyBindingShortcutSectionView::refresh() {
  // Steps below may call back into notifyChanged. A nested refresh would find the live editor or
  // the sheet half built, so it returns at once; the request is dropped, not queued.
  if (m_refreshing) return;
  m_refreshing = true;
  const FlatKeysAndActionRow current = row();
  const bool liveOpen = m_state.live().isLiveEditorOpen(current);
  m_pencil->setEnabled(m_context.canEditKeyBindings());
  m_box->setVisible(!liveOpen);
  if (!liveOpen) refreshBox();
  if (liveOpen) {
    // An open editor belongs to the row it was built for. When another row with an open edit is
    // shown, the editor is built anew instead of being handed over.
    if (!m_live || m_liveRowID != current.id) openLiveEditor();
    refreshLiveEditor();
  } else if (m_live) {
    closeLiveEditor();
  }

  const bool showsMessages = m_context.showsShortcutValidationMessages();
  const bool saveMessage = showsMessages && m_inputs.saveAttemptShortcutValidationMessage.has_value();
  m_saveAttemptMessage->setVisible(saveMessage);
  if (saveMessage) m_saveAttemptMessage->setMessage(*m_inputs.saveAttemptShortcutValidationMessage);
  refreshSectionConflicts();
  refreshSheet();
  m_refreshing = false;
}

// Runs only while the live editor is closed, since the box is hidden otherwise. The values come
// from row(), so draft changes show here too.
void KeyBindingShortcutSectionView::refreshBox() {
  const FlatKeysAndActionRow current = row();
  const bool canEdit = m_context.canEditKeyBindings();
  const QString help = conflictTriggerText(current);
  m_capsule->setShortcut(current.leaderKey, current.keys);
  m_capsule->setToolTip(help);
  m_triggerText->setText(help);
  m_triggerText->setToolTip(help);
  const QString title = ShortcutEditingState::displayButtonTitle(current);
  m_changeButton->setText(title);
  m_changeButton->setAccessibleName(title);
  m_changeButton->setToolTip(ShortcutEditingState::displayButtonHelpText(current));
  m_changeButton->setEnabled(canEdit);
  m_changeBadge->setActive(m_inputs.hintsActive);
  m_box->setCursor(canEdit ? Qt::PointingHandCursor : Qt::ArrowCursor);
  const bool red = m_state.showsSaveAttemptMessage(m_inputs.saveAttemptShortcutValidationMessage);
  // redOutline is a plain field that paintEvent reads, so a change needs an explicit update to
  // become visible.
  if (m_box->redOutline != red) {
    m_box->redOutline = red;
    m_box->update();
  }
}

void KeyBindingShortcutSectionView::openLiveEditor() {
  if (m_live) closeLiveEditor();
  const FlatKeysAndActionRow current = row();
  // Must follow the closeLiveEditor call above, which clears m_liveRowID. Without the id the next
  // refresh would build the editor again.
  m_liveRowID = current.id;
  m_live = makeColumn(m_liveHolder);
  m_live->setObjectName(QStringLiteral("key-binding-shortcut-editor"));
  auto* layout = static_cast<QVBoxLayout*>(m_live->layout());

  ShortcutRecorderController::Inputs inputs;
  inputs.leaderKey = m_state.draft().shortcutLeaderKey();
  inputs.triggerKeys = m_state.draft().shortcutTriggerKeys();
  inputs.startsRecordingOnAppear = true;
  inputs.showsRecordingCancelButton = false;
  inputs.isCompact = true;
  // An empty optional means that recording has stopped. The recorder supplies no mouse event here,
  // so pressIsOnLiveKeyboard works out from the current button and pointer state whether a key is
  // being pressed.
  inputs.recordingStateChanged = [this](const std::optional<ShortcutRecordingState>& recording) {
    // A press on a key of the availability keyboard ends the recording (a
    // click outside the recorder) before the key is clicked: the keyboard
    // stays as built until the click completes, and then receives the key.
    if (!recording && !m_keyboardClickPending && pressIsOnLiveKeyboard()) {
      // didClickOutsideWhileRecording returns early while this is set. The outcome is then decided
      // either by appendKey or by the timer in awaitKeyboardClick.
      m_keyboardClickPending = true;
      awaitKeyboardClick();
    }
    m_state.live().recordingStateChanged(recording);
    // A recorder that stops because its window is going away redraws nothing.
    // Otherwise the redraw waits for the next turn: this may run inside the
    // press that the key under the pointer has yet to receive.
    if (isVisible()) {
      QTimer::singleShot(0, this, [this] {
        // Visibility is tested again because the view may have been hidden between queuing the
        // redraw and running it.
        if (isVisible()) notifyChanged();
      });
    }
  };
  inputs.didRecord = [this](const ShortcutRecordingState::RecordedShortcut& shortcut) {
    m_state.live().didRecord(row(), shortcut.leaderKey, shortcut.triggerKeys);
    notifyChanged();
  };
  inputs.didCancel = [this] {
    m_state.live().didCancelRecording(row());
    notifyChanged();
  };
  inputs.didClickOutsideWhileRecording = [this] {
    // A key of the availability keyboard takes the click, not the recorder.
    if (m_keyboardClickPending) return;
    m_state.live().didClickOutsideWhileRecording(row());
    notifyChanged();
  };
  // Stored now so that refreshLiveEditor, which runs right after this, does not take the current
  // token for a new restart request.
  m_recorderToken = m_state.live().shortcutRecorderRestartToken();
  m_recorder = new ShortcutRecorderView(std::move(inputs), m_environment.recorder, m_live);
  m_recorder->setRestartToken(m_recorderToken);
  layout->addWidget(m_recorder);

  m_keyboard = new ShortcutAvailabilityKeyboard(m_live);
  // The new keyboard has no model yet. An old snapshot that happened to match would make
  // refreshLiveEditor skip setModel.
  m_keyboardBuiltFor.reset();
  m_keyboard->setContentAlignment(Qt::AlignHCenter);
  // Completes a click on a key. Clearing the flag first turns the waiting timer into a no-op and
  // lets the following refresh update the keyboard again. The key is judged against
  // m_keyboardAsBuilt, the inputs behind the keys the user saw, because the state has moved on
  // since the recording ended.
  m_keyboard->appendKey = [this](int keyCode) {
    m_keyboardClickPending = false;
    m_state.live().liveKeyboardKeyClicked(row(), m_keyboardAsBuilt, keyCode);
    notifyChanged();
  };
  layout->addWidget(m_keyboard);

  m_liveMessages = makeColumn(m_live);
  // The message column is new and empty, so a signature left from an earlier editor must not
  // suppress filling it.
  m_liveMessagesSignature.clear();
  layout->addWidget(m_liveMessages);

  // For other purposes the live editor has no Cancel or Save button and no Return shortcut of its
  // own.
  if (m_context.purpose() == KeyBindingInspectorPurpose::inspector) {
    auto* buttons = new QHBoxLayout();
    m_cancelButton = new QPushButton(tr("Cancel"), m_live);
    m_cancelButton->setObjectName(QStringLiteral("key-binding-shortcut-change-cancel-button"));
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
      m_state.live().resetShortcutEditor();
      notifyChanged();
    });
    m_saveButton = new QPushButton(tr("Save"), m_live);
    m_saveButton->setObjectName(QStringLiteral("key-binding-shortcut-change-save-button"));
    m_saveButton->setAutoDefault(false);
    // Shared by the button and by the Return and Enter shortcuts. The shortcuts do not pass
    // through the button, so its enabled state is tested here.
    auto save = [this] {
      if (!m_saveButton || !m_saveButton->isEnabled()) return;
      m_state.live().saveShortcutEdit(row());
      notifyChanged();
    };
    connect(m_saveButton, &QPushButton::clicked, this, save);
    // The window's default action while the editor is open: Return saves.
    // Only while Save is enabled, so another panel's Return is not made ambiguous.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
      // Being children of the Save button, the shortcuts are deleted along with it, and
      // refreshLiveEditor can find them there to switch them on and off.
      auto* shortcut = new QShortcut(QKeySequence(key), m_saveButton);
      shortcut->setContext(Qt::WindowShortcut);
      connect(shortcut, &QShortcut::activated, this, save);
    }
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(m_saveButton);
    layout->addLayout(buttons);
  }
  m_liveHolder->layout()->addWidget(m_live);
  m_live->show();
}

void KeyBindingShortcutSectionView::closeLiveEditor() {
  // Cleared even when no editor is open, so a timer still waiting for a key click finds nothing to
  // do.
  m_keyboardClickPending = false;
  m_liveRowID.reset();
  if (!m_live) return;
  // The recorder may be running the handler that closed it.
  m_live->hide();
  m_live->deleteLater();
  m_live = nullptr;
}

// Tells whether the left button is down over the keyboard at this moment. A hidden or disabled
// keyboard cannot take a key, so the press then counts as a click outside. Gaps between the keys
// count as keyboard; a release there is settled by awaitKeyboardClick.
bool KeyBindingShortcutSectionView::pressIsOnLiveKeyboard() const {
  if (!m_keyboard || !m_keyboard->isEnabled() || !m_keyboard->isVisible()) return false;
  if (!(QApplication::mouseButtons() & Qt::LeftButton)) return false;
  return m_keyboard->rect().contains(m_keyboard->mapFromGlobal(QCursor::pos()));
}

// Looks every 30 ms until the left button is up. If it is released after 70 ms, the checks at
// about 30 and 60 ms wait again and the one at about 90 ms decides. Qt updates mouseButtons() as
// it handles the release, so a clicked key has already run appendKey and cleared the flag by then.
void KeyBindingShortcutSectionView::awaitKeyboardClick() {
  // The release lands on a key (appendKey ends the wait) or elsewhere.
  QTimer::singleShot(30, this, [this] {
    if (!m_keyboardClickPending) return;
    if (QApplication::mouseButtons() & Qt::LeftButton) {
      awaitKeyboardClick();
      return;
    }
    m_keyboardClickPending = false;
    // No key took the release, so the outside click that didClickOutsideWhileRecording held back
    // is reported now.
    m_state.live().didClickOutsideWhileRecording(row());
    notifyChanged();
  });
}

void KeyBindingShortcutSectionView::refreshLiveEditor() {
  const FlatKeysAndActionRow current = row();
  if (m_recorder) {
    const int token = m_state.live().shortcutRecorderRestartToken();
    // A changed token is the state's request to restart the recorder. The draft's shortcut is set
    // before the token is passed on, so that the restart begins from it. A running recording is
    // not given the draft's shortcut, which would replace the keys being entered.
    if (token != m_recorderToken) {
      m_recorderToken = token;
      if (!m_recorder->controller().isRecording()) {
        m_recorder->setShortcut(m_state.draft().shortcutLeaderKey(), m_state.draft().shortcutTriggerKeys());
      }
      m_recorder->setRestartToken(token);
    } else if (!m_recorder->controller().isRecording()) {
      m_recorder->setShortcut(m_state.draft().shortcutLeaderKey(), m_state.draft().shortcutTriggerKeys());
    }
  }
  // While a click on the keyboard is under way the keyboard stays as built.
  if (m_keyboard && !m_keyboardClickPending) {
    const auto inputs = m_state.live().liveKeyboardInputs(current);
    // Kept for appendKey, and left alone along with the keyboard while a click is pending, so that
    // the two describe the same keys.
    m_keyboardAsBuilt = inputs;
    // Rebuilding the keys would drop a key that is being pressed.
    if (m_keyboardBuiltFor != std::tuple(inputs, current, m_context.rows())) {
      m_keyboardBuiltFor = std::tuple(inputs, current, m_context.rows());
      m_keyboard->setModel(availabilityKeyboardModel(inputs, current, m_context.rows()));
    }
    // Set on each pass that reaches here, since the model does not carry the enabled state.
    m_keyboard->setEnabled(inputs.isEnabled);
  }
  if (m_saveButton) {
    const bool canSave = m_state.live().canSaveShortcutEdit(current);
    m_saveButton->setEnabled(canSave);
    for (auto* shortcut : m_saveButton->findChildren<QShortcut*>()) shortcut->setEnabled(canSave);
  }
  refreshLiveMessages();
}

// Rebuilds the findings under the recorder from the draft. Nothing shows until the state allows
// editor validation, and conflicts also need the draft's consent; a message can therefore appear
// without conflicts. Reserved triggers are listed for the inspector purpose alone.
void KeyBindingShortcutSectionView::refreshLiveMessages() {
  if (!m_liveMessages) return;
  const FlatKeysAndActionRow current = row();
  const bool inspector = m_context.purpose() == KeyBindingInspectorPurpose::inspector;
  const bool shows = m_state.showsEditorValidation();
  const bool conflictsShown = shows && m_state.draft().shouldShowShortcutConflicts();
  const auto message = shows ? m_state.draft().shortcutValidationMessage() : std::nullopt;
  const auto conflicts = conflictsShown ? m_state.draft().currentShortcutConflicts(current) : std::vector<ShortcutConflict>{};
  const auto holdConflicts =
      conflictsShown ? m_state.draft().currentHoldLeaderTapBehaviorConflicts(current) : std::vector<HoldLeaderTapBehaviorConflict>{};
  const auto reserved = conflictsShown && inspector ? m_state.draft().currentReservedTriggerConflicts(current)
                                                    : std::vector<ReservedTriggerConflict>{};
  const QString joined = findingsSignature(message, conflicts, holdConflicts, reserved);
  // Refreshes are frequent, and replacing identical rows would take a button away from under a
  // press in progress.
  if (joined == m_liveMessagesSignature) return;
  m_liveMessagesSignature = joined;

  auto* layout = m_liveMessages->layout();
  clearLayoutLater(layout);
  if (message) {
    layout->addWidget(makeMessage(*message, footnoteFont(font()),
                                  QStringLiteral("key-binding-shortcut-editor-validation-message"), m_liveMessages));
  }
  if (!conflicts.empty()) {
    auto* column = makeColumn(m_liveMessages);
    column->setObjectName(QStringLiteral("key-binding-shortcut-editor-conflicts"));
    for (const auto& conflict : conflicts) {
      column->layout()->addWidget(new ShortcutConflictRowView(
          conflict, true,
          [this] {
            m_state.recordShortcutAgain(row());
            notifyChanged();
          },
          [this, conflict](ShortcutConflictAction, const FlatKeysAndActionRow&) {
            // The conflict is captured by value because the vector it comes from is a local of
            // this refresh and is gone by the time of a click. The requested action is ignored
            // here: the state shows the conflict whichever one was chosen.
            m_state.live().showLiveShortcutConflict(conflict);
            notifyChanged();
          },
          column));
    }
    layout->addWidget(column);
  }
  if (!holdConflicts.empty()) {
    auto* column = makeColumn(m_liveMessages);
    for (const auto& conflict : holdConflicts) {
      column->layout()->addWidget(new HoldLeaderTapBehaviorConflictRowView(
          conflict, true,
          [this, conflict](const FlatKeysAndActionRow&) {
            m_state.live().showLiveHoldLeaderTapBehaviorConflict(conflict);
            notifyChanged();
          },
          column));
    }
    layout->addWidget(column);
  }
  if (!reserved.empty()) {
    auto* column = makeColumn(m_liveMessages);
    for (const auto& conflict : reserved) {
      column->layout()->addWidget(new ReservedTriggerConflictRowView(conflict, false, {}, column));
    }
    layout->addWidget(column);
  }
  // The old items left the layout at once even though their widgets are deleted later, so the
  // count covers just what was added above.
  m_liveMessages->setVisible(layout->count() > 0);
}

// Shows the conflicts supplied in the inputs, whereas refreshLiveMessages asks the draft for them.
// While hidden the signature is empty, and while shown it starts with \x01, so hiding clears the
// rows and showing them again builds new ones.
void KeyBindingShortcutSectionView::refreshSectionConflicts() {
  const FlatKeysAndActionRow current = row();
  const bool shows = m_state.showsSectionConflictRows(current, !m_inputs.conflicts.empty());
  const QString joined = shows ? findingsSignature(std::nullopt, m_inputs.conflicts) : QString();
  // Comes before the early return so that visibility is applied even when the rows are unchanged.
  m_sectionConflicts->setVisible(shows);
  if (joined == m_sectionConflictsSignature) return;
  m_sectionConflictsSignature = joined;
  clearLayoutLater(m_sectionConflicts->layout());
  if (!shows) return;
  for (const auto& conflict : m_inputs.conflicts) {
    m_sectionConflicts->layout()->addWidget(new ShortcutConflictRowView(
        conflict, true,
        [this] {
          m_state.recordShortcutAgain(row());
          notifyChanged();
        },
        [this, conflict](ShortcutConflictAction action, const FlatKeysAndActionRow&) {
          // Unlike the rows in the live editor, these pass the chosen action on to the context's
          // handler.
          m_context.shortcutConflictActionHandler(conflict, action);
          notifyChanged();
        },
        m_sectionConflicts));
  }
}

// Makes the sheet follow the manual state: it exists while the id stored there equals this row's
// id. An edit begun for another row, or none at all, closes it.
void KeyBindingShortcutSectionView::refreshSheet() {
  const std::optional<QUuid> sheetRowID = m_state.manual().manualShortcutEditorRowID();
  const bool open = sheetRowID && *sheetRowID == m_inputs.row.id;
  if (!open) {
    if (m_sheet) {
      KeyBindingManualShortcutEditorSheet* sheet = m_sheet;
      // Forgotten before it is closed, so that code reached through the closing sheet no longer
      // finds it in m_sheet.
      m_sheet = nullptr;
      sheet->disconnect(this);
      sheet->closeWithoutCancelling();
      // Deferred because the sheet's own changed callback may have led here, with its handler
      // still running.
      sheet->deleteLater();
    }
    return;
  }
  if (!m_sheet) {
    m_sheet = new KeyBindingManualShortcutEditorSheet(m_state, m_context, m_environment.leaderKey, this);
    m_sheet->changed = [this] { notifyChanged(); };
    // The sheet gets the stored row, without the draft applied, and gets it before opening so that
    // it does not appear without one.
    m_sheet->setRow(m_inputs.row);
    m_sheet->open();
  } else {
    m_sheet->setRow(m_inputs.row);
  }
  m_sheet->refresh();
}

}  // namespace editor
