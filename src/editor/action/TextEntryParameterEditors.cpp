// Shell command, menu command, input method and insert text: the kinds edited
// through free text or a list choice.

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/KeyNames.h"
#include "common/UserAccount.h"
#include "editor/EditorText.h"
#include "editor/action/ActionEditorDraft.h"
#include "editor/action/ActionEditorWidgets.h"
#include "editor/action/ActionParameterEditor.h"
#include "editor/action/InputSourceList.h"
#include "editor/action/InsertTextEditing.h"
#include "ui/RoundedCard.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

using P = ActionEditorParams;
using Mode = Action::Kind::InsertTextInfo::Mode;

// The login shell is looked up on each call, so the caption names whatever shell the account
// reports when the editor is built.
QString shellCommandNote() {
  // Commands run in the user's login shell (see the executor), so name it.
  return QObject::tr("Runs with %1 -lc.").arg(common::account::loginShell());
}

namespace {

// Marks a widget with the hint for the Ctrl modifier plus 3. The badge is handed its target and no
// pointer is kept here. The text editors pass their whole property row, while the insert text
// editor passes its pasting button.
void badge(QWidget* target, const ParameterEditorContext& context) {
  auto* hint = new ui::KeyboardHintBadge(common::shortcutText(common::kCtrlModifierFlag, QStringLiteral("3")), target);
  hint->setActive(context.hintsActive);
}

// ---- Shell command

class ShellCommandEditor final : public ActionParameterEditor {
 public:
  // Builds one row holding the editor and its caption. Edits leave through context.commit as a
  // complete new record, and stored values come back in through setParams.
  explicit ShellCommandEditor(const ParameterEditorContext& context) {
    auto* column = new QWidget;
    auto* stack = stackLayout(column, 4);
    m_editor = new OutlinedTextEditor(72, 96, 128);
    m_editor->editor()->setObjectName(QStringLiteral("key-binding-inspector-shell-command-field"));
    m_editor->setFieldName(tr("Shell command"));
    m_editor->setEnabled(context.canEdit);
    // The callback is copied into the lambda because context is a reference parameter that may be
    // gone by the time the user types.
    m_editor->onEdit = [commit = context.commit](const QString& text) { commit(P::RunShellCommand{text}); };
    stack->addWidget(m_editor);
    stack->addWidget(makeCaptionLabel(shellCommandNote(), column));
    auto* row = makePropertyRow(tr("Shell command"), column, Qt::AlignTop);
    badge(row, context);
    stackLayout(this, 0)->addWidget(row);
    // The target is the inner text widget, not the outlined frame around it.
    m_paramsTarget = m_editor->editor();
  }
  void setParams(const ActionEditorParams& params) override {
    // Parameters of another kind make getIf return null, and the text then stays as it was.
    if (const auto* record = params.getIf<P::RunShellCommand>()) m_editor->setText(record->command);
  }

