/*
 * Builds the editor's rows and fields and keeps two directions of data apart: values pushed in by
 * the owner, and changes made by the user. Setters compare first and then write under a blocked
 * signal or a flag, while user actions go out through std::function members such as onEdit,
 * onChoose and onToggle. Those members are looked up when the event happens, so an owner can
 * assign them after construction. Widgets are often created without a parent and get one when a
 * layout takes them.
 */
#include "editor/action/ActionEditorWidgets.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/RoundedCard.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

QVBoxLayout* stackLayout(QWidget* widget, int spacing) {
  // Constructing the layout on the widget installs it, so the widget must not have a layout yet.
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

QLabel* makeCaptionLabel(const QString& text, QWidget* parent, std::optional<QColor> color, qreal sizeDelta) {
  auto* label = new QLabel(text, parent);
  QFont font = ui::captionFont(label->font());
  // The size never falls below 7 points: an 11-point caption with a delta of -5 would be 6 and
  // becomes 7.
  if (sizeDelta != 0) font.setPointSizeF(std::max(7.0, font.pointSizeF() + sizeDelta));
  label->setFont(font);
  label->setWordWrap(true);
  // Plain text keeps markup-like characters in a caption from being interpreted as rich text.
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color.value_or(ui::SystemColors::secondaryLabel(label->palette())));
  label->setPalette(palette);
  return label;
}

QWidget* indentedToControls(QWidget* control) {
  auto* holder = new QWidget;
  auto* layout = new QVBoxLayout(holder);
  // The 8 is the gap after the label column: with a column of 96 the control starts at 104.
  layout->setContentsMargins(ui::InspectorPropertyRow::kLabelWidth + 8, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(control);
  return holder;
}

ui::InspectorPropertyRow* makePropertyRow(const QString& title, QWidget* content, Qt::Alignment alignment) {
  auto* row = new ui::InspectorPropertyRow(title, content, alignment);
  // Longer titles ("When Already Active") take two lines in the label column.
  row->titleLabel()->setWordWrap(true);
  return row;
}

void syncText(QLineEdit* field, const QString& text) {
  // QLineEdit::setText moves the caret to the end and emits textChanged but not textEdited, so a
  // listener that wants user edits alone should use textEdited.
  if (field->text() != text) field->setText(text);
}

void syncPicker(QComboBox* picker, const QVariant& value) {
  const QSignalBlocker block(picker);
  // findData returns -1 for an unknown value, and index -1 clears the selection. The blocker keeps
  // listeners to currentIndexChanged from taking this for a choice.
  picker->setCurrentIndex(picker->findData(value));
}

// ---- Outlined editor

OutlinedTextEditor::OutlinedTextEditor(int minimumHeight, int idealHeight, int maximumHeight, QWidget* parent)
    : QWidget(parent), m_editor(new QPlainTextEdit(this)), m_idealHeight(idealHeight) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 3, 3, 3);
  layout->addWidget(m_editor);
  m_editor->setFrameShape(QFrame::NoFrame);
  // Long lines wrap at the widget's width, QPlainTextEdit's default, so no horizontal bar is
  // needed.
  m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab is text here (scripts indent with it); Ctrl+Tab and Ctrl+Shift+Tab
  // move the focus on, so the keyboard is never held in the field.
  m_editor->setTabChangesFocus(false);
  m_editor->installEventFilter(this);
  m_editor->document()->setDocumentMargin(2);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The system's fixed font brings its own size; this one matches the surrounding text.
  mono.setPointSizeF(font().pointSizeF());
  m_editor->setFont(mono);
  // Both the viewport and the editor must stay unfilled, or they would cover the background drawn
  // in paintEvent.
  m_editor->viewport()->setAutoFillBackground(false);
  m_editor->setAutoFillBackground(false);
  setMinimumHeight(minimumHeight);
  setMaximumHeight(maximumHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  QObject::connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
    // textChanged fires for setText as well as for typing; the flag is what tells them apart.
    if (m_settingText) return;
    if (onEdit) onEdit(m_editor->toPlainText());
  });
}

