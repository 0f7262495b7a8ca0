#pragma once
// The contact-support sheet: the user writes a message, may add a reply
// address and decides whether the diagnostics report goes along (shown,
// edited, copied or reset on request). After a successful send it shows a
// short confirmation; after a failure everything entered stays, with an
// error line. Each sheet starts afresh with a newly generated report.
#include <QDialog>
#include <memory>

#include "feedback/SupportFeedbackForm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace settings {

class SupportSuccessIcon;
class SettingsContent;

class SupportFeedbackSheet : public QDialog {
  Q_OBJECT
 public:
  // The report describes `content`'s rows; requests go through `reporter`
  // (empty: one over the settings' user defaults).
  explicit SupportFeedbackSheet(SettingsContent& content, std::shared_ptr<feedback::SupportFeedbackReporter> reporter = {},
                                QWidget* parent = nullptr);
  ~SupportFeedbackSheet() override;

  feedback::SupportFeedbackForm& form() { return *m_form; }
  QWidget* formContent() const { return m_formContent; }
  QWidget* successContent() const { return m_successContent; }
  QPlainTextEdit* messageEditor() const { return m_message; }
  QLineEdit* emailField() const { return m_email; }
  QCheckBox* includeDiagnosticsToggle() const { return m_includeDiagnostics; }
  QPushButton* showDiagnosticsButton() const { return m_showDiagnostics; }
  QPushButton* copyButton() const { return m_copy; }
  QPushButton* resetButton() const { return m_reset; }
  QPlainTextEdit* diagnosticsEditor() const { return m_diagnostics; }
  QLabel* statusLabel() const { return m_status; }
  QLabel* errorLabel() const { return m_error; }
  // Shown only when there is no support address.
  QLabel* noAddressLabel() const { return m_noAddress; }
  QPushButton* cancelButton() const { return m_cancel; }
  QPushButton* sendButton() const { return m_send; }
  QPushButton* closeButton() const { return m_close; }
  // Shows the confirmation's icon at its final size at once (screenshots).
  void finishAnimations();

 private:
  void refresh();
  void showConfirmation();

  SettingsContent& m_content;
  std::unique_ptr<feedback::SupportFeedbackForm> m_form;
  QWidget* m_formContent;
  QWidget* m_successContent;
  QPlainTextEdit* m_message;
  QLineEdit* m_email;
  QCheckBox* m_includeDiagnostics;
  QWidget* m_diagnosticsButtons;
  QPushButton* m_showDiagnostics;
  QPushButton* m_copy;
  QPushButton* m_reset;
  QPlainTextEdit* m_diagnostics;
  QLabel* m_status;
  QLabel* m_error;
  QLabel* m_noAddress;
  QPushButton* m_cancel;
  QPushButton* m_send;
  QProgressBar* m_progress;
  SupportSuccessIcon* m_icon;
  QPushButton* m_close;
  bool m_confirmationShown = false;
};

}  // namespace settings
