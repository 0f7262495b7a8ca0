/*
 * Builds the form that edits one leader key and hands the outcome of an edit to a handler. Data
 * runs in a loop: a control's signal writes the choice into m_state, refresh() copies m_state back
 * into the controls and picks the pages to show, and handleChange() passes on m_state.result().
 * The custom key-code fields and the tap recorder skip refresh() and go straight from their
 * callback to m_state and handleChange(). refresh() has to stay silent, or merely showing the
 * state would count as an edit.
 */
#include "editor/recording/LeaderKeyView.h"

#include "editor/recording/KeyCodeRecorder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include "ui/FittingStack.h"
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/recording/ConfigurationLeaderKeyView.h"
#include "editor/recording/KeyCodeDisplayer.h"
#include "model/KeyCodes.h"
#include "ui/SymbolIcon.h"

namespace editor {

using HoldForm = LeaderKeyEditorState::HoldForm;
using KeepOption = LeaderKeyEditorState::OptionForHoldAndKeepTapFunction;
using RemoveOption = LeaderKeyEditorState::OptionForHoldAndRemoveTapFunction;

// ---- Numeric field

NumericKeyCodeTextField::NumericKeyCodeTextField(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("key-binding-leader-custom-key-code-field"));
  setPlaceholderText(tr("Key code"));
  setMaximumWidth(160);
  // textEdited fires for typing and pasting but not for setText(), so a value written by the view
  // itself neither runs the filter nor reaches didChange.
  connect(this, &QLineEdit::textEdited, this, [this] { filterText(); });
}

