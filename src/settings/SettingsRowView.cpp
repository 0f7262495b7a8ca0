/*
 * Builds the sections, labelled rows, stacks, footnotes and dividers that panes are put together
 * from. The functions keep no state: each makes widgets, lays them out and returns one to the
 * caller. The one thing passed between them is a dynamic property, by which a widget tells an
 * enclosing stack that it wants the full width.
 */
#include "settings/SettingsRowView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/InspectorControls.h"
#include "ui/SystemColors.h"

namespace settings {

namespace {
constexpr const char* kFillsWidth = "settingsFillsWidth";

void setSecondary(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, ui::SystemColors::secondaryLabel(palette));
  widget->setPalette(palette);
}
}  // namespace

QWidget* stack(std::initializer_list<QWidget*> widgets, int spacing, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  // Wrapping texts take the whole width; controls keep their own, at the left.
  for (QWidget* widget : widgets) {
    // A widget without the property reads as false, so ordinary controls need no mark.
    layout->addWidget(widget, 0, widget->property(kFillsWidth).toBool() ? Qt::Alignment() : Qt::AlignLeft);
  }
  // A stack marks itself too, so one nested in another gets the full width and the footnotes in it
  // have room to wrap.
  box->setProperty(kFillsWidth, true);
  return box;
}

QWidget* settingsSection(const QString& title, QWidget* content, QWidget* parent) {
  // The braces pick the initializer_list overload; without them this function would call itself
  // forever.
  return settingsSection(title, {content}, parent);
}

QWidget* settingsSection(const QString& title, std::initializer_list<QWidget*> rows, QWidget* parent) {
  auto* section = new QWidget(parent);
  auto* layout = new QVBoxLayout(section);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  auto* heading = new QLabel(title, section);
  QFont font = heading->font();
  font.setWeight(QFont::DemiBold);
  heading->setFont(font);
  layout->addWidget(heading);
  for (QWidget* row : rows) layout->addWidget(row);
  return section;
}

namespace {
// Hands back the layout with only the label in it; the caller adds the content. `title` is an out
// parameter because generalRowTitle returns the label.
QHBoxLayout* rowWithTitle(const QString& label, QWidget* row, QLabel*& title) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  title = new QLabel(label, row);
  // With the spacing of 16, content starts 156 from the left edge in each row, so the controls of
  // different rows line up.
  title->setFixedWidth(140);
  title->setAlignment(Qt::AlignRight | Qt::AlignTop);
  // Lines the label up with the first line of a control beside it.
  title->setContentsMargins(0, 3, 0, 0);
  setSecondary(title);
  layout->addWidget(title, 0, Qt::AlignTop);
  return layout;
}
}  // namespace

QWidget* generalRow(const QString& label, QWidget* content, QWidget* parent) {
  auto* row = new QWidget(parent);
  QLabel* title = nullptr;
  rowWithTitle(label, row, title)->addWidget(content, 1, Qt::AlignTop);
  return row;
}

QLabel* generalRowTitle(const QString& label, QWidget* row, QLayout* content) {
  QLabel* title = nullptr;
  rowWithTitle(label, row, title)->addLayout(content, 1);
  return title;
}

QLabel* footnote(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setFont(ui::captionFont(label->font()));
  // Links can be clicked, but the label doesn't open them itself: it emits linkActivated, which
  // the caller has to connect.
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  label->setProperty(kFillsWidth, true);
  setSecondary(label);
  // Copied after setSecondary, otherwise setting this palette would bring back the old text
  // colour.
  QPalette palette = label->palette();
  palette.setColor(QPalette::Link, ui::SystemColors::accent(palette));
  label->setPalette(palette);
  return label;
}

QWidget* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  // A plain line is drawn in the WindowText colour, which is why the separator colour goes into
  // that role.
  line->setFrameShadow(QFrame::Plain);
  QPalette palette = line->palette();
  palette.setColor(QPalette::WindowText, ui::SystemColors::separator(palette));
  line->setPalette(palette);
  return line;
}

}  // namespace settings
