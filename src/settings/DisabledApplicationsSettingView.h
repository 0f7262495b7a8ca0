#pragma once
// The "Disabled Apps" row's content: how many applications Orvane stands
// still in, and "Edit…", which opens the disabled-applications sheet over the
// settings window. Without a configuration store the button is disabled.
#include <QPointer>
#include <QWidget>

#include "settings/DisabledApplicationsView.h"
#include "store/NotificationNames.h"

class QLabel;
class QPushButton;

namespace settings {

class SettingsContent;

class DisabledApplicationsSettingView : public QWidget {
  Q_OBJECT
 public:
  explicit DisabledApplicationsSettingView(SettingsContent& content, QWidget* parent = nullptr);

  QLabel* summaryLabel() const { return m_summary; }
  QPushButton* editButton() const { return m_edit; }
  // The open sheet, if any.
  DisabledApplicationsEditorDialog* sheet() const { return m_sheet; }

  static QString summary(int count);
  void refresh();

 private:
  void openSheet();
  SettingsContent& m_content;
  QLabel* m_summary;
  QPushButton* m_edit;
  QPointer<DisabledApplicationsEditorDialog> m_sheet;
  NotificationObservation m_updates;
};

}  // namespace settings
