/*
 * Shows the leader key summary beside a button and manages the sheet that edits it. The sheet
 * reports stored keys through a callback that redraws the summary, and its finished signal clears
 * the open flag in the settings.
 */
#include "settings/DefaultLeaderKeySettingView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "settings/DefaultLeaderKeySheet.h"
#include "ui/SystemColors.h"

namespace settings {

DefaultLeaderKeySettingView::DefaultLeaderKeySettingView(SettingsContent& content, QWidget* parent)
    : QWidget(parent), m_content(content), m_setting(content) {
  m_summary = new QLabel(this);
  m_summary->setObjectName(QStringLiteral("default-leader-key-summary"));
  QPalette secondary = m_summary->palette();
  secondary.setColor(QPalette::WindowText, ui::SystemColors::secondaryLabel(secondary));
  m_summary->setPalette(secondary);
  m_change = new QPushButton(tr("Change…"), this);
  // Push buttons in a dialog are auto-default, so Return could otherwise open the sheet.
  m_change->setAutoDefault(false);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(m_summary);
  layout->addWidget(m_change);
  layout->addStretch(1);
  connect(m_change, &QPushButton::clicked, this, &DefaultLeaderKeySettingView::openSheet);
  refresh();
}

void DefaultLeaderKeySettingView::refresh() { m_summary->setText(m_setting.summary()); }

void DefaultLeaderKeySettingView::openSheet() {
  // The QPointer becomes null once the closed sheet is deleted, so at most one sheet exists and a
  // second click brings it forward.
  if (m_sheet) {
    m_sheet->raise();
    m_sheet->activateWindow();
    return;
  }
  m_setting.openSheet();
  m_sheet = new DefaultLeaderKeySheet(m_content, [this] { refresh(); }, window());
  m_sheet->setAttribute(Qt::WA_DeleteOnClose);
  // finished follows Done, Escape and the window's close button alike, so the flag is cleared
  // however the sheet goes.
  connect(m_sheet, &QDialog::finished, this, [this] { m_setting.closeSheet(); });
  m_sheet->open();
}

}  // namespace settings
