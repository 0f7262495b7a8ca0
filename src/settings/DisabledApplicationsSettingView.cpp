/*
 * Shows how many disabled applications the configuration holds, beside a button that opens the
 * sheet for editing them. The count is read afresh from the store at construction, on a
 * preferences notification and when the sheet finishes, so no copy of the list is kept here. The
 * sheet writes to the store itself; its end merely triggers another read.
 */
#include "settings/DisabledApplicationsSettingView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include "settings/SettingsContent.h"
#include "store/ConfigurationStore.h"
#include "ui/SystemColors.h"

namespace settings {

DisabledApplicationsSettingView::DisabledApplicationsSettingView(SettingsContent& content, QWidget* parent)
    : QWidget(parent), m_content(content) {
  m_summary = new QLabel(this);
  m_summary->setObjectName(QStringLiteral("settings-disabled-applications-summary"));
  QPalette secondary = m_summary->palette();
  secondary.setColor(QPalette::WindowText, ui::SystemColors::secondaryLabel(secondary));
  m_summary->setPalette(secondary);
  m_edit = new QPushButton(tr("Edit…"), this);
  m_edit->setObjectName(QStringLiteral("settings-disabled-applications-button"));
  m_edit->setAccessibleName(tr("Edit Disabled Applications"));
  m_edit->setAutoDefault(false);
  m_edit->setEnabled(content.services().store != nullptr);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(m_summary);
  layout->addWidget(m_edit);
  layout->addStretch(1);
  connect(m_edit, &QPushButton::clicked, this, &DisabledApplicationsSettingView::openSheet);
  // Saves made elsewhere (the key-bindings window, the command-line tool) show too.
  if (NotificationCenter* center = content.services().notificationCenter) {
    m_updates = NotificationObservation(NotificationNames::OrvanePreferencesUpdatedKeyAndActionRows,
                                        [this](const QVariant&) { refresh(); }, this, *center);
  }
  refresh();
}

QString DisabledApplicationsSettingView::summary(int count) {
  if (count == 0) return tr("None");
  if (count == 1) return tr("1 application");
  return tr("%1 applications").arg(QLocale().toString(count));
}

// Counts the stored entries as they are: a path stored twice counts as 2 until a save removes the
// repeat. Without a store the count is 0, which reads "None".
void DisabledApplicationsSettingView::refresh() {
  ConfigurationStore* store = m_content.services().store;
  m_summary->setText(summary(store ? static_cast<int>(store->configuration().disabledApplications.size()) : 0));
}

// m_sheet is a QPointer and turns null once WA_DeleteOnClose has deleted the closed sheet; until
// then another call brings the same sheet forward and makes no second one.
void DisabledApplicationsSettingView::openSheet() {
  if (m_sheet) {
    m_sheet->raise();
    m_sheet->activateWindow();
    return;
  }
  ConfigurationStore* store = m_content.services().store;
  if (!store) return;
  m_sheet = new DisabledApplicationsEditorDialog(*store, window());
  m_sheet->setAttribute(Qt::WA_DeleteOnClose);
  connect(m_sheet, &QDialog::finished, this, [this] { refresh(); });
  m_sheet->open();
}

}  // namespace settings
