/*
 * Builds the titled sections of the inspector and the small labels, columns and buttons used
 * inside them. A section stacks its title over its content and paints a separator along its bottom
 * edge. Colours written into a widget's palette stay fixed, so the section derives its title's
 * colour again when its own palette changes.
 */
#include "editor/inspector/InspectorSectionView.h"

#include <QEvent>
#include <QPainter>

#include "ui/InspectorControls.h"
#include "ui/SystemColors.h"

namespace editor {

namespace {
constexpr int kTitleSpacing = 7;
constexpr int kEndingSpace = 10;
constexpr double kSeparatorOpacity = 0.38;
}  // namespace

// Reads the colour from the parent's palette, which this call leaves untouched, and falls back to
// the widget's own palette when there is no parent. Set the parent first.
void useSecondaryColor(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, ui::SystemColors::secondaryLabel(widget->parentWidget()
                                                                             ? widget->parentWidget()->palette()
                                                                             : widget->palette()));
  widget->setPalette(palette);
}

void makeProminent(QAbstractButton* button) {
  QPalette palette = button->palette();
  // The style lightens a button's colour for its gradient: start darker so
  // white text keeps its contrast.
  const QColor accent = ui::SystemColors::accent(palette).darker(ui::SystemColors::isDark(palette) ? 140 : 115);
  palette.setColor(QPalette::Button, accent);
  palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
  // Has to follow the plain setColor for Button, which writes every colour group and would
  // overwrite the disabled shade.
  palette.setColor(QPalette::Disabled, QPalette::Button, ui::SystemColors::withAlpha(accent, 0.45));
  button->setPalette(palette);
}

QLabel* makeSecondaryCaption(const QString& text, bool semibold, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = ui::captionFont(label->font());
  if (semibold) font.setWeight(QFont::DemiBold);
  label->setFont(font);
  label->setWordWrap(true);
  // Plain text shows characters such as < and & literally instead of reading them as markup.
  label->setTextFormat(Qt::PlainText);
  useSecondaryColor(label);
  return label;
}

QWidget* makeColumn(QWidget* parent, int spacing) {
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return column;
}

QLabel* makeSecondaryFootnote(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  // One point smaller, but not below 7: 13 becomes 12, and 7.5 becomes 7. A font sized in pixels
  // reports -1 and also ends up at 7.
  font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1));
  label->setFont(font);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  useSecondaryColor(label);
  return label;
}

InspectorSectionView::InspectorSectionView(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(this)), m_content(content) {
  auto* layout = new QVBoxLayout(this);
  // The extra pixel is the row where paintEvent draws the separator, which keeps the content clear
  // of it.
  layout->setContentsMargins(0, 0, 0, kEndingSpace + 1);
  layout->setSpacing(kTitleSpacing);
  m_title->setTextFormat(Qt::PlainText);
  layout->addWidget(m_title);
  if (m_content) layout->addWidget(m_content);
  setTitle(title);
  style();
}

void InspectorSectionView::setTitle(const QString& title) {
  m_title->setText(title);
  // A hidden label takes no room in the layout, so an untitled section starts directly with its
  // content.
  m_title->setVisible(!title.isEmpty());
  if (!title.isEmpty()) setAccessibleName(title);
}

void InspectorSectionView::style() {
  QFont font = ui::captionFont(this->font());
  font.setWeight(QFont::DemiBold);
  m_title->setFont(font);
  QPalette palette = m_title->palette();
  palette.setColor(QPalette::WindowText, ui::SystemColors::secondaryLabel(this->palette()));
  m_title->setPalette(palette);
}

void InspectorSectionView::changeEvent(QEvent* event) {
  // style changes the palette of the title, not of the section, so it does not trigger this branch
  // again.
  if (event->type() == QEvent::PaletteChange) style();
  QWidget::changeEvent(event);
}

void InspectorSectionView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(0, height() - 1, width(), 1),
                   ui::SystemColors::withAlpha(ui::SystemColors::separator(palette()), kSeparatorOpacity));
}

}  // namespace editor