 private:
  OutlinedTextEditor* m_editor;
};

// ---- Menu command

class MenuCommandEditor final : public ActionParameterEditor {
 public:
  explicit MenuCommandEditor(const ParameterEditorContext& context) {
    auto* column = new QWidget;
    auto* stack = stackLayout(column, 4);
    m_field = new QLineEdit;
    m_field->setPlaceholderText(QStringLiteral("File->Export as PDF..."));
    m_field->setObjectName(QStringLiteral("key-binding-inspector-menu-title-field"));
    m_field->setAccessibleName(tr("Menu title"));
    m_field->setEnabled(context.canEdit);
    // textEdited is emitted for typing by the user, not for a programmatic setText. With
    // textChanged, loading a record into the field could commit it straight back.
    QObject::connect(m_field, &QLineEdit::textEdited, this,
                     [commit = context.commit](const QString& text) { commit(P::MenuCommand{text}); });
    stack->addWidget(m_field);

    auto* notes = new QWidget;
    auto* noteStack = stackLayout(notes, 2);
    noteStack->addWidget(makeCaptionLabel(tr("Runs a menu item in the frontmost app."), notes));
    noteStack->addWidget(makeCaptionLabel(tr("Enter the menu command exactly as it appears in the app. For File > "
                                             "Export as PDF..., type File->Export as PDF...."),
                                          notes));
    auto* help = new QToolButton;
    help->setAutoRaise(true);
    help->setIcon(ui::symbolIcon(QStringLiteral("questionmark.circle"), QPalette::WindowText));
    help->setIconSize(QSize(14, 14));
    help->setAccessibleName(tr("Open menu command help"));
    help->setToolTip(tr("Open menu command help"));
    help->setObjectName(QStringLiteral("key-binding-inspector-menu-command-help"));
    // Captures the environment pointer by value instead of the context reference, since the click
    // comes after the constructor has returned.
    QObject::connect(help, &QToolButton::clicked, this, [env = context.environment] {
      openEditorURL(*env, referenceURL(QStringLiteral("run-menu-command")));
    });
    auto* noteRow = new QHBoxLayout;
    noteRow->setSpacing(4);
    // The stretch of 1 gives the notes all spare width, so the help button keeps its own size at
    // the top right.
    noteRow->addWidget(notes, 1);
    noteRow->addWidget(help, 0, Qt::AlignTop);
    stack->addLayout(noteRow);

    auto* row = makePropertyRow(tr("Menu title"), column, Qt::AlignTop);
    badge(row, context);
    stackLayout(this, 0)->addWidget(row);
    m_paramsTarget = m_field;
  }
  void setParams(const ActionEditorParams& params) override {
    if (const auto* record = params.getIf<P::MenuCommand>()) syncText(m_field, record->menuTitle);
  }

 private:
  QLineEdit* m_field;
};

// ---- Input method

class InputMethodEditor final : public ActionParameterEditor {
 public:
  // The source list is borrowed from the environment and may be null, which populate and showEvent
  // both check for.
  explicit InputMethodEditor(const ParameterEditorContext& context) : m_sources(context.environment->inputSources) {
    m_row = new PickerRow(tr("Input method"), QStringLiteral("key-binding-inspector-input-method-picker"),
                          context.paramsOptions());
    m_row->onChoose = [commit = context.commit](const QVariant& value) {
      // The first row, "Select input method", carries an empty id. Choosing it commits nullopt,
      // while a row with id "abc" commits optional "abc". setParams does the reverse with
      // value_or, so both directions must agree on empty meaning no choice.
      const QString id = value.toString();
      commit(P::SwitchInputMethod{id.isEmpty() ? std::nullopt : std::optional<QString>(id)});
    };
    stackLayout(this, 0)->addWidget(m_row);
    m_paramsTarget = m_row->picker();
    // Fills the picker now so that a setParams call arriving before the widget is shown already
    // has rows to match against.
    populate();
  }
  void setParams(const ActionEditorParams& params) override {
    if (const auto* record = params.getIf<P::SwitchInputMethod>()) {
      // The id is kept apart from the picker because showEvent empties and refills the rows and
      // needs it to restore the choice.
      m_current = record->inputSourceID;
      m_row->setValue(m_current.value_or(QString()));
    }
  }

 protected:
  void showEvent(QShowEvent* event) override {
    // Layouts added in the system since the last look appear.
    if (m_sources) m_sources->reload();
    // The order matters: populate reads the reloaded sources and clears the picker, so the current
    // value has to be set again afterwards.
    populate();
    m_row->setValue(m_current.value_or(QString()));
    ActionParameterEditor::showEvent(event);
  }

 private:
  // Rebuilds the rows from scratch, which keeps repeated calls from adding duplicates. The empty
  // choice goes in before the null check, so it is present even without a source list.
  void populate() {
    m_row->picker()->clear();
    m_row->addItem(tr("Select input method"), QString());
    if (!m_sources) return;
    for (const auto& source : m_sources->sources()) m_row->addItem(source.name, source.id, source.icon);
  }

