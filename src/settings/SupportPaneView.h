#pragma once
// The support pane: a link to the web site, the contact-support sheet, and
// the switches of the hint window's debug information.
#include <QPointer>
#include <QWidget>

#include "settings/SupportFeedbackSheet.h"

class QCheckBox;
class QPushButton;

namespace settings {

class SettingsContent;

class SupportPaneView : public QWidget {
  Q_OBJECT
 public:
  explicit SupportPaneView(SettingsContent& content, QWidget* parent = nullptr);

  QPushButton* websiteButton() const { return m_website; }
  QPushButton* contactSupportButton() const { return m_contactSupport; }
  QCheckBox* debugInfoToggle() const { return m_debugInfo; }
  QCheckBox* debugCurrentAppToggle() const { return m_debugCurrentApp; }
  QCheckBox* debugOverlayWindowsToggle() const { return m_debugOverlayWindows; }
  // The contact-support sheet while it is open.
  SupportFeedbackSheet* supportFeedbackSheet() const { return m_sheet; }

  // Opens the contact-support sheet, made afresh.
  void openSupportFeedback();
  // Shows the stored values again.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  SettingsContent& m_content;
  QPushButton* m_website;
  QPushButton* m_contactSupport;
  QCheckBox* m_debugInfo;
  QCheckBox* m_debugCurrentApp;
  QCheckBox* m_debugOverlayWindows;
  QPointer<SupportFeedbackSheet> m_sheet;
};

}  // namespace settings