QSize OutlinedTextEditor::sizeHint() const { return {240, m_idealHeight}; }

void OutlinedTextEditor::setFieldName(const QString& name) {
  m_editor->setAccessibleName(name);
  m_editor->viewport()->setAccessibleName(name);
}

bool OutlinedTextEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_editor && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto modifiers = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool forward = key->key() == Qt::Key_Tab && modifiers == Qt::ControlModifier;
    // Qt normally reports Shift+Tab as Key_Backtab, but a plain Key_Tab with Shift held is
    // accepted too.
    const bool backward = (key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Tab) &&
                          modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    if (forward || backward) {
      focusNextPrevChild(forward);
      // Returning true consumes the key, so the editor does not also act on it.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void OutlinedTextEditor::setText(const QString& text) {
  // Leaving equal text alone matters because setPlainText resets the caret and discards the undo
  // history.
  if (m_editor->toPlainText() == text) return;
  m_settingText = true;
  const int position = m_editor->textCursor().position();
  m_editor->setPlainText(text);
  QTextCursor cursor = m_editor->textCursor();
  // The old position is cut to the new length: a caret at 10 lands at 4 in a four-character text.
  // A selection is not restored.
  cursor.setPosition(std::min(position, int(text.size())));
  m_editor->setTextCursor(cursor);
  m_settingText = false;
}

void OutlinedTextEditor::setWarning(bool warning) {
  if (m_warning == warning) return;
  m_warning = warning;
  update();
}

void OutlinedTextEditor::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& p = palette();
  const QColor fill = isEnabled() ? ui::SystemColors::textBackground(p)
                                  : ui::SystemColors::withAlpha(ui::SystemColors::textBackground(p), 0.5);
  // The outline belongs to this outer widget, and the layout margins keep the inner editor from
  // covering it.
  ui::paintRoundedRect(painter, rect(), 4, fill, m_warning ? ui::SystemColors::red(p) : ui::SystemColors::separator(p));
}

BufferedTextEditor::BufferedTextEditor(std::function<QString(const QString&)> sanitize,
                                       std::function<void(const QString&)> onChange, QWidget* parent)
    : OutlinedTextEditor(56, 80, 140, parent) {
  // The sanitizing lives in onEdit itself, so assigning another handler to onEdit would remove it
  // along with the report to onChange.
  onEdit = [this, sanitize = std::move(sanitize), onChange = std::move(onChange)](const QString& edited) {
    const QString sanitized = sanitize ? sanitize(edited) : edited;
    if (sanitized != edited) {
      // Keep the caret where it was, less what the filter removed before it.
      const int position = editor()->textCursor().position();
      // Sanitizing the part before the caret gives its new position. If the filter drops digits
      // and the caret follows the 1 in a1bc, the prefix a1 becomes a, so the caret goes to 1;
      // setText alone would leave it at 2, after the b.
      const int before = sanitize ? int(sanitize(edited.left(position)).size()) : position;
      // setText raises the flag that silences onEdit, so this correction does not start a second
      // pass.
      setText(sanitized);
      QTextCursor cursor = editor()->textCursor();
      cursor.setPosition(std::min(before, int(sanitized.size())));
      editor()->setTextCursor(cursor);
    }
    if (onChange) onChange(sanitized);
  };
}

// ---- Argument editor

ArgumentLinesEditor::ArgumentLinesEditor(const QString& title, const QString& accessibilityIdentifier, bool canEdit,
                                         std::function<void(const QString&)> onChange, QWidget* parent)
    : QWidget(parent), m_editor(new OutlinedTextEditor(56, 70, 90)) {
  auto* column = new QWidget;
  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(4);
  // The identifier goes on the inner text field, which is the widget that takes the typing, not on
  // the outlined frame.
  m_editor->editor()->setObjectName(accessibilityIdentifier);
  m_editor->setFieldName(title);
  m_editor->setEnabled(canEdit);
  // The text is passed on exactly as typed; turning lines into the stored form is left to the
  // receiver.
  m_editor->onEdit = std::move(onChange);
  stack->addWidget(m_editor);
  stack->addWidget(makeCaptionLabel(tr("One argument per line."), column));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(makePropertyRow(title, column, Qt::AlignTop));
}