  InputSourceList* m_sources;
  PickerRow* m_row;
  // The id from the last record passed to setParams; nullopt means no input method is chosen.
  std::optional<QString> m_current;
};

// ---- Insert text

class InsertTextModeButton final : public QAbstractButton {
 public:
  InsertTextModeButton(const QString& title, const QString& description, QWidget* parent = nullptr)
      : QAbstractButton(parent) {
    // A click must not toggle the button by itself. It merely reports the wanted mode, and the
    // look changes when setParams calls setSelected with the mode in the record.
    setCheckable(false);
    setAccessibleName(title);
    // Buttons are fixed in height by default; this one grows with its wrapped description.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(3);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(5);
    m_icon = new QLabel;
    m_title = new QLabel(title);
    QFont semibold = ui::captionFont(font());
    semibold.setWeight(QFont::DemiBold);
    m_title->setFont(semibold);
    titleRow->addWidget(m_icon);
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);
    m_description = makeCaptionLabel(description, this, std::nullopt, -0.5);
    column->addWidget(m_description);
    column->addStretch(1);
    for (QWidget* child : {static_cast<QWidget*>(m_icon), static_cast<QWidget*>(m_title),
                           static_cast<QWidget*>(m_description)}) {
      // The labels cover most of the button's surface. Letting mouse events pass through them
      // makes a click on the title or description count as a click on the button.
      child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Draws the unselected icon, so this has to come after m_icon exists.
    setSelected(false);
  }
  // Changes the look without emitting a signal, so setParams can call it without causing another
  // commit. The icon is rendered here with the palette and pixel ratio of the moment; the border
  // and fill are read again at every paint.
  void setSelected(bool selected) {
    m_selected = selected;
    m_icon->setPixmap(ui::symbolPixmap(selected ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
                                       selected ? ui::SystemColors::accent(palette())
                                                : ui::SystemColors::secondaryLabel(palette()),
                                       QSize(12, 12), devicePixelRatioF()));
    // The button is not checkable, so assistive tools get no checked state from it. The
    // description carries the selection instead.
    setAccessibleDescription(selected ? tr("Selected") : QString());
    update();
  }
  bool isSelected() const { return m_selected; }
  QSize sizeHint() const override { return layout()->sizeHint(); }
  QSize minimumSizeHint() const override { return layout()->minimumSize(); }
  bool hasHeightForWidth() const override { return true; }
  // Together with the height-for-width flag in the size policy, this lets the parent layout ask
  // how tall the button must be once its width is known: the narrower it is, the more lines the
  // description wraps to.
  int heightForWidth(int width) const override { return layout()->heightForWidth(width); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QPalette& p = palette();
    const QColor accent = ui::SystemColors::accent(p);
    // Draws the whole button background, as the base class paints nothing itself. Selection gives
    // a 7% accent fill and an accent border; otherwise the fill is transparent and the border has
    // the separator colour.
    ui::paintRoundedRect(painter, rect(), 6,
                         m_selected ? ui::SystemColors::withAlpha(accent, 0.07) : Qt::transparent,
                         m_selected ? accent : ui::SystemColors::separator(p));
    if (hasFocus()) {
      // The focus ring sits one pixel inside the border, and its radius of 5 is the outer 6 less
      // that pixel, which keeps the corners concentric.
      ui::paintRoundedRect(painter, rect().adjusted(1, 1, -1, -1), 5, Qt::transparent,
                           ui::SystemColors::withAlpha(accent, 0.5));
    }
  }