// Decides about a press before QLineEdit sees it. Pasted text gets past this check as a shortcut
// and is reduced to digits by filterText().
void NumericKeyCodeTextField::keyPressEvent(QKeyEvent* event) {
  const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  const QString characters = event->text();
  // Backspace carries unprintable text and an arrow key carries none, so both count as special;
  // the key range also catches such keys by their code. A plain "a" is printable and outside the
  // range, so it is not special.
  const bool special = characters.isEmpty() || !characters.front().isPrint() ||
                       (event->key() >= Qt::Key_Escape && event->key() <= Qt::Key_Direction_R);
  if (!LeaderKeyEditorState::shouldAllowKeyDown(shortcut, special, characters)) {
    // An ignored event would travel on to the parent widget, so a dropped press is accepted.
    event->accept();  // dropped without a sound
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void NumericKeyCodeTextField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // QLineEdit may select its text on gaining focus, and a mouse press places the cursor just after
  // that. The zero timer runs later than both, so the cursor ends behind the last digit with
  // nothing selected. With this as context, the call is dropped if the field is gone by then.
  QTimer::singleShot(0, this, [this] { setCursorPosition(static_cast<int>(text().size())); });
}

// Pasting "a1b2" leaves "12" with the cursor at 2, and didChange gets "12". A sign is removed too,
// although parseCustomKeyCode() accepts one. The setText() here emits no textEdited, so the filter
// does not call itself.
void NumericKeyCodeTextField::filterText() {
  const QString filtered = LeaderKeyEditorState::digitsOnly(text());
  if (filtered != text()) setText(filtered);
  setCursorPosition(static_cast<int>(filtered.size()));
  if (didChange) didChange(filtered);
}

// ---- Editor

QUrl LeaderKeyView::helpURL() { return QUrl(QStringLiteral("https://orvane.tirl.name/references/leader-key")); }

// m_state must be seeded before the body runs, because customKeyCodeBlock() reads the custom texts
// from it while the pages are being built.
LeaderKeyView::LeaderKeyView(const LeaderKey& initialLeaderKey,
                             std::function<void(const LeaderKeyEditorState::Result&)> newLeaderKeyResultHandler,
                             Environment environment, QWidget* parent)
    : QWidget(parent),
      m_state(initialLeaderKey),
      m_handler(std::move(newLeaderKeyResultHandler)),
      m_environment(std::move(environment)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  auto* kindRow = new QHBoxLayout();
  kindRow->setSpacing(6);
  m_kindPicker = new QComboBox(this);
  m_kindPicker->setObjectName(QStringLiteral("key-binding-leader-kind-picker"));
  m_kindPicker->setToolTip(tr("Keep the default value if you are new to Orvane."));
  // The kind is stored as item data, so neither the activated handler nor refresh() depends on the
  // order of the entries.
  for (LeaderKey::Kind kind : allCases<LeaderKey::Kind>()) {
    m_kindPicker->addItem(LeaderKey::title(kind), static_cast<int>(kind));
  }
  auto* help = new QToolButton(this);
  help->setObjectName(QStringLiteral("key-binding-leader-help-button"));
  help->setIcon(ui::symbolIcon(QStringLiteral("questionmark.circle"), QPalette::PlaceholderText));
  help->setAccessibleName(tr("Open leader key help"));
  help->setToolTip(tr("Open leader key help"));
  help->setAutoRaise(true);
  connect(help, &QToolButton::clicked, this, [this] {
    if (m_environment.openURL) {
      m_environment.openURL(helpURL());
    } else {
      QDesktopServices::openUrl(helpURL());
    }
  });
  kindRow->addWidget(m_kindPicker);
  kindRow->addWidget(help);
  kindRow->addStretch(1);
  column->addLayout(kindRow);

  m_forms = new ui::FittingStack(this);
  column->addWidget(m_forms);

  // Hold form.
  auto* holdPage = new QWidget(m_forms);
  auto* holdColumn = new QVBoxLayout(holdPage);
  holdColumn->setContentsMargins(0, 0, 0, 0);
  holdColumn->setSpacing(6);
  m_keepTap = new QCheckBox(tr("Keep quick tap behavior"), holdPage);
  m_keepTap->setObjectName(QStringLiteral("key-binding-leader-keep-tap-function-toggle"));
  m_keepTap->setToolTip(tr("A quick tap keeps the key's original behavior. Holding the key activates Orvane instead."));
  holdColumn->addWidget(m_keepTap);
  m_holdChoices = new ui::FittingStack(holdPage);
  holdColumn->addWidget(m_holdChoices);

  auto* keepPage = new QWidget(m_holdChoices);
  auto* keepColumn = new QVBoxLayout(keepPage);
  keepColumn->setContentsMargins(0, 0, 0, 0);
  keepColumn->setSpacing(6);
  m_holdKeyGroup = new QButtonGroup(this);
  auto* holdKeyPicker = new QWidget(keepPage);
  holdKeyPicker->setObjectName(QStringLiteral("key-binding-leader-hold-key-picker"));
  auto* radioRow = new QVBoxLayout(holdKeyPicker);
  radioRow->setContentsMargins(0, 0, 0, 0);
  radioRow->setSpacing(4);
  // The enum value doubles as the button id: refresh() finds the button by it, and the idClicked
  // handler casts it back.
  for (auto [option, title] : {std::pair{KeepOption::space, tr("Space")}, std::pair{KeepOption::custom, tr("Custom key code")}}) {
    auto* button = new QRadioButton(title, holdKeyPicker);
    m_holdKeyGroup->addButton(button, static_cast<int>(option));
    radioRow->addWidget(button);
  }
  keepColumn->addWidget(holdKeyPicker);
  // m_keepField is set through the reference parameter. The block starts as a child of this view
  // and moves to keepPage when the layout takes it.
  m_keepCustomBlock = customKeyCodeBlock(HoldForm::keepsTapFunction, m_keepField);
  keepColumn->addWidget(m_keepCustomBlock);
  m_holdChoices->addPage(keepPage);

  auto* removePage = new QWidget(m_holdChoices);
  auto* removeColumn = new QVBoxLayout(removePage);
  removeColumn->setContentsMargins(0, 0, 0, 0);
  removeColumn->setSpacing(6);
  auto* selectRow = new QHBoxLayout();
  selectRow->setSpacing(8);
  selectRow->addWidget(new QLabel(tr("Select a key:"), removePage));
  m_removePicker = new QComboBox(removePage);
  m_removePicker->setObjectName(QStringLiteral("key-binding-leader-remove-tap-key-picker"));
  // -1 marks "no key" and -2 a custom code. The activated handler and refresh() use the same two
  // numbers, so the three places must agree. The blank entry stays first because refresh() falls
  // back to index 0.
  m_removePicker->addItem(QString(), -1);
  for (int code : LeaderKeyEditorState::suggestionKeyCodes()) m_removePicker->addItem(displayString(code), code);
  m_removePicker->addItem(tr("Custom key code"), -2);
  selectRow->addWidget(m_removePicker);
  selectRow->addStretch(1);
  removeColumn->addLayout(selectRow);
  m_removeCustomBlock = customKeyCodeBlock(HoldForm::removesTapFunction, m_removeField);
  removeColumn->addWidget(m_removeCustomBlock);
  m_holdChoices->addPage(removePage);
  holdColumn->addStretch(1);
  // refresh() selects pages by number, so the order of the addPage() calls matters: hold is 0 and
  // tap is 1 here, and in m_holdChoices keeping the tap is 0 and removing it is 1.
  m_forms->addPage(holdPage);

  // Tap form: built when first shown, so its state is seeded from what the editor holds then.
  m_tapPage = new QWidget(m_forms);
  auto* tapColumn = new QVBoxLayout(m_tapPage);
  tapColumn->setContentsMargins(0, 0, 0, 0);
  m_forms->addPage(m_tapPage);

  // Runs before the signals below are connected, so putting the initial leader into these controls
  // does not come back as an edit.
  refresh();

  // activated reports a user's pick and not setCurrentIndex(), which lets refresh() set the index
  // freely.
  connect(m_kindPicker, &QComboBox::activated, this, [this](int index) {
    m_state.currentKind = static_cast<LeaderKey::Kind>(m_kindPicker->itemData(index).toInt());
    refresh();
    handleChange();
  });
  // Unlike activated and idClicked, toggled also fires when code changes the box, so a value the
  // state already holds is ignored.
  connect(m_keepTap, &QCheckBox::toggled, this, [this](bool on) {
    if (on == m_state.keepsTapFunctionForLeaderKeyHold) return;
    m_state.keepsTapFunctionForLeaderKeyHold = on;
    refresh();
    handleChange();
  });
  connect(m_holdKeyGroup, &QButtonGroup::idClicked, this, [this](int id) {
    m_state.optionForHoldAndKeepTapFunction = static_cast<KeepOption>(id);
    refresh();
    handleChange();
    if (m_state.optionForHoldAndKeepTapFunction == KeepOption::custom) clearFocusedControl();
  });
  connect(m_removePicker, &QComboBox::activated, this, [this](int index) {
    const int data = m_removePicker->itemData(index).toInt();
    m_state.optionForHoldAndRemoveTapFunction =
        data == -1 ? RemoveOption::unselected() : data == -2 ? RemoveOption::custom() : RemoveOption::key(data);
    refresh();
    handleChange();
    if (data == -2) clearFocusedControl();
  });
}

// Builds the field and lookup for one hold form. The form is captured by the callbacks, so the two
// blocks share this code but write to separate texts.
QWidget* LeaderKeyView::customKeyCodeBlock(HoldForm form, NumericKeyCodeTextField*& field) {
  auto* block = new QWidget(this);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  field = new NumericKeyCodeTextField(block);
  field->setText(m_state.customKeyCodeText(form));
  // Text equal to the stored one is not reported again, for example when a typed character was
  // filtered out.
  field->didChange = [this, form](const QString& text) {
    if (m_state.customKeyCodeText(form) == text) return;
    m_state.customKeyCodeText(form) = text;
    handleChange();
  };
  // Capturing field copies the pointer, not the reference parameter, so the callback stays valid
  // after this method returns. setText() does not trigger didChange, hence the explicit
  // handleChange(). The recorder is passed as a function so that it is not created until a lookup
  // asks for it.
  auto* lookup = new KeyCodeDisplayer(
      [this, form, field](int keyCode) {
        m_state.useLookedUpKeyCode(form, keyCode);
        field->setText(m_state.customKeyCodeText(form));
        handleChange();
      },
      block, [this] { return keyCodeRecorder(); });
  column->addWidget(field);
  column->addWidget(lookup);
  return block;
}

// Copies m_state into the controls and never calls handleChange() directly. Handlers change
// m_state first and then call this.
void LeaderKeyView::refresh() {
  const bool tap = m_state.currentKind == LeaderKey::Kind::tap;
  m_kindPicker->setCurrentIndex(m_kindPicker->findData(static_cast<int>(m_state.currentKind)));
  // Without a store the tap page stays empty and the next refresh() tries again. Once built, the
  // view is kept, and its callback updates m_state.optionForTap.
  if (tap && !m_tapView) {
    auto* store = m_environment.shortcutStore;
    if (store) {
      m_tapView = new ConfigurationLeaderKeyView(
          *store, ConfigurationLeaderKeyState::kRecorderName, m_state.optionForTap,
          [this](const std::optional<HotKey>& hotKey) {
            m_state.optionForTap = hotKey;
            handleChange();
          },
          [engine = m_environment.engine](bool focused) {
            // Leaders and bindings must not fire while a combination is typed.
            // (A copy: the recorder reports its last focus loss while this
            // editor is being destroyed.)
            if (focused) {
              engine.switchOff();
            } else {
              engine.switchOn();
            }
          },
          m_tapPage);
      m_tapPage->layout()->addWidget(m_tapView);
    }
  }
  m_forms->setCurrentIndex(tap ? 1 : 0);
  // Blocks toggled until the end of the method, so setChecked() cannot start another refresh and
  // report.
  const QSignalBlocker blockToggle(m_keepTap);
  m_keepTap->setChecked(m_state.keepsTapFunctionForLeaderKeyHold);
  m_holdChoices->setCurrentIndex(m_state.keepsTapFunctionForLeaderKeyHold ? 0 : 1);
  m_holdKeyGroup->button(static_cast<int>(m_state.optionForHoldAndKeepTapFunction))->setChecked(true);
  m_keepCustomBlock->setVisible(m_state.optionForHoldAndKeepTapFunction == KeepOption::custom);
  const auto& remove = m_state.optionForHoldAndRemoveTapFunction;
  const int removeData = remove.kind == RemoveOption::Kind::unselected ? -1
                         : remove.kind == RemoveOption::Kind::custom   ? -2
                                                                       : remove.keyCode;
  // findData() gives -1 for a code that has no entry; std::max turns that into 0, the blank entry,
  // instead of clearing the picker.
  m_removePicker->setCurrentIndex(std::max(0, m_removePicker->findData(removeData)));
  m_removeCustomBlock->setVisible(remove.kind == RemoveOption::Kind::custom);
}

void LeaderKeyView::handleChange() {
  if (m_handler) m_handler(m_state.result());
}

// Takes the focus away one event-loop turn later, after the click that led here is done. The timer
// dies with this view, while the QPointer covers the window being deleted first. A window that is
// not active keeps its focus widget.
void LeaderKeyView::clearFocusedControl() {
  QPointer<QWidget> top = window();
  QTimer::singleShot(0, this, [top] {
    if (!top || !top->isActiveWindow()) return;
    if (QWidget* focused = top->focusWidget()) focused->clearFocus();
  });
}

}  // namespace editor

namespace editor {

// The recorder made here is stored in m_environment, so both hold forms and later lookups share
// one. A recorder supplied by the caller is used as it is.
std::shared_ptr<KeyCodeRecorder> LeaderKeyView::keyCodeRecorder() {
  if (!m_environment.keyCodeRecorder) m_environment.keyCodeRecorder = std::make_shared<KeyCodeRecorder>(m_environment.keyObserver);
  return m_environment.keyCodeRecorder;
}

}  // namespace editor