// ---- Picker row

PickerRow::PickerRow(const QString& title, const QString& accessibilityIdentifier,
                     const ui::InspectorControlOptions& options, QWidget* parent)
    : QWidget(parent), m_picker(ui::makeInspectorPicker(title, accessibilityIdentifier, options)) {
  m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_picker->setMinimumWidth(160);
  auto* holder = new QWidget;
  auto* inner = new QHBoxLayout(holder);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->addWidget(m_picker);
  // The stretch takes the spare width, so the picker stays at the left at the size of its
  // contents.
  inner->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(makePropertyRow(title, holder, Qt::AlignVCenter));
  // activated comes from user interaction alone, and also when the current item is picked again,
  // so onChoose may receive an unchanged value.
  QObject::connect(m_picker, &QComboBox::activated, this, [this](int index) {
    if (onChoose) onChoose(m_picker->itemData(index));
  });
}

void PickerRow::addItem(const QString& text, const QVariant& value, const QIcon& icon) {
  // The first item added to an empty combo box becomes current and would emit currentIndexChanged.
  // It stays selected until setValue picks another or clears it.
  const QSignalBlocker block(m_picker);
  m_picker->addItem(icon, text, value);
}

// ---- Path row

PathRow::PathRow(const QString& prefix, const QString& buttonTitle, const ui::InspectorControlOptions& options,
                 std::function<void()> choose, std::function<void(const QString&)> reveal, QWidget* parent)
    : QWidget(parent),
      m_options(options),
      m_buttonTitle(buttonTitle),
      m_choose(std::move(choose)),
      m_reveal(std::move(reveal)),
      m_holder(new QWidget) {
  auto* holderLayout = new QVBoxLayout(m_holder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* row = makePropertyRow(prefix, m_holder, Qt::AlignTop);
  layout->addWidget(row);
  m_path = QString();  // differs from the first path, so it is built
  setPath(std::nullopt);
}

void PathRow::setPath(const std::optional<QString>& path) {
  // No path and an empty path count as the same. The test applies once a row exists, so the
  // constructor's call gets through and builds the first one.
  if (m_row && path.value_or(QString()) == m_path.value_or(QString())) return;
  m_path = path;
  if (m_row) {
    // The old row may be running its button's click: let it finish first.
    m_row->hide();
    m_row->setParent(nullptr);
    m_row->deleteLater();
  }
  // The callbacks are stored as members because every rebuilt row needs them again.
  m_row = new ui::InspectorPathChooseRow(path, m_buttonTitle, m_options, m_choose, m_reveal);
  m_holder->layout()->addWidget(m_row);
  // A child added to a parent that is already on screen stays hidden until it is shown.
  m_row->show();
}

// ---- Disclosure

OptionsDisclosure::OptionsDisclosure(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent), m_header(new QToolButton(this)), m_content(content) {
  m_header->setText(title);
  m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_header->setAutoRaise(true);
  m_header->setIconSize(QSize(10, 10));
  m_header->setAccessibleName(title);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(m_header, 0, Qt::AlignLeft);
  layout->addWidget(m_content);
  QObject::connect(m_header, &QToolButton::clicked, this, [this] {
    // The click leaves m_expanded alone and asks for the opposite state; nothing opens or closes
    // until the owner calls setExpanded.
    if (onToggle) onToggle(!m_expanded);
  });
  // Starting from true gets the next call past the equality check, so it sets the first arrow icon
  // and hides the content.
  m_expanded = true;
  setExpanded(false);
}

void OptionsDisclosure::setExpanded(bool expanded) {
  if (m_expanded == expanded) return;
  m_expanded = expanded;
  m_header->setIcon(ui::symbolIcon(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right")));
  // A hidden widget takes no room in the layout, so the collapsed group shrinks to its header.
  m_content->setVisible(expanded);
}

}  // namespace editor