 private:
  QLabel* m_icon;
  QLabel* m_title;
  QLabel* m_description;
  bool m_selected = false;
};

// "Placeholder: {{cursor}}", the buffered field and its warning.
class InsertTextField final : public QWidget {
 public:
  // The sanitizer and the change callback move into the buffered editor, while the placeholder
  // callback stays with the button. The identifier is the base for the object names of the button
  // and the warning, so it must differ between the two fields.
  InsertTextField(const QString& identifier, bool canEdit, std::function<QString(const QString&)> sanitize,
                  std::function<void(const QString&)> onChange, std::function<void()> insertPlaceholder) {
    auto* column = new QWidget;
    auto* stack = stackLayout(column, 4);
    auto* placeholderRow = new QHBoxLayout;
    placeholderRow->setSpacing(6);
    placeholderRow->setContentsMargins(0, 0, 0, 6);
    placeholderRow->addWidget(makeCaptionLabel(tr("Placeholder:"), column));
    m_button = new QPushButton(QStringLiteral("{{cursor}}"));
    m_button->setFont(ui::captionFont(font()));
    m_button->setToolTip(tr("Insert cursor placeholder"));
    m_button->setObjectName(identifier + QStringLiteral("-cursor-button"));
    // The text field keeps the focus, so the placeholder lands at its caret.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setEnabled(canEdit);
    QObject::connect(m_button, &QPushButton::clicked, this, [insertPlaceholder] { insertPlaceholder(); });
    placeholderRow->addWidget(m_button);
    placeholderRow->addStretch(1);
    stack->addLayout(placeholderRow);
    m_editor = new BufferedTextEditor(std::move(sanitize), std::move(onChange));
    m_editor->editor()->setObjectName(identifier);
    m_editor->setFieldName(tr("Text"));
    m_editor->setEnabled(canEdit);
    stack->addWidget(m_editor);
    m_warning = new ui::InspectorValidationMessage(QString());
    m_warning->setObjectName(identifier + QStringLiteral("-warning"));
    // Hidden until setWarning supplies a message, so an empty warning takes no space in the
    // column.
    m_warning->hide();
    stack->addWidget(m_warning);
    stackLayout(this, 0)->addWidget(makePropertyRow(tr("Text"), column, Qt::AlignTop));
  }
  void setText(const QString& text) { m_editor->setText(text); }
  // Updates the editor's warning state and the message together so they cannot disagree. Passing
  // nullopt clears the text and hides the message.
  void setWarning(const std::optional<QString>& warning) {
    m_editor->setWarning(warning.has_value());
    m_warning->setMessage(warning.value_or(QString()));
    m_warning->setVisible(warning.has_value());
  }
  BufferedTextEditor* editor() const { return m_editor; }

 private:
  QPushButton* m_button;
  BufferedTextEditor* m_editor;
  ui::InspectorValidationMessage* m_warning;
};

// Edits a record made of an optional mode and two separate texts, one for pasting and one for
// typing. User actions build a complete record from m_record plus the one changed part and commit
// it; setParams then replaces m_record and refreshes the buttons and fields.
class InsertTextEditor final : public ActionParameterEditor {
 public:
  // The context is copied because report and placeholderInto use its commit callback and
  // environment long after construction.
  explicit InsertTextEditor(const ParameterEditorContext& context) : m_context(context) {
    auto* stack = stackLayout(this, 8);
    auto* modes = new QWidget;
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(8);
    m_pasting = new InsertTextModeButton(
        tr("Insert by Pasting"),
        tr("Insert any text, including Chinese, emoji, and long text. Temporarily uses the system clipboard."));
    m_pasting->setObjectName(QStringLiteral("key-binding-inspector-insert-text-Insert by Pasting"));
    m_typing = new InsertTextModeButton(
        tr("Insert by Typing"),
        tr("Types like a person without touching the clipboard. Supports letters, numbers, and common symbols."));
    m_typing->setObjectName(QStringLiteral("key-binding-inspector-insert-text-Insert by Typing"));
    badge(m_pasting, context);
    modeRow->addWidget(m_pasting, 1);
    modeRow->addWidget(m_typing, 1);
    modes->setEnabled(context.canEdit);
    // Changing the mode carries both texts along. With "Hello" for pasting and "hi" for typing,
    // clicking the typing button commits typing, "Hello", "hi", so going back to pasting finds
    // "Hello" again.
    QObject::connect(m_pasting, &QAbstractButton::clicked, this, [this] { report(Mode::pasting, m_record.pastingText, m_record.typingText); });
    QObject::connect(m_typing, &QAbstractButton::clicked, this, [this] { report(Mode::typing, m_record.pastingText, m_record.typingText); });
    stack->addWidget(modes);

    m_noMode = makeCaptionLabel(tr("Please select an insert method."), this);
    m_noMode->setObjectName(QStringLiteral("key-binding-inspector-insert-text-no-mode"));
    stack->addWidget(m_noMode);
    // The empty argument is the sanitizer, so pasted text is passed on without a filter. The
    // callbacks replace the pasting text and keep the stored typing text.
    m_pastingField = new InsertTextField(
        QStringLiteral("key-binding-inspector-insert-text-pasting-field"), context.canEdit, {},
        [this](const QString& text) { report(Mode::pasting, text, m_record.typingText); },
        [this] { report(Mode::pasting, placeholderInto(m_record.pastingText), m_record.typingText); });
    // Unlike the pasting field, this one gets a filter for text that can be typed.
    m_typingField = new InsertTextField(
        QStringLiteral("key-binding-inspector-insert-text-typing-field"), context.canEdit,
        &InsertTextEditing::filteredInsertTextTypingString,
        [this](const QString& text) { report(Mode::typing, m_record.pastingText, text); },
        [this] { report(Mode::typing, m_record.pastingText, placeholderInto(m_record.typingText)); });
    stack->addWidget(m_pastingField);
    stack->addWidget(m_typingField);
    stack->addWidget(makeCaptionLabel(
        tr("Secure password fields block insertion. Text with line breaks can send messages in some chat apps. "
           "{{cursor}} is reliable in single-line fields; auto-indenting editors can place it inaccurately."),
        this));
    m_paramsTarget = m_pasting;
  }

