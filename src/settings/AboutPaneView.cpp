/*
 * Shows the version text and the button for the acknowledgements sheet. VersionTextView turns
 * mouse and key input into one signal that says whether the reveal gesture was used, and the pane
 * passes it to its AboutSettingsModel, which acts on it. A flag in the shared SettingsContent is
 * set just before the sheet is created and cleared when the sheet finishes.
 */
#include "settings/AboutPaneView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QVBoxLayout>

#include "settings/SettingsContent.h"
#include "settings/SettingsRowView.h"
#include "settings/ThirdPartyAcknowledgementsSheet.h"
#include "ui/SystemColors.h"

namespace settings {

VersionTextView::VersionTextView(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setObjectName(QStringLiteral("settings-version-text"));
  setToolTip(tr("Ctrl+click (or Alt+Enter) to show developer tools."));
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, ui::SystemColors::secondaryLabel(palette));
  setPalette(palette);
  // Selectable text would take the click for itself.
  setTextInteractionFlags(Qt::NoTextInteraction);
  // A plain label takes no keyboard focus, and without focus Alt+Enter would not reach
  // keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  setContentsMargins(2, 1, 2, 1);  // room for the focus ring
}

void VersionTextView::keyPressEvent(QKeyEvent* event) {
  // Qt reports the main key as Key_Return and the keypad's as Key_Enter. Other keys go on to
  // QLabel.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers().testFlag(Qt::AltModifier)) {
    Q_EMIT clicked(true);
    return;
  }
  QLabel::keyPressEvent(event);
}

void VersionTextView::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  // The label has already drawn its text by now, so the focus frame goes on top.
  if (!hasFocus()) return;
  QStylePainter painter(this);
  QStyleOptionFocusRect option;
  option.initFrom(this);
  option.backgroundColor = palette().color(QPalette::Window);
  painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

void VersionTextView::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Releasing outside the text cancels the click, as with a button. A plain click still emits the
  // signal, with false.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Q_EMIT clicked(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  }
}

AboutPaneView::AboutPaneView(SettingsContent& content, QWidget* parent)
    : QWidget(parent), m_content(content), m_model(content) {
  setObjectName(QStringLiteral("about-settings"));
  m_version = new VersionTextView(AboutSettings::versionString());
  m_acknowledgements = new QPushButton(tr("View Acknowledgements"));
  m_acknowledgements->setObjectName(QStringLiteral("settings-view-acknowledgements-button"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  layout->addWidget(settingsSection(tr("Version"), generalRow(tr("Version"), m_version)));
  layout->addWidget(divider());
  layout->addWidget(
      settingsSection(tr("Acknowledgements"), generalRow(tr("Licenses and Credits"), stack({m_acknowledgements}, 0))));
  layout->addStretch(1);

  connect(m_version, &VersionTextView::clicked, this, [this](bool reveals) { m_model.versionClicked(reveals); });
  connect(m_acknowledgements, &QPushButton::clicked, this, &AboutPaneView::showAcknowledgements);
}

void AboutPaneView::showAcknowledgements() {
  // The sheet deletes itself on closing, which sets this QPointer to null and lets a later click
  // open a new one.
  if (m_sheet) return;
  m_content.isAcknowledgementsPresented = true;
  m_sheet = new ThirdPartyAcknowledgementsSheet(window());
  m_sheet->setAttribute(Qt::WA_DeleteOnClose);
  connect(m_sheet, &QDialog::finished, this, [this] { m_content.isAcknowledgementsPresented = false; });
  // open() returns at once while the sheet stays up, which is why the flag is cleared from the
  // finished signal and not after this call.
  m_sheet->open();
}

}  // namespace settings
