/*
 * Shows the acknowledgements in a modal dialog of fixed size, with a header, a scrolling body and
 * a Done button. The constructor passes each credit list to acknowledgementSection(), which adds a
 * heading and calls acknowledgementView() for each entry. Everything is built up front and the
 * sheet keeps no copy of the lists. Widgets are created without a parent and become owned once
 * they are placed in a layout or in the scroll area.
 */
#include "settings/ThirdPartyAcknowledgementsSheet.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "settings/SettingsRowView.h"
#include "ui/SystemColors.h"

namespace settings {

namespace {
// Both the source colour and the change use the widget's own palette, so its other roles stay as
// they were.
void setSecondary(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, ui::SystemColors::secondaryLabel(palette));
  widget->setPalette(palette);
}
// Takes the font by value and returns the altered copy. A factor of 1.0 changes only the weight;
// 1.25 makes a 12 point title 15 points.
QFont scaled(QFont font, double factor, QFont::Weight weight) {
  font.setPointSizeF(font.pointSizeF() * factor);
  font.setWeight(weight);
  return font;
}
}  // namespace

ThirdPartyAcknowledgementsSheet::ThirdPartyAcknowledgementsSheet(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("acknowledgements-sheet"));
  setWindowTitle(tr("Acknowledgements"));
  setModal(true);
  // The licence texts are far longer than this height, so only the body between header and footer
  // scrolls.
  setFixedSize(560, 430);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);

  auto* header = new QWidget;
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->setSpacing(4);
  auto* title = new QLabel(tr("Acknowledgements"));
  title->setFont(scaled(title->font(), 1.25, QFont::DemiBold));
  auto* subtitle = new QLabel(tr("Software licenses and design credits used by Orvane."));
  setSecondary(subtitle);
  headerLayout->addWidget(title);
  headerLayout->addWidget(subtitle);
  layout->addWidget(header);
  layout->addWidget(divider());

  auto* body = new QWidget;
  auto* bodyLayout = new QVBoxLayout(body);
  // The 8 on the right keeps the licence boxes clear of the scroll bar.
  bodyLayout->setContentsMargins(0, 0, 8, 0);
  bodyLayout->setSpacing(18);
  bodyLayout->addWidget(acknowledgementSection(tr("Third-Party Software"), ThirdPartyAcknowledgements::software()));
  bodyLayout->addWidget(acknowledgementSection(tr("Design Credits"), ThirdPartyAcknowledgements::design()));
  // Takes up spare height, so short content stays at the top instead of spreading out.
  bodyLayout->addStretch(1);
  m_scroll = new QScrollArea;
  m_scroll->setObjectName(QStringLiteral("acknowledgements-scroll"));
  // QScrollArea expects the widget's layout to be in place before this call, and it takes
  // ownership of the widget.
  m_scroll->setWidget(body);
  // Lets the body follow the viewport's width, so the wrapped labels break at the visible edge.
  // This matters because the horizontal bar is off and anything wider could not be reached by it.
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A permanent bar keeps the viewport width constant, so text does not rewrap when the content
  // height changes.
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(m_scroll, 1);

  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  auto* done = new QPushButton(tr("Done"));
  done->setObjectName(QStringLiteral("acknowledgements-done-button"));
  // Return closes the sheet through this button.
  done->setDefault(true);
  done->setAutoDefault(true);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  footer->addWidget(done);
  layout->addLayout(footer);
}

// Returns a widget without a parent, which the caller must place in a layout. An empty list gives
// the heading alone.
QWidget* ThirdPartyAcknowledgementsSheet::acknowledgementSection(
    const QString& title, const std::vector<ThirdPartyAcknowledgement>& acknowledgements) {
  auto* section = new QWidget;
  auto* layout = new QVBoxLayout(section);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* heading = new QLabel(title);
  heading->setFont(scaled(heading->font(), 1.0, QFont::DemiBold));
  layout->addWidget(heading);
  for (const auto& acknowledgement : acknowledgements) layout->addWidget(acknowledgementView(acknowledgement));
  return section;
}

// Builds one entry: name, credit line and boxed licence text. As with the section, the caller's
// layout takes ownership of the result.
QWidget* ThirdPartyAcknowledgementsSheet::acknowledgementView(const ThirdPartyAcknowledgement& acknowledgement) {
  auto* item = new QWidget;
  item->setObjectName(QStringLiteral("acknowledgement"));
  auto* layout = new QVBoxLayout(item);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* name = new QLabel(acknowledgement.name);
  name->setFont(scaled(name->font(), 1.0, QFont::DemiBold));
  auto* credit = new QLabel(tr("%1, %2").arg(acknowledgement.licenseName, acknowledgement.copyright));
  credit->setWordWrap(true);
  setSecondary(credit);
  auto* text = new QLabel(acknowledgement.licenseText);
  text->setObjectName(QStringLiteral("acknowledgement-license-text"));
  // Small enough that the licences' own 80-column lines mostly fit unwrapped.
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // A 10 point system font becomes 8.2 points.
  mono.setPointSizeF(mono.pointSizeF() * 0.82);
  text->setFont(mono);
  // By default a QLabel guesses whether its text is rich text. Forcing plain text shows angle
  // brackets and line breaks in a licence exactly as written.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text->setMargin(12);
  text->setAutoFillBackground(false);
  const QPalette palette = text->palette();
  // The selector names the object name given above, so the two must be changed together or the box
  // and its outline disappear. The colours come from the palette read just before, with their
  // alpha kept.
  text->setStyleSheet(QStringLiteral("QLabel#acknowledgement-license-text { background: %1; border: 1px solid %2; "
                                     "border-radius: 6px; }")
                          .arg(ui::SystemColors::textBackground(palette).name(QColor::HexArgb),
                               ui::SystemColors::separator(palette).name(QColor::HexArgb)));
  layout->addWidget(name);
  layout->addWidget(credit);
  layout->addWidget(text);
  return item;
}

}  // namespace settings