  void setParams(const ActionEditorParams& params) override {
    const auto* record = params.getIf<P::InsertText>();
    if (!record) return;
    // Stored before the widgets are touched, so a callback raised while they are being filled
    // already combines with the new texts.
    m_record = *record;
    m_pasting->setSelected(record->mode == Mode::pasting);
    m_typing->setSelected(record->mode == Mode::typing);
    // The mode is optional, and nullopt equals neither mode. Both buttons are then unselected and
    // both fields hidden, leaving this prompt in their place.
    m_noMode->setVisible(!record->mode);
    m_pastingField->setVisible(record->mode == Mode::pasting);
    m_typingField->setVisible(record->mode == Mode::typing);
    m_pastingField->setText(record->pastingText);
    m_typingField->setText(record->typingText);
    std::optional<QString> warning;
    // Checked in either mode, since the typing text is kept while pasting is selected. The warning
    // is therefore already in place when the typing field appears.
    if (const auto character = Action::Kind::InsertTextInfo::firstUnsupportedTypingCharacter(record->typingText)) {
      warning = ActionEditorValidationError::insertTextInvalidTypingText(*character).message();
    }
    m_typingField->setWarning(warning);
  }

 private:
  // Commits without changing m_record. The new values reach it through setParams, so the receiver
  // has to pass the accepted parameters back before the next edit builds on them.
  void report(std::optional<Mode> mode, const QString& pasting, const QString& typing) {
    m_context.commit(P::InsertText{mode, pasting, typing});
  }
  // Takes the stored text and the text view that has the focus, and returns the text with the
  // placeholder added. This is why the placeholder button refuses focus: taking it would leave no
  // focused text view to read the caret from.
  QString placeholderInto(const QString& text) const {
    const auto focused = editorFocusedTextView(*m_context.environment);
    return InsertTextEditing::insertingCursorPlaceholder(text, focused.get());
  }

  ParameterEditorContext m_context;
  // The last record received, and the source of whichever parts an edit leaves unchanged.
  P::InsertText m_record;
  InsertTextModeButton* m_pasting;
  InsertTextModeButton* m_typing;
  QLabel* m_noMode;
  InsertTextField* m_pastingField;
  InsertTextField* m_typingField;
};

}  // namespace

// The editor classes are local to this file, so callers work through the base pointer. This and
// the factories below create the widget without a parent, so the caller must put it into a layout,
// give it a parent or delete it.
ActionParameterEditor* makeShellCommandEditor(const ParameterEditorContext& context) {
  return new ShellCommandEditor(context);
}
ActionParameterEditor* makeMenuCommandEditor(const ParameterEditorContext& context) {
  return new MenuCommandEditor(context);
}
ActionParameterEditor* makeInputMethodEditor(const ParameterEditorContext& context) {
  return new InputMethodEditor(context);
}
ActionParameterEditor* makeInsertTextEditor(const ParameterEditorContext& context) {
  return new InsertTextEditor(context);
}

}  // namespace editor
