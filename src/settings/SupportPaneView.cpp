/*
 * Shows the support settings: buttons for the web site and the contact sheet, and three switches
 * for debug details in the hint window. The switches have no state of their own beyond the stored
 * settings: a click writes through m_content, and refresh() reads the values back with signals
 * blocked. The contact sheet is tracked by a QPointer, so at most one is open from this pane and
 * the pointer clears itself when the sheet is deleted.
 */
#include "settings/SupportPaneView.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/Opener.h"
#include "settings/SettingsContent.h"
#include "settings/SettingsRowView.h"
#include "settings/SupportFeedbackSheet.h"
#include "ui/InspectorControls.h"

namespace settings {

namespace {
const QUrl kWebsite(QStringLiteral("https://orvane.tirl.name/"));
}

SupportPaneView::SupportPaneView(SettingsContent& content, QWidget* parent) : QWidget(parent), m_content(content) {
  setObjectName(QStringLiteral("support-settings"));
  // Created without a parent; the layouts and helper rows they are placed in give them one.
  m_website = new QPushButton(tr("Open Website"));
  m_website->setObjectName(QStringLiteral("support-open-website-button"));
  m_contactSupport = new QPushButton(tr("Contact Support..."));
  m_contactSupport->setObjectName(QStringLiteral("support-contact-button"));
  auto* supportCaption = footnote(tr("Send a message from Orvane with optional diagnostics."));
  supportCaption->setFont(ui::captionFont(supportCaption->font()));
  supportCaption->setTextInteractionFlags(Qt::TextSelectableByMouse);

  m_debugInfo = new QCheckBox(tr("Show debug info"));
  m_debugInfo->setObjectName(QStringLiteral("support-hint-debug-info-toggle"));
  m_debugInfo->setToolTip(tr("Shows selected debug sections in the hint window."));
  m_debugCurrentApp = new QCheckBox(tr("Current app"));
  m_debugCurrentApp->setObjectName(QStringLiteral("support-hint-debug-current-app-toggle"));
  m_debugOverlayWindows = new QCheckBox(tr("Overlay detection windows"));
  m_debugOverlayWindows->setObjectName(QStringLiteral("support-hint-debug-overlay-windows-toggle"));
  auto* details = stack({m_debugCurrentApp, m_debugOverlayWindows}, 4);
  // The indent marks the two switches as details of the one above, which also enables and disables
  // them.
  details->setContentsMargins(18, 0, 0, 0);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  layout->addWidget(settingsSection(
      tr("Help"), {generalRow(tr("Website"), stack({m_website}, 0)),
                   generalRow(tr("Support"), stack({m_contactSupport, supportCaption}, 6))}));
  layout->addWidget(divider());
  layout->addWidget(settingsSection(tr("Diagnostics"), generalRow(tr("Hint Window"), stack({m_debugInfo, details}, 6))));
  layout->addStretch(1);

  refresh();
  // The opener service is optional; without it the click does nothing.
  connect(m_website, &QPushButton::clicked, this, [this] {
    if (const auto& opener = m_content.services().opener) opener->openURL(kWebsite);
  });
  connect(m_contactSupport, &QPushButton::clicked, this, &SupportPaneView::openSupportFeedback);
  // Needs a refresh() after the write because the two detail switches are enabled only while this
  // one is on. Their own handlers below just store the value.
  connect(m_debugInfo, &QCheckBox::toggled, this, [this](bool on) {
    m_content.set(StoredSettings::showsHintWindowDebugInfo, on);
    refresh();
  });
  connect(m_debugCurrentApp, &QCheckBox::toggled, this,
          [this](bool on) { m_content.set(StoredSettings::showsHintWindowDebugCurrentApp, on); });
  connect(m_debugOverlayWindows, &QCheckBox::toggled, this,
          [this](bool on) { m_content.set(StoredSettings::showsHintWindowDebugOverlayWindows, on); });
}

void SupportPaneView::refresh() {
  // The blockers last until the end of the function. Without them, loading a stored value into a
  // switch would run its handler and write the value straight back to the settings.
  const QSignalBlocker b1(m_debugInfo), b2(m_debugCurrentApp), b3(m_debugOverlayWindows);
  const bool debugInfo = m_content.value(StoredSettings::showsHintWindowDebugInfo);
  m_debugInfo->setChecked(debugInfo);
  m_debugCurrentApp->setChecked(m_content.value(StoredSettings::showsHintWindowDebugCurrentApp));
  m_debugOverlayWindows->setChecked(m_content.value(StoredSettings::showsHintWindowDebugOverlayWindows));
  // Disabled switches keep their values.
  m_debugCurrentApp->setEnabled(debugInfo);
  m_debugOverlayWindows->setEnabled(debugInfo);
}

// Settings may have changed while the pane was hidden, so the switches are read again each time it
// is shown.
void SupportPaneView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

void SupportPaneView::openSupportFeedback() {
  // A second request raises the open sheet, which keeps what the user has typed.
  if (m_sheet) {
    m_sheet->raise();
    return;
  }
  m_content.isSupportFeedbackPresented = true;
  // The empty reporter makes the sheet create its own. The pane's window is the parent because a
  // window-modal dialog blocks its parent window, here the one that holds the pane.
  m_sheet = new SupportFeedbackSheet(m_content, {}, window());
  // Closing deletes the sheet, which clears m_sheet, so the next request builds a new one with a
  // fresh report.
  m_sheet->setAttribute(Qt::WA_DeleteOnClose);
  // finished is emitted for accept and reject alike, so the flag is cleared after Close as well as
  // Cancel.
  connect(m_sheet, &QDialog::finished, this, [this] { m_content.isSupportFeedbackPresented = false; });
  // Returns at once, unlike exec(), so the caller does not wait for the sheet to close.
  m_sheet->open();
}

}  // namespace settings
