#pragma once
// The contact-support form's state: the message, the reply address, whether
// the diagnostics go along and the diagnostics text, and where the send
// stands. Sending goes through SupportFeedbackReporter; after a failure all
// input stays as it was, with one error line, so the user can send again.
// A form that is closed while its request runs never hears of its outcome.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "feedback/SupportFeedbackReporter.h"

namespace platform {
class Pasteboard;
}

namespace feedback {

class SupportFeedbackForm {
 public:
  // `initialDiagnosticsText` is the generated report; Reset restores it.
  SupportFeedbackForm(std::shared_ptr<SupportFeedbackReporter> reporter, QString initialDiagnosticsText);
  ~SupportFeedbackForm();
  SupportFeedbackForm(const SupportFeedbackForm&) = delete;
  SupportFeedbackForm& operator=(const SupportFeedbackForm&) = delete;

  QString message;
  QString email;
  bool includesDiagnostics = true;
  bool showsDiagnostics = false;
  QString diagnosticsText;

  bool isSending() const { return m_isSending; }
  bool didSend() const { return m_didSend; }
  const std::optional<QString>& statusMessage() const { return m_statusMessage; }
  const std::optional<QString>& errorMessage() const { return m_errorMessage; }
  const QString& initialDiagnosticsText() const { return m_initialDiagnosticsText; }

  // Whether the build (or the user's preference) names a support address;
  // without one the form says so from the start and Send stays off.
  bool hasSupportAddress() const { return m_hasSupportAddress; }

  // Send stays off while a request runs, for a blank message and without a
  // support address.
  bool isSendDisabled() const;

  // Puts the diagnostics text (with the user's edits) on the pasteboard as plain text.
  void copyDiagnostics(platform::Pasteboard& pasteboard);
  // Restores the report generated when the form opened.
  void resetDiagnostics();
  // Starts a send; `changed` runs when its outcome arrives. Does nothing
  // while Send is disabled.
  void send();

  // Runs after every change the form makes by itself (the outcome of a send).
  void setChangedHandler(std::function<void()> changed) { m_changed = std::move(changed); }

  static QString sentText();
  static QString failureText();
  // Why nothing can be sent from this build, and where the address is set.
  static QString noSupportAddressText();

 private:
  std::shared_ptr<SupportFeedbackReporter> m_reporter;
  QString m_initialDiagnosticsText;
  bool m_hasSupportAddress;
  bool m_isSending = false;
  bool m_didSend = false;
  std::optional<QString> m_statusMessage;
  std::optional<QString> m_errorMessage;
  std::function<void()> m_changed;
  // Cleared when the form goes, so a late outcome finds nobody to tell.
  std::shared_ptr<SupportFeedbackForm*> m_self;
};

}  // namespace feedback
